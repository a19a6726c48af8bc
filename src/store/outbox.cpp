// The outbox file: three tables in one SQLite file of the data directory.
//
// Journal: the write-ahead one (the rollback journal on a network file system,
// where the write-ahead index cannot be shared; see useWriteAheadJournal).
// With full synchronous writes a commit in the write-ahead journal costs one
// sync of the journal, where the rollback journal syncs the journal and then
// the file, and makes and removes the journal, on every commit; delivery
// commits once per result, so this is what keeps a thousand of them within two
// seconds. A reader (the listing of fpi-data) never holds up a writer either.
// The last connection to close folds the journal into the file, so a file no
// program has open holds everything by itself.
#include "store/outbox.h"

#include "base/platform/files.h"
#include "base/platform/system.h"
#include "base/system_error.h"
#include "store/file/sqlite_util.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <thread>

namespace store {
namespace {

using detail::Connection;
using detail::Statement;

// How long a write waits for another program writing the outbox.
constexpr int kBusyTimeoutMs = 2000;

std::string scoreColumns(const char* suffix)
{
    std::string columns;
    for (int scale = 1; scale <= 12; ++scale)
        columns += ", Tip" + std::to_string(scale) + suffix;
    return columns;
}

// The tables as they are made. A file is an outbox when it holds these with
// exactly these statements (SQLite keeps the statement that made a table).
struct TableShape {
    const char* name;
    std::string sql;
};

const std::vector<TableShape>& tableShapes()
{
    static const std::vector<TableShape> shapes = {
        {"Waiting", "CREATE TABLE Waiting (Id INTEGER PRIMARY KEY AUTOINCREMENT, Token TEXT UNIQUE NOT NULL, "
                    "F TEXT, I TEXT, O TEXT, Dat TEXT NOT NULL" +
                        scoreColumns(" INTEGER NOT NULL") + ", Kept TEXT NOT NULL)"},
        {"Items", "CREATE TABLE Items (Position INTEGER PRIMARY KEY, Number INTEGER, Text TEXT)"},
        {"Questionnaire", "CREATE TABLE Questionnaire (Id INTEGER PRIMARY KEY CHECK (Id = 1), Version TEXT)"},
    };
    return shapes;
}

// Every field of a waiting result, in the order readWaiting takes them.
const std::string kWaitingColumns = "Id, Token, F, I, O, Dat" + scoreColumns("") + ", Kept";

// ---- the file ------------------------------------------------------------------

std::string kindProblem(platform::FileKind kind)
{
    if (kind == platform::FileKind::Directory)
        return "это каталог, а не файл";
    if (kind == platform::FileKind::Link)
        return "это символьная ссылка, а не сам файл";
    return "это не обычный файл (канал, устройство или сокет)";
}

// True when the file is there, false when it is not; anything but a regular
// file (a link too: it would lead to a file this program does not own) is refused.
bool regularFileExists(const std::string& path)
{
    platform::FileStatus info;
    if (const int error = platform::statusOf(path, info, platform::Links::NoFollow)) {
        if (error == ENOENT)
            return false;
        throw StoreError(detail::tableLabel(path) + ": " + base::systemErrorText(error));
    }
    if (info.kind != platform::FileKind::Regular)
        throw StoreError(detail::tableLabel(path) + ": " + kindProblem(info.kind) +
                         "; результаты, ожидающие записи, в нём не хранятся, и он не изменён");
    return true;
}

[[noreturn]] void raiseNotCreated(const std::string& path, int error)
{
    if (const std::string problem = detail::directoryProblem(path, true); !problem.empty())
        throw StoreError(detail::directoryLabel(path) + ": " + problem + "; файл «" +
                         std::filesystem::u8path(path).filename().u8string() + "» создать в нём нельзя");
    throw StoreError(detail::tableLabel(path) + ": файл не удаётся создать: " + base::systemErrorText(error));
}

// Makes the empty file, owner-only. Another program making it at the same
// moment is no failure: whichever lays the tables first does. Its name is on
// the disk before the first keep returns: SQLite syncs the directory when it
// makes the journal beside the file.
void createFile(const std::string& path)
{
    const int error = detail::createOwnerOnlyFile(path);
    if (error && error != EEXIST)
        raiseNotCreated(path, error);
}

std::int64_t tableCount(sqlite3* db, const std::string& path)
{
    Statement count(db, "SELECT count(*) FROM sqlite_schema", path);
    count.step();
    return sqlite3_column_int64(count.get(), 0);
}

// Lays the tables in a file without any, unless another program has just done so.
void layTables(sqlite3* db, const std::string& path)
{
    detail::inWriteTransaction(db, path, [&] {
        if (tableCount(db, path) != 0)
            return;
        for (const TableShape& table : tableShapes())
            detail::execute(db, table.sql.c_str(), path);
    });
}

void checkTables(sqlite3* db, const std::string& path)
{
    for (const TableShape& table : tableShapes()) {
        Statement made(db, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?1", path);
        made.bind(1, std::string(table.name));
        const auto* sql = made.step() ? reinterpret_cast<const char*>(sqlite3_column_text(made.get(), 0)) : nullptr;
        if (!sql || table.sql != sql)
            throw StoreError(detail::tableLabel(path) +
                             ": файл не является файлом результатов, ожидающих записи (в нём нет таблицы «" +
                             table.name + "» нужного вида); он не изменён");
    }
}

enum class Use { Read, Write };

// A connection to the outbox, checked to be one. For reading, none when there
// is no file or it holds no tables yet; for writing the file is made when missing.
std::unique_ptr<Connection> openOutbox(const std::string& path, Use use)
{
    if (!regularFileExists(path)) {
        if (use == Use::Read)
            return nullptr;
        createFile(path);
    }
    auto connection = std::make_unique<Connection>(path, SQLITE_OPEN_READWRITE, kBusyTimeoutMs);
    sqlite3* db = connection->get();
    detail::execute(db, "PRAGMA synchronous=FULL", path);
    if (tableCount(db, path) == 0) {
        if (use == Use::Read)
            return nullptr;
        layTables(db, path);
    }
    checkTables(db, path);
    if (use == Use::Write)
        detail::useWriteAheadJournal(db, path);
    return connection;
}

// ---- values --------------------------------------------------------------------

std::string textAt(sqlite3_stmt* row, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(row, column))) : std::string();
}

bool holdsInt32(sqlite3_stmt* row, int column)
{
    const sqlite3_int64 value = sqlite3_column_int64(row, column);
    return sqlite3_column_type(row, column) == SQLITE_INTEGER && value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

[[noreturn]] void raiseDamaged(const std::string& path, const std::string& what)
{
    throw StoreError(detail::tableLabel(path) + ": файл повреждён (" + what + ")");
}

struct Waiting {
    std::int64_t id;
    KeptResult result;
};

// The waiting result in the current row of a statement over kWaitingColumns.
Waiting readWaiting(sqlite3_stmt* row, const std::string& path)
{
    Waiting waiting{sqlite3_column_int64(row, 0), {}};
    KeptResult& r = waiting.result;
    r.token = textAt(row, 1);
    r.surname = textAt(row, 2);
    r.firstName = textAt(row, 3);
    r.patronymic = textAt(row, 4);
    const auto date = Date::fromIso(textAt(row, 5));
    if (!date || !date->valid())
        raiseDamaged(path, "дата результата с меткой «" + r.token + "»");
    r.date = *date;
    for (int scale = 0; scale < 12; ++scale) {
        if (!holdsInt32(row, 6 + scale))
            raiseDamaged(path, "оценки результата с меткой «" + r.token + "»");
        r.scores[static_cast<size_t>(scale)] = sqlite3_column_int(row, 6 + scale);
    }
    r.keptAt = textAt(row, 18);
    return waiting;
}

// The first result waiting after the one numbered `after`, read afresh.
std::optional<Waiting> waitingAfter(sqlite3* db, const std::string& path, std::int64_t after)
{
    Statement next(db, "SELECT " + kWaitingColumns + " FROM Waiting WHERE Id > ?1 ORDER BY Id LIMIT 1", path);
    next.bind(1, after);
    if (!next.step())
        return std::nullopt;
    return readWaiting(next.get(), path);
}

// In one commit.
void removeWaiting(sqlite3* db, const std::string& path, const std::vector<std::int64_t>& ids)
{
    detail::inWriteTransaction(db, path, [&] {
        Statement remove(db, "DELETE FROM Waiting WHERE Id = ?1", path);
        for (const std::int64_t id : ids) {
            remove.bind(1, id);
            remove.step();
            sqlite3_reset(remove.get());
        }
    });
}

std::optional<std::string> keptVersion(sqlite3* db, const std::string& path)
{
    Statement version(db, "SELECT Version FROM Questionnaire", path);
    if (!version.step())
        return std::nullopt;
    return textAt(version.get(), 0);
}

void insertItems(sqlite3* db, const std::string& path, const std::vector<QuestionnaireItem>& items)
{
    Statement insert(db, "INSERT INTO Items (Position, Number, Text) VALUES (?1, ?2, ?3)", path);
    for (size_t position = 0; position < items.size(); ++position) {
        const QuestionnaireItem& item = items[position];
        insert.bind(1, static_cast<std::int64_t>(position));
        insert.bind(2, item.number ? Value(std::int64_t{*item.number}) : Value());
        insert.bind(3, item.text);
        insert.step();
        sqlite3_reset(insert.get());
    }
}

// One delivery at a time in a data directory, so that no result is handed to
// two stores: an exclusive lock among the outbox's users, which the system
// drops when the delivery ends or its program dies. A delivery waits for
// another as long as a write waits for a busy file, then fails as busy. Where
// nothing can be locked (some network file systems) deliveries are not kept
// apart; a result is still removed once, and its token keeps a server from
// storing it twice.
class DeliveryLock {
public:
    explicit DeliveryLock(const std::string& outboxPath) : lock_(outboxPath)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
        while (lock_.busy()) {
            if (std::chrono::steady_clock::now() >= until) {
                throw StoreError(detail::tableLabel(outboxPath) +
                                     ": результаты, ожидающие записи, сейчас записывает другая копия программы; "
                                     "повторите позже",
                                 StoreError::Cause::Busy);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lock_.retry();
        }
    }

private:
    platform::UsersLock lock_;
};

}  // namespace

Outbox::Outbox(std::string directory)
    : path_(std::move(directory))
{
    if (!path_.empty() && path_.back() != '/')
        path_ += '/';
    path_ += fileName();
}

Outbox::~Outbox() = default;

const char* Outbox::fileName()
{
    return "Outbox.db";
}

void Outbox::keep(const KeptResult& result)
{
    const auto connection = openOutbox(path_, Use::Write);
    Statement insert(connection->get(),
                     "INSERT INTO Waiting (Token, F, I, O, Dat" + scoreColumns("") +
                         ", Kept) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
                         "datetime('now', 'localtime')) ON CONFLICT (Token) DO NOTHING",
                     path_);
    const std::string texts[] = {result.token, result.surname, result.firstName, result.patronymic};
    for (int i = 0; i < 4; ++i)
        insert.bind(i + 1, texts[i]);   // an empty text is kept blank and read back empty
    insert.bind(5, result.date);
    for (int scale = 0; scale < 12; ++scale)
        insert.bind(6 + scale, std::int64_t{result.scores[static_cast<size_t>(scale)]});
    insert.step();
}

std::vector<KeptResult> Outbox::waiting() const
{
    std::vector<KeptResult> results;
    const auto connection = openOutbox(path_, Use::Read);
    if (!connection)
        return results;
    Statement all(connection->get(), "SELECT " + kWaitingColumns + " FROM Waiting ORDER BY Id", path_);
    while (all.step())
        results.push_back(readWaiting(all.get(), path_).result);
    return results;
}

std::int64_t Outbox::count() const
{
    const auto connection = openOutbox(path_, Use::Read);
    if (!connection)
        return 0;
    Statement count(connection->get(), "SELECT count(*) FROM Waiting", path_);
    count.step();
    return sqlite3_column_int64(count.get(), 0);
}

int Outbox::deliver(const std::function<void(const KeptResult&)>& store, int removeTogether)
{
    const auto connection = openOutbox(path_, Use::Read);
    if (!connection)
        return 0;
    const DeliveryLock lock(path_);
    sqlite3* db = connection->get();
    int removed = 0;
    std::vector<std::int64_t> stored;   // stored and not yet removed
    const auto removeStored = [&] {
        if (stored.empty())
            return;
        removeWaiting(db, path_, stored);
        removed += static_cast<int>(stored.size());
        stored.clear();
    };
    try {
        // Each turn moves past the result it handed, so the walk ends however the file reads.
        for (auto waiting = waitingAfter(db, path_, 0); waiting; waiting = waitingAfter(db, path_, waiting->id)) {
            store(waiting->result);
            stored.push_back(waiting->id);
            if (static_cast<int>(stored.size()) >= removeTogether)
                removeStored();
        }
    } catch (...) {
        removeStored();
        throw;
    }
    removeStored();
    return removed;
}

void Outbox::keepQuestionnaire(const std::string& version, const std::vector<QuestionnaireItem>& items)
{
    const auto connection = openOutbox(path_, Use::Write);
    sqlite3* db = connection->get();
    detail::inWriteTransaction(db, path_, [&] {
        if (keptVersion(db, path_) == version)
            return;
        detail::execute(db, "DELETE FROM Items", path_);
        insertItems(db, path_, items);
        Statement replace(db, "INSERT OR REPLACE INTO Questionnaire (Id, Version) VALUES (1, ?1)", path_);
        replace.bind(1, version);
        replace.step();
    });
}

std::optional<std::pair<std::string, std::vector<QuestionnaireItem>>> Outbox::questionnaire() const
{
    const auto connection = openOutbox(path_, Use::Read);
    if (!connection)
        return std::nullopt;
    sqlite3* db = connection->get();
    // The version and the items as one keep left them: one read transaction,
    // ended when the connection closes.
    detail::execute(db, "BEGIN", path_);
    const auto version = keptVersion(db, path_);
    if (!version)
        return std::nullopt;
    std::vector<QuestionnaireItem> items;
    Statement all(db, "SELECT Number, Text FROM Items ORDER BY Position", path_);
    while (all.step()) {
        const bool numbered = sqlite3_column_type(all.get(), 0) != SQLITE_NULL;
        if (numbered && !holdsInt32(all.get(), 0))
            raiseDamaged(path_, "номер вопроса");
        items.push_back({numbered ? std::optional<std::int32_t>(sqlite3_column_int(all.get(), 0)) : std::nullopt,
                         textAt(all.get(), 1)});
    }
    return std::make_pair(*version, std::move(items));
}

}  // namespace store
