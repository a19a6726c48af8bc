/*
 * Reads, restores and copies the change logs of a data directory's tables, and erases a subject
 * everywhere the data directory holds them. Each entry point first asks keptOnServer and hands the
 * work to the server functions or to the table-file functions, one file per schema in dataTables.
 * A change is named as the bare number for the results table or as stem:number otherwise;
 * parseName and changeName convert between the two forms. Erasure checks the outbox before
 * anything else, erases the tables, the examinations and answers, and then compacts the outbox.
 */
#include "store/change_log.h"

#include "base/platform/system.h"
#include "store/answer_store.h"
#include "store/file/file_log.h"
#include "store/file/sqlite_util.h"
#include "store/server/server.h"
#include "store/server/server_log.h"
#include "store/table_schema.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <iterator>

namespace store {
namespace {

std::string tablePath(const std::string& directory, const TableSchema& table)
{
    return (std::filesystem::u8path(directory) / table.fileName).u8string();
}

const char kErasureNote[] = "стёрты данные обследуемого по его запросу";


// "17" or "TestFam:3": the table and the change's number.
void parseName(const std::string& name, std::string& table, std::int64_t& id)
{
    // "17" has no colon, so it names the results table with id 17; "TestFam:3" names table TestFam
    // with id 3.
    const std::size_t colon = name.find(':');
    table = colon == std::string::npos ? resultsTable().stem : name.substr(0, colon);
    const std::string number = colon == std::string::npos ? name : name.substr(colon + 1);
    // At most 18 digits, so std::stoll below cannot overflow an int64. An empty number, a sign or
    // any other character is refused.
    const bool digits = !number.empty() && number.size() <= 18 &&
                        number.find_first_not_of("0123456789") == std::string::npos;
    const auto known = std::find_if(dataTables().begin(), dataTables().end(),
                                    [&](const TableSchema* t) { return t->stem == table; });
    if (!digits || known == dataTables().end())
        throw StoreError("«" + name + "» не номер изменения: укажите его так, как его показывает fpi-data history "
                         "(например 17 или TestFam:3)");
    id = std::stoll(number);
}

const TableSchema& schemaOf(const std::string& stem)
{
    for (const TableSchema* t : dataTables())
        if (t->stem == stem)
            return *t;
    // A stem outside dataTables is refused with an error rather than opening a file that does not
    // belong to the data directory.
    throw StoreError("Таблицы «" + stem + "» в каталоге данных нет");
}

// The outbox of the data directory (outbox.h), when there is one: results
// waiting there are no table's, and a delivered one may linger in its free pages.
std::optional<std::string> outboxOf(const std::string& directory)
{
    const std::string path = (std::filesystem::u8path(directory) / "Outbox.db").u8string();
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), error))
        return std::nullopt;
    return path;
}

void refuseWaitingResults(const std::string& directory, const Person& person)
{
    const std::optional<std::string> outbox = outboxOf(directory);
    if (!outbox)
        return;
    // Opened read-only, with a 5000 ms busy timeout.
    detail::Connection db(*outbox, SQLITE_OPEN_READONLY, 5000);
    // coalesce makes NULL and an empty field compare equal, so a subject with no patronymic
    // matches either way it was stored.
    detail::Statement q(db.get(),
                        "SELECT count(*) FROM Waiting WHERE coalesce(F, '')=coalesce(?1, '') AND "
                        "coalesce(I, '')=coalesce(?2, '') AND coalesce(O, '')=coalesce(?3, '')",
                        *outbox);
    q.bind(1, person.surname);
    q.bind(2, person.name);
    q.bind(3, person.patronymic);
    if (q.step() && sqlite3_column_int64(q.get(), 0) > 0)
        throw StoreError("Результаты этого обследуемого ещё ждут записи в таблицу (файл «" + *outbox +
                         "»); запишите их командой fpi-data outbox " + directory +
                         " --send и повторите уничтожение. Ничего не уничтожено");
}

void compactOutbox(const std::string& directory)
{
    if (const std::optional<std::string> outbox = outboxOf(directory)) {
        detail::Connection db(*outbox, SQLITE_OPEN_READWRITE, 5000);
        // Rewriting the outbox drops its free pages, where a delivered result of the subject may
        // still lie.
        detail::compactDatabase(db.get(), *outbox);
    }
}

}  // namespace

std::string utcNow(const char* format)
{
    const std::time_t now = std::time(nullptr);
    const std::tm utc = platform::utcTime(now);
    char text[128];
    // strftime returns 0 when the text does not fit in 128 bytes, so the result is then empty.
    return std::string(text, std::strftime(text, sizeof text, format, &utc));
}

std::string changeName(const Change& change)
{
    const std::string number = std::to_string(change.id);
    // The inverse of parseName: id 17 of the results table gives "17"; id 3 of TestFam gives
    // "TestFam:3".
    return change.table == resultsTable().stem ? number : change.table + ":" + number;
}

std::vector<Change> readChanges(const std::string& directory, const ChangeFilter& filter)
{
    if (keptOnServer(directory))
        return detail::readServerChanges(directory, filter);
    std::vector<Change> all;
    for (const TableSchema* t : dataTables()) {
        // A row filter names a result's NN, so only the results table's log can match it.
        if (filter.row && t != &resultsTable())
            continue;
        std::vector<Change> some = detail::readFileChanges(tablePath(directory, *t), filter);
        all.insert(all.end(), some.begin(), some.end());
    }
    // Each file's log numbers its own changes; the time orders them among the files.
    std::sort(all.begin(), all.end(), [](const Change& a, const Change& b) {
        // "YYYY-MM-DD HH:MM:SS" strings sort in time order, so ">" puts the newest first. Ties go
        // to table name ascending, then to id descending.
        if (a.at != b.at)
            return a.at > b.at;
        return a.table != b.table ? a.table < b.table : a.id > b.id;
    });
    return all;
}

std::string restoreChange(const std::string& directory, const std::string& name)
{
    std::string table;
    std::int64_t id = 0;
    parseName(name, table, id);
    if (keptOnServer(directory))
        return detail::restoreServerChange(directory, table, id, name);
    return detail::restoreFileChange(tablePath(directory, schemaOf(table)), id, name);
}

void requireLogCopyable(const std::string& destination)
{
    if (keptOnServer(destination))
        detail::requireServerLogWritable(destination);
}

void copyChanges(const std::string& source, const std::string& destination)
{
    std::vector<Change> all = readChanges(source, {});
    // Sorted by table and then by ascending id, so each table's entries are appended in the order
    // they were made. The stable sort keeps equal keys in place.
    std::stable_sort(all.begin(), all.end(),
                     [](const Change& a, const Change& b) { return a.table != b.table ? a.table < b.table : a.id < b.id; });
    if (keptOnServer(destination)) {
        detail::appendServerChanges(destination, all);
        return;
    }
    for (const TableSchema* t : dataTables()) {
        std::vector<Change> mine;
        std::copy_if(all.begin(), all.end(), std::back_inserter(mine),
                     [&](const Change& c) { return c.table == t->stem; });
        // Every table in dataTables is handed its own slice, which may be empty.
        detail::appendFileChanges(tablePath(destination, *t), mine);
    }
}

Erasure eraseSubject(const std::string& directory, const Person& person, const std::optional<Date>& before)
{
    refuseWaitingResults(directory, person);
    if (keptOnServer(directory)) {
        Erasure erased = detail::eraseOnServer(directory, person, before, kErasureNote);
        // The temporary store closes its connections at the end of this statement.
        erased.examinations = AnswerStore(directory).erase(person, before);
        compactOutbox(directory);
        return erased;
    }
    Erasure erased;
    erased.at = utcNow("%Y-%m-%d %H:%M:%S");
    erased.who = detail::writerName();
    // Results are erased first, with `before`. The subjects' registry is erased without a date,
    // and is told whether results of the subject remain.
    const detail::FileErasure results =
        detail::eraseInFile(tablePath(directory, resultsTable()), person, before, false, kErasureNote);
    const detail::FileErasure subjects = detail::eraseInFile(tablePath(directory, subjectsTable()), person,
                                                             std::nullopt, results.remaining > 0, kErasureNote);
    erased.results = results.rows;
    erased.subjects = subjects.rows;
    erased.entries = results.entries + subjects.entries;
    // Every table file is compacted, not only the two that were erased.
    for (const TableSchema* t : dataTables())
        detail::compactFile(tablePath(directory, *t));
    erased.examinations = AnswerStore(directory).erase(person, before);
    compactOutbox(directory);
    return erased;
}

}  // namespace store
