// The change log of a table file read, a change put back, a subject erased.
#include "store/change_log.h"
#include "store/file/file_log.h"
#include "store/file/sqlite_util.h"
#include "store/table_schema.h"

#include <memory>

namespace store::detail {
namespace {

// Passed to openTableFile for every connection this file opens, for reading and for writing alike.
constexpr int kBusyTimeoutMs = 5000;

std::string text(sqlite3_stmt* stmt, int column)
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    // sqlite3_column_text gives null for a NULL column, which reads here as empty text;
    // restoreFileChange relies on this to see an entry without old values.
    return t ? t : "";
}

// A connection to the table file, closed when it goes out of scope.
using FileConnection = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

FileConnection openForReading(const std::string& path)
{
    return FileConnection(openTableFile(path, kBusyTimeoutMs, true), sqlite3_close);
}

// Opened for writing, with its log made when the file lacks it.
FileConnection openForWriting(const std::string& path)
{
    // The connection is wrapped before the two calls so that it is closed if either one throws.
    FileConnection db(openTableFile(path, kBusyTimeoutMs), sqlite3_close);
    useWriteAheadJournal(db.get(), path);
    // ensureFileLog is false for a file whose stem names no data-directory table, and for a
    // read-only connection to a file lacking the log tables; writing is then refused rather than
    // left unrecorded.
    if (!ensureFileLog(db.get(), path))
        throw StoreError(tableLabel(path) + ": файл открыт только для чтения, журнал изменений в нём не изменить");
    return db;
}

bool hasLog(sqlite3* db, const std::string& path)
{
    // A file never given the log has no ChangeLog table, and readFileChanges then returns nothing
    // instead of failing on the query.
    Statement q(db, "SELECT 1 FROM sqlite_schema WHERE type='table' AND name='ChangeLog'", path);
    return q.step();
}

const char kEntryColumns[] = "id, at, op, row_key, old_values, new_values, who, note, tbl";

// Column positions follow kEntryColumns; a NULL row_key leaves row unset, as in the erase entries
// addEntry writes.
Change entryOf(sqlite3_stmt* q)
{
    Change c;
    c.id = sqlite3_column_int64(q, 0);
    c.at = text(q, 1);
    c.op = text(q, 2);
    if (sqlite3_column_type(q, 3) != SQLITE_NULL)
        c.row = sqlite3_column_int64(q, 3);
    c.oldValues = text(q, 4);
    c.newValues = text(q, 5);
    c.who = text(q, 6);
    c.note = text(q, 7);
    c.table = text(q, 8);
    return c;
}

// The fields of the file's table that the entry's JSON (`values`) holds.
std::vector<std::string> fieldsIn(sqlite3* db, const std::string& path, const std::string& values)
{
    // Keys of the JSON that are no longer columns of the table are left out, so putting values
    // back never names a missing column.
    Statement q(db, "SELECT key FROM json_each(?1) WHERE key IN (SELECT name FROM pragma_table_info(?2))", path);
    q.bind(1, values);
    q.bind(2, fileStem(path));
    std::vector<std::string> fields;
    while (q.step())
        fields.push_back(text(q.get(), 0));
    return fields;
}

std::string jsonPath(const std::string& field)
{
    // Builds an SQL string literal holding a JSON path with the field name in double quotes,
    // doubling single quotes: field O'x becomes '$."O''x"'.
    std::string path = "'$.\"";
    for (const char c : field)
        path += c == '\'' ? std::string("''") : std::string(1, c);
    return path + "\"'";
}

// The row's key goes in as its rowid (for the results, the same number as NN).
void putBackDeleted(sqlite3* db, const std::string& path, const Change& change)
{
    const std::string stem = fileStem(path);
    std::string columns = "rowid";
    std::string values = "?2";
    // The numbering field is skipped because the row key, bound as rowid, supplies that number;
    // every other field comes from the old JSON through json_extract.
    for (const std::string& f : fieldsIn(db, path, change.oldValues))
        if (f != resultsTable().numberingField) {
            columns += "," + quoted(f);
            values += std::string(",json_extract(?1, ") + jsonPath(f) + ")";
        }
    // Runs with the writer marked, so the log triggers record this insert as a new entry carrying
    // the restore note.
    Statement q(db, "INSERT INTO " + quoted(stem) + " (" + columns + ") VALUES (" + values + ")", path);
    q.bind(1, change.oldValues);
    q.bind(2, *change.row);
    q.step();
}

void putBackChanged(sqlite3* db, const std::string& path, const Change& change)
{
    std::string assignments;
    // Only fields present in the old values are assigned; any other column keeps its current
    // value.
    for (const std::string& f : fieldsIn(db, path, change.oldValues))
        assignments += (assignments.empty() ? "" : ",") + quoted(f) + "=json_extract(?1, " + jsonPath(f) + ")";
    Statement q(db, "UPDATE " + quoted(fileStem(path)) + " SET " + assignments + " WHERE rowid=?2", path);
    q.bind(1, change.oldValues);
    q.bind(2, *change.row);
    q.step();
}

// The latest change of the entry's row after the entry, if any.
std::optional<Change> laterChange(sqlite3* db, const std::string& path, const Change& change)
{
    // Only the newest later entry is fetched; its name, time and writer go into the refusal
    // message.
    Statement q(db, std::string("SELECT ") + kEntryColumns +
                        " FROM ChangeLog WHERE row_key=?1 AND id>?2 ORDER BY id DESC LIMIT 1", path);
    q.bind(1, *change.row);
    q.bind(2, change.id);
    if (!q.step())
        return std::nullopt;
    return entryOf(q.get());
}

bool rowExists(sqlite3* db, const std::string& path, std::int64_t key)
{
    Statement q(db, "SELECT 1 FROM " + quoted(fileStem(path)) + " WHERE rowid=?1", path);
    q.bind(1, key);
    return q.step();
}

void addEntry(sqlite3* db, const std::string& path, const std::string& op, const std::string& note)
{
    Statement q(db, "INSERT INTO ChangeLog (at, tbl, op, who, note) VALUES "
                    "(strftime('%Y-%m-%d %H:%M:%S', 'now'), ?1, ?2, ?3, ?4)", path);
    q.bind(1, fileStem(path));
    q.bind(2, op);
    q.bind(3, writerName());
    q.bind(4, note);
    q.step();
}

// The condition that the JSON of column `json` names the person (?1, ?2, ?3)
// and, with a date (?4), holds a date before it.
std::string naming(const char* json)
{
    const std::string j = json;
    // Compares as text with NULL read as empty. With ?4 NULL the date test always holds. With a
    // date given, an entry whose JSON lacks Dat compares as NULL and is not matched.
    std::string sql = "(";
    const char* fields[] = {"F", "I", "O"};
    for (int i = 0; i < 3; ++i)
        sql += "coalesce(json_extract(" + j + ", '$." + fields[i] + "'), '')=coalesce(?" + std::to_string(i + 1) +
               ", '') AND ";
    return sql + "(?4 IS NULL OR json_extract(" + j + ", '$.Dat')<?4))";
}

// As many of ?1..?4 as the statement has.
void bindPerson(Statement& q, const Person& person, const std::optional<Date>& before)
{
    const Value values[] = {person.surname, person.name, person.patronymic, before ? Value(before->iso()) : Value()};
    // sqlite3_bind_parameter_count gives the highest parameter index. A statement using ?1..?3
    // gets three bindings, and the delete by temp.erased gets none. In SQLite, binding past that
    // index is an error.
    for (int i = 0; i < sqlite3_bind_parameter_count(q.get()) && i < 4; ++i)
        q.bind(i + 1, values[i]);
}

// An empty text is kept (and bound) as NULL: both name nobody's patronymic.
std::string rowNaming(bool dated)
{
    // coalesce on both sides makes NULL and '' equal, so a stored NULL patronymic matches a person
    // given an empty one, and the other way round.
    return "coalesce(\"F\", '')=coalesce(?1, '') AND coalesce(\"I\", '')=coalesce(?2, '') AND "
           "coalesce(\"O\", '')=coalesce(?3, '')" +
           std::string(dated ? " AND (?4 IS NULL OR \"Dat\"<?4)" : "");
}

std::int64_t runCounted(sqlite3* db, const std::string& path, const std::string& sql, const Person& person,
                        const std::optional<Date>& before)
{
    Statement q(db, sql, path);
    bindPerson(q, person, before);
    q.step();
    // sqlite3_changes64 counts the rows changed by the last INSERT, UPDATE or DELETE on the
    // connection, which is this statement's count only when it is one of those.
    return sqlite3_changes64(db);
}

}  // namespace

std::vector<Change> readFileChanges(const std::string& path, const ChangeFilter& filter)
{
    const FileConnection db = openForReading(path);
    if (!hasLog(db.get(), path))
        return {};
    // WHERE 1 lets each filter append its condition with AND. ?1 and ?2 keep their numbers
    // whichever filters are present, as SQLite allows gaps.
    std::string sql = std::string("SELECT ") + kEntryColumns + " FROM ChangeLog WHERE 1";
    if (filter.row)
        sql += " AND row_key=?1";
    if (filter.since)
        sql += " AND at>=?2";
    Statement q(db.get(), sql + " ORDER BY id DESC", path);
    if (filter.row)
        q.bind(1, *filter.row);
    if (filter.since)
        q.bind(2, filter.since->iso());
    std::vector<Change> changes;
    while (q.step())
        changes.push_back(entryOf(q.get()));
    return changes;
}

std::string restoreFileChange(const std::string& path, std::int64_t id, const std::string& name)
{
    const FileConnection db = openForWriting(path);
    // Lives through the transaction, so markWriter stores this note and the triggers attach it to
    // the entry the restore itself produces.
    const ChangeNote note("восстановление изменения " + name);
    std::string done;
    inWriteTransaction(db.get(), path, [&] {
        Statement q(db.get(), std::string("SELECT ") + kEntryColumns + " FROM ChangeLog WHERE id=?1", path);
        q.bind(1, id);
        if (!q.step())
            throw StoreError("Изменения " + name + " в журнале нет");
        const Change change = entryOf(q.get());
        // Only deletes and updates carry old values to put back; inserts, erase entries and
        // entries without a row key are refused before anything is written.
        if ((change.op != "delete" && change.op != "update") || !change.row || change.oldValues.empty())
            throw StoreError("Изменение " + name + " ничего не удаляло и не меняло; восстанавливать нечего");
        // A later change of the same row would be silently undone by restoring older values, so
        // the restore is refused instead.
        if (const std::optional<Change> later = laterChange(db.get(), path, change))
            throw StoreError("Изменение " + name + " не восстановлено: строку изменили позже (изменение " +
                             changeName(*later) + ", " + later->at + ", " + later->who + ")");
        markWriter(db.get(), path);
        if (change.op == "delete") {
            // The deleted row goes back under its old rowid, so that number must still be free.
            if (rowExists(db.get(), path, *change.row))
                throw StoreError("Изменение " + name + " не восстановлено: строка с этим номером уже есть");
            putBackDeleted(db.get(), path, change);
            done = "удалённая строка " + std::to_string(*change.row) + " восстановлена";
        } else {
            if (!rowExists(db.get(), path, *change.row))
                throw StoreError("Изменение " + name + " не восстановлено: строки " +
                                 std::to_string(*change.row) + " больше нет");
            putBackChanged(db.get(), path, change);
            done = "строке " + std::to_string(*change.row) + " возвращены прежние значения";
        }
        // The writer row is emptied before commit, so a later write by another program is not
        // recorded under this program's name.
        clearWriter(db.get(), path);
    });
    return done;
}

FileErasure eraseInFile(const std::string& path, const Person& person, const std::optional<Date>& before,
                        bool keepRows, const std::string& note)
{
    const FileConnection db = openForWriting(path);
    const std::string table = quoted(fileStem(path));
    // Only the results table is dated: its rows carry Dat and are limited by before, while other
    // tables match the person alone.
    const bool dated = fileStem(path) == resultsTable().stem;
    // With quiet set, markWriter stores quiet 1 and the triggers skip every row deleted here;
    // addEntry then writes the single summary entry directly.
    const ChangeNote quiet("", true);   // the erased rows go into no entry
    FileErasure erased;
    inWriteTransaction(db.get(), path, [&] {
        markWriter(db.get(), path);
        if (!keepRows) {
            // The temp table may remain from an earlier erasure on this connection, so it is
            // emptied first. Collecting keys before deleting lets the rows' log entries be found
            // once the rows are gone.
            execute(db.get(), "CREATE TEMP TABLE IF NOT EXISTS erased (k INTEGER PRIMARY KEY); DELETE FROM temp.erased",
                    path);
            runCounted(db.get(), path, "INSERT INTO temp.erased SELECT rowid FROM " + table + " WHERE " + rowNaming(dated),
                       person, before);
            erased.rows = runCounted(db.get(), path, "DELETE FROM " + table + " WHERE rowid IN temp.erased", person,
                                     before);
            // In the results table, entries of the erased rows are also matched by row key, not
            // only by the names in their values.
            const std::string rowsOfTable = dated ? "row_key IN temp.erased OR " : "";
            erased.entries = runCounted(db.get(), path,
                                        "DELETE FROM ChangeLog WHERE " + rowsOfTable + naming("old_values") + " OR " +
                                            naming("new_values"),
                                        person, before);
            execute(db.get(), "DROP TABLE temp.erased", path);
            // The summary holds only the note and the counts, never the person's names.
            addEntry(db.get(), path, "erase", note + ": строк " + std::to_string(erased.rows) + ", записей журнала " +
                                                  std::to_string(erased.entries));
        }
        // Counted without the date, so remaining covers every row of the person still present,
        // whether kept by keepRows or dated on or after before.
        Statement left(db.get(), "SELECT count(*) FROM " + table + " WHERE " + rowNaming(false), path);
        bindPerson(left, person, std::nullopt);
        left.step();
        erased.remaining = sqlite3_column_int64(left.get(), 0);
        clearWriter(db.get(), path);
    });
    return erased;
}

void appendFileChanges(const std::string& path, const std::vector<Change>& entries)
{
    const FileConnection db = openForWriting(path);
    inWriteTransaction(db.get(), path, [&] {
        // No id is given, so AUTOINCREMENT numbers each entry anew after the log's highest number.
        Statement q(db.get(), "INSERT INTO ChangeLog (at, tbl, op, row_key, old_values, new_values, who, note) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", path);
        for (const Change& c : entries) {
            const Value values[] = {c.at, c.table, c.op, c.row ? Value(*c.row) : Value(), c.oldValues,
                                    c.newValues, c.who, c.note};
            for (int i = 0; i < 8; ++i)
                q.bind(i + 1, values[i]);
            q.step();
            // The reset lets the prepared statement run again; the next pass rebinds all eight
            // parameters, so no earlier value carries over.
            sqlite3_reset(q.get());
        }
    });
}

void compactDatabase(sqlite3* db, const std::string& path)
{
    execute(db, "VACUUM", path);
    Statement q(db, "PRAGMA wal_checkpoint(TRUNCATE)", path);
    // The TRUNCATE checkpoint's first column is nonzero when it could not finish, as happens while
    // another connection still reads the journal.
    if (q.step() && sqlite3_column_int(q.get(), 0) != 0)
        throw StoreError(tableLabel(path) +
                         ": журнал записи файла не удалось очистить, файл читает другая программа; закройте "
                         "программу на всех рабочих местах и повторите команду");
}

void compactFile(const std::string& path)
{
    // Opened without the log check of openForWriting, as VACUUM changes no rows.
    const FileConnection db(openTableFile(path, kBusyTimeoutMs), sqlite3_close);
    compactDatabase(db.get(), path);
}

}  // namespace store::detail
