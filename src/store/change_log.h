#pragma once
// The change log of a data directory's tables, whichever engine keeps them
// (table files: file/file_log.h; a server: server/server_log.h): reading it,
// putting back what a change took away, and erasing a subject on request.
// Every failure raises StoreError with a Russian message.

#include "store/table/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace store {

// One entry of the log.
struct Change {
    std::string table;                  // "Result", "TestFam", "FpiBd"
    std::int64_t id = 0;                // its number within the table's log
    std::string at;                     // UTC, "YYYY-MM-DD HH:MM:SS"
    std::string op;                     // "insert", "update", "delete", "erase"
    std::optional<std::int64_t> row;    // NN of a result, the row's key otherwise
    std::string oldValues;              // every field as JSON, or empty
    std::string newValues;
    std::string who;
    std::string note;
};

// The time now in UTC, as `format` of strftime writes it.
std::string utcNow(const char* format);

// How a change is named to a person: "17" for a change of the results, "TestFam:3" otherwise.
std::string changeName(const Change& change);

struct ChangeFilter {
    std::optional<std::int64_t> row;   // only changes of the result with this NN
    std::optional<Date> since;         // only changes made on this day (UTC) or later
};

// The changes of all three tables, newest first.
std::vector<Change> readChanges(const std::string& directory, const ChangeFilter& filter);

// Puts back the row a deletion took away, with its own key (a result with its
// NN), or the values a row had before a change. Refused, changing nothing,
// when the row has been changed since (the later change is named), for a
// change that took nothing away, or for a name no change has. The restore
// is itself on record. Returns a sentence saying what was put back.
std::string restoreChange(const std::string& directory, const std::string& name);

// Appends the log of `source` to that of `destination` (each table's entries
// in their order, newly numbered), for a copy of the tables; a destination on
// a server takes them only from the tables' owner (requireLogCopyable says so
// before anything is copied).
void requireLogCopyable(const std::string& destination);
void copyChanges(const std::string& source, const std::string& destination);

// A subject named by surname, name and patronymic (each cut to the fields' 15 characters).
struct Person {
    std::string surname;
    std::string name;
    std::string patronymic;
};

struct Erasure {
    std::int64_t results = 0;   // result rows removed
    std::int64_t subjects = 0;  // rows of the subjects' registry removed
    std::int64_t entries = 0;   // log entries that named the subject, removed
    std::int64_t examinations = 0;   // examinations removed with their answers (answer_store.h)
    std::string at;             // when (UTC)
    std::string who;
};

// Removes the subject's results (only those dated before `before`, when given),
// their row in the subjects' registry (unless results of theirs remain), and
// every log entry holding their values; leaves in each log one entry saying
// that an erasure happened, when, by whom and how many rows, without names;
// then rewrites the table files and empties their journals, so that no
// byte of the data directory still holds the removed values. The subject's
// examinations and their answers go the same way, on either engine. On a server the
// tables' owner must run it (the program's role cannot change the log).
Erasure eraseSubject(const std::string& directory, const Person& person, const std::optional<Date>& before);

// What this process's changes to table files carry into the log: a note
// (such as "замена вопросов командой import-items"), or no entries at all
// (`quiet`, while a copy carries the source's log over). Process-wide while
// it exists.
class ChangeNote {
public:
    explicit ChangeNote(std::string note, bool quiet = false);
    ~ChangeNote();
    ChangeNote(const ChangeNote&) = delete;
    ChangeNote& operator=(const ChangeNote&) = delete;

    static const std::string& note();
    static bool quiet();
};

}  // namespace store
