/*
 * Keeps a change log inside each table file. ensureFileLog creates the ChangeLog and ChangeWriter
 * tables, plus three AFTER triggers on the file's table that log each insert, update and delete
 * with the row's values as JSON. The triggers are rebuilt from the current columns whenever their
 * stored SQL differs from what triggersFor makes. A writer calls markWriter inside its transaction
 * to copy the note and quiet flag of the live ChangeNote into ChangeWriter. The triggers read that
 * row, and clearWriter empties it before commit.
 */
#include "store/file/file_log.h"

#include "base/platform/system.h"
#include "store/file/sqlite_util.h"
#include "store/table_schema.h"

#include <vector>

namespace store::detail {

const char* const kFileLogTable = "ChangeLog";
const char* const kFileWriterTable = "ChangeWriter";
// coalesce makes an empty log give 0, so every entry's id is above the value read.
const char* const kLastEntrySql = "SELECT coalesce(max(id), 0) FROM \"ChangeLog\"";
const char* const kSignSql = "UPDATE \"ChangeLog\" SET who=?1, note=?2 WHERE id>?3";

namespace {

// Eight characters long; triggersHeld compares substr(name, 1, 8) with it, so the two lengths must
// stay equal.
const char kTriggerPrefix[] = "fpi_log_";

// AUTOINCREMENT: a change's number is never given again, also after an erasure
// removed the last entries, so a number once shown names one change for good.
const char kLogTableSql[] =
    "CREATE TABLE IF NOT EXISTS \"ChangeLog\" (id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL, "
    "tbl TEXT NOT NULL, op TEXT NOT NULL, row_key INTEGER, old_values TEXT, new_values TEXT, who TEXT NOT NULL, "
    "note TEXT);\n"
    "CREATE INDEX IF NOT EXISTS \"ChangeLog_row\" ON \"ChangeLog\" (row_key);\n"
    "CREATE TABLE IF NOT EXISTS \"ChangeWriter\" (who TEXT, note TEXT, quiet INTEGER);\n";

std::string literal(const std::string& text)
{
    std::string out = "'";
    // Doubles each single quote: O'x becomes 'O''x'.
    for (const char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::vector<std::string> columnsOf(sqlite3* db, const std::string& path, const std::string& stem)
{
    Statement q(db, "SELECT name FROM pragma_table_info(?1)", path);
    q.bind(1, stem);
    std::vector<std::string> names;
    while (q.step())
        names.push_back(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0)));
    return names;
}

// json_object('F', OLD."F", ...): every field of the row as it stood.
std::string rowJson(const std::vector<std::string>& columns, const char* which)
{
    std::string sql;
    for (const std::string& c : columns)
        sql += (sql.empty() ? "" : ",") + literal(c) + "," + which + "." + quoted(c);
    return "json_object(" + sql + ")";
}

struct TriggerDef {
    std::string name;
    std::string sql;
};

std::vector<TriggerDef> triggersFor(const std::string& stem, const std::vector<std::string>& columns)
{
    const std::string oldRow = rowJson(columns, "OLD");
    const std::string newRow = rowJson(columns, "NEW");
    struct Event {
        const char* op;
        const char* event;
        const char* key;
        std::string oldValues;
        std::string newValues;
    };
    const Event events[] = {{"insert", "INSERT", "NEW.rowid", "NULL", newRow},
                            {"update", "UPDATE", "NEW.rowid", oldRow, newRow},
                            {"delete", "DELETE", "OLD.rowid", oldRow, "NULL"}};
    std::vector<TriggerDef> triggers;
    for (const Event& e : events) {
        const std::string name = kTriggerPrefix + std::string(e.op);
        triggers.push_back(
            {name, "CREATE TRIGGER " + quoted(name) + " AFTER " + e.event + " ON " + quoted(stem) +
                       " WHEN (SELECT quiet FROM \"ChangeWriter\") IS NOT 1 BEGIN INSERT INTO \"ChangeLog\" "
                       "(at, tbl, op, row_key, old_values, new_values, who, note) VALUES "
                       "(strftime('%Y-%m-%d %H:%M:%S', 'now'), " + literal(stem) + ", '" + e.op + "', " + e.key +
                       ", " + e.oldValues + ", " + e.newValues +
                       ", coalesce((SELECT who FROM \"ChangeWriter\"), 'другая программа'), "
                       "(SELECT note FROM \"ChangeWriter\")); END"});
    }
    return triggers;
}

// The log triggers the file holds, by name, as their statements stand.
std::vector<TriggerDef> triggersHeld(sqlite3* db, const std::string& path)
{
    Statement q(db, "SELECT name, sql FROM sqlite_schema WHERE type='trigger' AND substr(name, 1, 8)=?1", path);
    q.bind(1, std::string(kTriggerPrefix));
    std::vector<TriggerDef> held;
    while (q.step())
        held.push_back({reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0)),
                        reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 1))});
    return held;
}

// Order does not matter, but the SQL must match character for character against the text
// sqlite_schema keeps for each trigger.
bool sameTriggers(const std::vector<TriggerDef>& a, const std::vector<TriggerDef>& b)
{
    if (a.size() != b.size())
        return false;
    for (const TriggerDef& t : a) {
        bool found = false;
        for (const TriggerDef& u : b)
            found = found || (t.name == u.name && t.sql == u.sql);
        if (!found)
            return false;
    }
    return true;
}

bool hasTable(sqlite3* db, const std::string& path, const char* name)
{
    Statement q(db, "SELECT 1 FROM sqlite_schema WHERE type='table' AND name=?1", path);
    q.bind(1, std::string(name));
    return q.step();
}

struct NoteState {
    std::string note;
    bool quiet = false;
};

NoteState& noteState()
{
    static NoteState state;
    return state;
}

}  // namespace

bool isLogTrigger(const std::string& name)
{
    return name.compare(0, sizeof kTriggerPrefix - 1, kTriggerPrefix) == 0;
}

bool ensureFileLog(sqlite3* db, const std::string& path)
{
    const std::string stem = fileStem(path);
    if (!tableOfStem(stem))
        return false;
    const std::vector<TriggerDef> wanted = triggersFor(stem, columnsOf(db, path, stem));
    const bool complete = hasTable(db, path, kFileLogTable) && hasTable(db, path, kFileWriterTable);
    if (complete && sameTriggers(wanted, triggersHeld(db, path)))
        return true;
    // A read-only connection cannot rebuild stale triggers; it reports the log present when both
    // tables exist.
    if (sqlite3_db_readonly(db, "main") != 0)
        return complete;
    inWriteTransaction(db, path, [&] {
        execute(db, kLogTableSql, path);
        // Every held log trigger is dropped, including unwanted ones, before the current set is
        // created, all within one transaction.
        for (const TriggerDef& t : triggersHeld(db, path))
            execute(db, ("DROP TRIGGER " + quoted(t.name)).c_str(), path);
        for (const TriggerDef& t : wanted)
            execute(db, t.sql.c_str(), path);
    });
    return true;
}

std::string writerName()
{
    return platform::userAtHost();
}

void markWriter(sqlite3* db, const std::string& path)
{
    // Computed once per process, on the first call.
    static const std::string who = writerName();
    Statement q(db, "INSERT INTO \"ChangeWriter\" (who, note, quiet) VALUES (?1, ?2, ?3)", path);
    q.bind(1, who);
    q.bind(2, ChangeNote::note());
    q.bind(3, std::int64_t{ChangeNote::quiet() ? 1 : 0});
    q.step();
}

void clearWriter(sqlite3* db, const std::string& path)
{
    execute(db, "DELETE FROM \"ChangeWriter\"", path);
}

}  // namespace store::detail

namespace store {

ChangeNote::ChangeNote(std::string note, bool quiet)
{
    // Overwrites the one process-wide state; the destructor resets it to no note and quiet off,
    // whatever was set before.
    detail::noteState() = {std::move(note), quiet};
}

ChangeNote::~ChangeNote()
{
    detail::noteState() = {};
}

const std::string& ChangeNote::note()
{
    return detail::noteState().note;
}

bool ChangeNote::quiet()
{
    return detail::noteState().quiet;
}

}  // namespace store
