// The answers file: two tables of one SQLite file, laid from the schema
// module, with the write-ahead journal and full synchronous writes, so that
// an answer costs one sync of the journal. The writing connection stays open
// for the run: opening and checking the file again on every answer would cost
// more than the answer itself.
#include "store/answer_store.h"

#include "store/change_log.h"
#include "store/file/file_log.h"
#include "store/file/sqlite_util.h"
#include "store/result_table.h"
#include "store/table_schema.h"

#include <cerrno>
#include <filesystem>

namespace store {

using detail::Statement;

// Holds one open SQLite connection for the store; every busy wait on a lock gives up after
// kBusyTimeoutMs milliseconds.
struct AnswerStore::Connection {
    explicit Connection(const std::string& path, int flags)
        : db(path, flags, kBusyTimeoutMs)
    {
    }
    static constexpr int kBusyTimeoutMs = 2000;
    detail::Connection db;
    sqlite3* get() const { return db.get(); }
};

namespace {

// The order here fixes the column indexes readExam uses: Exam is 0, Dat is 4, NN is 8 and Resumed
// is 9, and a count added after them is 10.
const char* const kExamColumns = "Exam, F, I, O, Dat, Version, Items, State, NN, Resumed";

// Writes the text that stateOf reads back and that the SQL below compares against ('open',
// 'storing', 'done', 'abandoned'), so the four spellings must stay the same in both places.
const char* stateText(ExamState state)
{
    switch (state) {
    case ExamState::Done: return "done";
    case ExamState::Abandoned: return "abandoned";
    case ExamState::Storing: return "storing";
    default: return "open";
    }
}

ExamState stateOf(const std::string& text)
{
    if (text == "storing")
        return ExamState::Storing;
    // Any text that is not "storing", "done" or "abandoned", including an empty one, is read as
    // Open.
    return text == "done" ? ExamState::Done : text == "abandoned" ? ExamState::Abandoned : ExamState::Open;
}

std::string textAt(sqlite3_stmt* row, int column)
{
    // A NULL column gives a null pointer and so an empty string. The length comes from
    // sqlite3_column_bytes, which is called after sqlite3_column_text, so the whole value is kept.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(row, column))) : std::string();
}

// `key`: the table's own key, or empty for SQLite's row number.
std::string tableSql(const TableSchema& table, const std::string& key = {})
{
    // With a key the table is stored as one b-tree ordered by that key. For Answers the key is
    // "Exam, Pos", so the rows of one examination lie together in Pos order.
    return "CREATE TABLE " + detail::quoted(table.stem) + " (" + fileColumnsSql(table) +
           (key.empty() ? ")" : ", PRIMARY KEY (" + key + ")) WITHOUT ROWID");
}

bool holdsTables(sqlite3* db, const std::string& path)
{
    Statement count(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN ('Answers', 'Exams')",
                    path);
    count.step();
    // True only when both names are present: a file holding just one of the two tables is refused.
    return sqlite3_column_int(count.get(), 0) == 2;
}

bool empty(sqlite3* db, const std::string& path)
{
    Statement count(db, "SELECT count(*) FROM sqlite_schema", path);
    count.step();
    // Counts every schema entry (tables, indexes and the rest), so a file holding anything at all
    // counts as not empty.
    return sqlite3_column_int(count.get(), 0) == 0;
}

void layTables(sqlite3* db, const std::string& path)
{
    detail::inWriteTransaction(db, path, [&] {
        // The check runs inside the write transaction, so two processes opening a new file at once
        // lay the tables only once. A file that already holds something is left as it is, for
        // refuseOther to judge.
        if (!empty(db, path))
            return;
        // Kept in the order of their key: an answer is one b-tree to write, not a table and an index.
        detail::execute(db, tableSql(answersTable(), "Exam, Pos").c_str(), path);
        // Exams keeps SQLite's row number, so rowid order is the order in which examinations were
        // begun; interrupted and forEachExamination sort on it.
        detail::execute(db, tableSql(examinationsTable()).c_str(), path);
        detail::execute(db,
                        "CREATE UNIQUE INDEX ExamsByToken ON Exams (Exam); "
                        "CREATE INDEX ExamsByResult ON Exams (NN); "
                        // The few cut short, found at start-up among any number completed.
                        "CREATE INDEX ExamsOpen ON Exams (State) WHERE State IN ('open', 'storing')",
                        path);
    });
}

void refuseOther(sqlite3* db, const std::string& path)
{
    if (!holdsTables(db, path))
        throw StoreError(detail::tableLabel(path) +
                         ": файл не является файлом ответов (в нём нет таблиц «Answers» и «Exams»); он не изменён");
}

// The examination in the current row of a statement over kExamColumns (and
// the count of its answers after them, when asked).
ExamRecord readExam(sqlite3_stmt* row, const std::string& path, bool counted)
{
    // Columns are read by position in kExamColumns order, not by name.
    ExamRecord e;
    e.token = textAt(row, 0);
    e.surname = textAt(row, 1);
    e.firstName = textAt(row, 2);
    e.patronymic = textAt(row, 3);
    const auto date = Date::fromIso(textAt(row, 4));
    // A date that does not parse, or that parses to an invalid day, stops the read with an error
    // naming the examination's token instead of returning a record.
    if (!date || !date->valid())
        detail::raiseDamaged(path, "дата обследования «" + e.token + "»");
    e.date = *date;
    e.version = textAt(row, 5);
    e.items = sqlite3_column_int(row, 6);
    e.state = stateOf(textAt(row, 7));
    // A NULL NN (not yet stored, or completed without a result) leaves result empty.
    if (sqlite3_column_type(row, 8) == SQLITE_INTEGER)
        e.result = sqlite3_column_int64(row, 8);
    e.resumed = sqlite3_column_int(row, 9);
    // Column 10 exists only in statements that add the answer count after kExamColumns.
    if (counted)
        e.answered = sqlite3_column_int(row, 10);
    return e;
}

KeptAnswer readAnswer(sqlite3_stmt* row, int first)
{
    // The four columns from `first` onward must be Pos, NumVopros, Otvet, Ms, in that order. Any
    // nonzero Otvet counts as yes.
    return {sqlite3_column_int(row, first), sqlite3_column_int(row, first + 1), sqlite3_column_int(row, first + 2) != 0,
            sqlite3_column_int64(row, first + 3)};
}

// The examinations and their answers as one moment left them; ended however the reading ends.
class ReadTransaction {
public:
    ReadTransaction(sqlite3* db, const std::string& path)
        : db_(db)
    {
        detail::execute(db, "BEGIN", path);
    }
    // COMMIT runs even when the walk's callback throws, so the connection is never left inside an
    // open transaction. Its result is not checked.
    ~ReadTransaction() { sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* db_;
};

void run(sqlite3* db, const std::string& path, const std::string& sql, const std::vector<Value>& values)
{
    Statement s(db, sql, path);
    // values[0] goes to ?1, values[1] to ?2, and so on. The statement is stepped once, which suits
    // statements that return no rows.
    for (size_t i = 0; i < values.size(); ++i)
        s.bind(static_cast<int>(i + 1), values[i]);
    s.step();
}

}  // namespace

AnswerStore::AnswerStore(std::string directory)
    : path_(std::move(directory))
{
    // A directory of "/data" or "/data/" both give "/data/Answers.db". An empty directory gives
    // the bare file name, which is relative to the working directory.
    if (!path_.empty() && path_.back() != '/')
        path_ += '/';
    path_ += fileName();
}

AnswerStore::~AnswerStore() = default;

const char* AnswerStore::fileName()
{
    return "Answers.db";
}

AnswerStore::Connection& AnswerStore::forWriting()
{
    // Only the first call opens the file; later calls reuse this connection.
    if (writer_)
        return *writer_;
    const int error = detail::createOwnerOnlyFile(path_);
    // An existing file (EEXIST) is not an error; any other failure to create the file is.
    if (error && error != EEXIST)
        throw StoreError(detail::tableLabel(path_) + ": файл не удаётся создать");
    auto connection = std::make_unique<Connection>(path_, SQLITE_OPEN_READWRITE);
    sqlite3* db = connection->get();
    // Both settings apply to this connection only, so they are set on every open. secure_delete
    // overwrites deleted content, which erase relies on.
    detail::execute(db, "PRAGMA synchronous=FULL; PRAGMA secure_delete=ON", path_);
    layTables(db, path_);
    // Tables are laid before the check so that a new, empty file passes it. A foreign file reaches
    // the check untouched, because layTables returns early for it.
    refuseOther(db, path_);
    // Switched only after the file has been accepted, so a refused file keeps its journal mode.
    detail::useWriteAheadJournal(db, path_);
    // Kept only once every step has succeeded. If a step throws, the connection is closed and the
    // next call starts over.
    writer_ = std::move(connection);
    return *writer_;
}

// Kept open: the journal asks for the flags of each row it shows.
AnswerStore::Connection* AnswerStore::forReading() const
{
    // The writing connection is preferred, so reads see what this object has just written.
    if (writer_)
        return writer_.get();
    if (reader_)
        return reader_.get();
    std::error_code error;
    // A missing file, or a path that is a symbolic link or a directory, means nothing to read.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path_, error)))
        return nullptr;
    auto connection = std::make_unique<Connection>(path_, SQLITE_OPEN_READWRITE);
    if (empty(connection->get(), path_))
        return nullptr;
    refuseOther(connection->get(), path_);
    reader_ = std::move(connection);
    return reader_.get();
}

void AnswerStore::begin(const ExamRecord& e)
{
    // The first examination begun creates and lays the file.
    sqlite3* db = forWriting().get();
    // NN starts as NULL and Resumed as 0. A token already in Exams breaks the unique index
    // ExamsByToken.
    run(db, path_,
        "INSERT INTO Exams (" + std::string(kExamColumns) + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, NULL, 0)",
        {e.token, e.surname, e.firstName, e.patronymic, e.date, e.version, std::int64_t{e.items},
         std::string(stateText(ExamState::Open))});
}

void AnswerStore::keep(const std::string& token, const KeptAnswer& a)
{
    // The key (Exam, Pos) makes this an upsert: keeping position 3 twice leaves one row with the
    // second answer's values.
    run(forWriting().get(), path_,
        "INSERT OR REPLACE INTO Answers (Exam, Pos, NumVopros, Otvet, Ms) VALUES (?1, ?2, ?3, ?4, ?5)",
        {token, std::int64_t{a.position}, std::int64_t{a.number}, std::int64_t{a.yes ? 1 : 0}, a.milliseconds});
}

std::vector<ExamRecord> AnswerStore::interrupted() const
{
    std::vector<ExamRecord> found;
    const Connection* connection = forReading();
    if (!connection)
        return found;
    // The index on the token finds the answers of each; the open ones are few
    // whatever the number of examinations kept.
    Statement open(connection->get(),
                   "SELECT " + std::string(kExamColumns) +
                       ", (SELECT count(*) FROM Answers a WHERE a.Exam = e.Exam) FROM Exams e "
                       "WHERE State IN ('open', 'storing') ORDER BY rowid DESC",
                   path_);
    while (open.step())
        found.push_back(readExam(open.get(), path_, true));
    return found;
}

std::optional<ExamRecord> AnswerStore::examination(const std::string& token) const
{
    const Connection* connection = forReading();
    if (!connection)
        return std::nullopt;
    Statement one(connection->get(),
                  "SELECT " + std::string(kExamColumns) +
                      ", (SELECT count(*) FROM Answers a WHERE a.Exam = e.Exam) FROM Exams e WHERE Exam = ?1",
                  path_);
    one.bind(1, token);
    if (!one.step())
        return std::nullopt;
    return readExam(one.get(), path_, true);
}

std::vector<KeptAnswer> AnswerStore::answers(const std::string& token) const
{
    std::vector<KeptAnswer> found;
    const Connection* connection = forReading();
    if (!connection)
        return found;
    Statement all(connection->get(), "SELECT Pos, NumVopros, Otvet, Ms FROM Answers WHERE Exam = ?1 ORDER BY Pos",
                  path_);
    all.bind(1, token);
    while (all.step())
        found.push_back(readAnswer(all.get(), 0));
    return found;
}

void AnswerStore::abandon(const std::string& token)
{
    // These updates match by token. An unknown token changes no row and raises nothing.
    run(forWriting().get(), path_, "UPDATE Exams SET State = 'abandoned' WHERE Exam = ?1", {token});
}

void AnswerStore::markStoring(const std::string& token)
{
    run(forWriting().get(), path_, "UPDATE Exams SET State = 'storing' WHERE Exam = ?1", {token});
}

void AnswerStore::markResumed(const std::string& token)
{
    run(forWriting().get(), path_, "UPDATE Exams SET Resumed = Resumed + 1 WHERE Exam = ?1", {token});
}

void AnswerStore::complete(const std::string& token, std::optional<std::int64_t> result)
{
    // With no result, NN is set to NULL: the examination is done, but forEachResult and ofResult
    // skip it until it has a number.
    run(forWriting().get(), path_, "UPDATE Exams SET State = 'done', NN = ?2 WHERE Exam = ?1",
        {token, result ? Value(*result) : Value()});
}

void AnswerStore::forEachResult(const std::function<void(ResultAnswers&&)>& take) const
{
    walk("e.State = 'done' AND e.NN IS NOT NULL", "e.NN", take);
}

void AnswerStore::forEachExamination(const std::function<void(ResultAnswers&&)>& take) const
{
    // "1" selects every row, and rowid orders them by when they were begun.
    walk("1", "e.rowid", take);
}

void AnswerStore::walk(const std::string& where, const std::string& order,
                       const std::function<void(ResultAnswers&&)>& take) const
{
    const Connection* connection = forReading();
    if (!connection)
        return;
    sqlite3* db = connection->get();
    // The answers of each examination come in their key's order, so nothing
    // is sorted, and the walk ends with the rows.
    const ReadTransaction reading(db, path_);
    // `where` and `order` are spliced into the SQL text, so only the fixed fragments passed in by
    // this class belong here.
    Statement exams(db, "SELECT " + std::string(kExamColumns) + " FROM Exams e WHERE " + where + " ORDER BY " + order,
                    path_);
    // Prepared once and reused for each examination.
    Statement answers(db, "SELECT Pos, NumVopros, Otvet, Ms FROM Answers WHERE Exam = ?1", path_);
    while (exams.step()) {
        ResultAnswers r{readExam(exams.get(), path_, false), {}};
        answers.bind(1, r.exam.token);
        while (answers.step())
            r.answers.push_back(readAnswer(answers.get(), 0));
        // The reset lets the statement run again with the next token; a statement that has been
        // stepped must be reset before it can be bound again.
        sqlite3_reset(answers.get());
        take(std::move(r));
    }
}

std::optional<ResultAnswers> AnswerStore::ofResult(std::int64_t result) const
{
    const Connection* connection = forReading();
    if (!connection)
        return std::nullopt;
    Statement one(connection->get(),
                  "SELECT " + std::string(kExamColumns) + " FROM Exams WHERE State = 'done' AND NN = ?1 LIMIT 1", path_);
    one.bind(1, result);
    if (!one.step())
        return std::nullopt;
    ResultAnswers found{readExam(one.get(), path_, false), {}};
    // The answers are read by a second query, outside any shared transaction.
    found.answers = answers(found.exam.token);
    return found;
}

std::int64_t AnswerStore::erase(const Person& person, const std::optional<Date>& before)
{
    // With no file there is nothing to erase, and checking first keeps forWriting from creating
    // one.
    if (!forReading())
        return 0;
    sqlite3* db = forWriting().get();
    const std::string naming = "F = ?1 AND I = ?2 AND O = ?3 AND (?4 IS NULL OR Dat < ?4)";
    // Names are cut to kNameLength characters, so a longer name still matches the stored value.
    const std::vector<Value> values = {firstChars(person.surname, kNameLength), firstChars(person.name, kNameLength),
                                       firstChars(person.patronymic, kNameLength),
                                       before ? Value(*before) : Value()};
    std::int64_t removed = 0;
    detail::inWriteTransaction(db, path_, [&] {
        // Answers go first, because their selection reads Exams; deleting Exams first would leave
        // the answers with nothing to match. Both deletes share one transaction.
        run(db, path_, "DELETE FROM Answers WHERE Exam IN (SELECT Exam FROM Exams WHERE " + naming + ")", values);
        run(db, path_, "DELETE FROM Exams WHERE " + naming, values);
        // Counts the rows of the last statement, the Exams delete, so this is the number of
        // examinations removed.
        removed = sqlite3_changes64(db);
    });
    // Runs after the transaction has ended, to rewrite the file without the freed pages.
    detail::compactDatabase(db, path_);
    return removed;
}

}  // namespace store
