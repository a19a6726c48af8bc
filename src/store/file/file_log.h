#pragma once
// The change log of a table file: a second table, "ChangeLog", in the same
// file, filled by triggers on the file's own table, so that every writer (this
// program, fpi-data, the sqlite3 tool) leaves its insert, change or delete on
// record in the same transaction. Who wrote is read from the one-row table
// "ChangeWriter", which this program fills at the start of its write
// transaction and empties before the commit; another program leaves it empty
// and is recorded as "другая программа".

#include "store/change_log.h"
#include "store/table/value.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace store::detail {

extern const char* const kFileLogTable;     // "ChangeLog"
extern const char* const kFileWriterTable;  // "ChangeWriter"

// True for a trigger this program makes for the log (any other one in a
// table file is refused at opening).
bool isLogTrigger(const std::string& name);

// Gives the table of a data directory's file (TestFam, FpiBd, Result) its log,
// writer table and triggers when it lacks them or its triggers no longer list
// the table's fields; nothing for another table or a connection that cannot
// write. True when the file has the log afterwards.
bool ensureFileLog(sqlite3* db, const std::string& path);

// The OS user and host, "user@host", as the log names this program.
std::string writerName();

// Names this program as the writer of the transaction open on `db`
// (see above); clearWriter empties the writer table again before the commit.
void markWriter(sqlite3* db, const std::string& path);
void clearWriter(sqlite3* db, const std::string& path);

// The cheaper way for the table engine's frequent writes, which dirties no
// page the entries did not: the last entry before the change (kLastEntrySql),
// then the entries after it given this program's name and note (kSignSql:
// ?1 who, ?2 note, ?3 the last entry before).
extern const char* const kLastEntrySql;
extern const char* const kSignSql;

}  // namespace store::detail

namespace store::detail {

// The entries of the table file's log that `filter` lets through, newest first.
std::vector<Change> readFileChanges(const std::string& path, const ChangeFilter& filter);

// Puts back what change `id` of the table file's log took away (see
// restoreChange in change_log.h); `name` names the change in messages.
std::string restoreFileChange(const std::string& path, std::int64_t id, const std::string& name);

// What an erasure removed from one table file.
struct FileErasure {
    std::int64_t rows = 0;
    std::int64_t entries = 0;
    std::int64_t remaining = 0;   // the subject's rows left (results after `before`)
};

// Removes the subject's rows (results dated before `before` when given) and
// the log entries that hold their values, and adds the erasure's own entry
// (`note`, without names). Nothing is erased from the registry while
// `keepRows` (the subject still has results).
FileErasure eraseInFile(const std::string& path, const Person& person, const std::optional<Date>& before,
                        bool keepRows, const std::string& note);

// Appends `entries` (in their order, newly numbered) to the table file's log.
void appendFileChanges(const std::string& path, const std::vector<Change>& entries);

// Rewrites the file without its free pages and empties its write-ahead
// journal; raises when another program's reading keeps the journal.
void compactFile(const std::string& path);
// The same for an open connection to any SQLite file.
void compactDatabase(sqlite3* db, const std::string& path);

}  // namespace store::detail
