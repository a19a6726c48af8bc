#pragma once
// The change log of the tables on a server: the table fpi_change_log, owned
// by the tables' owner and filled by row triggers on TestFam, FpiBd and
// Result whose function runs with the owner's rights. The program's role only
// reads the log: it can neither change nor empty it, and cannot switch the
// triggers off (that needs the tables' ownership).

#include <string>

namespace store::detail {

extern const char* const kServerLogTable;   // "fpi_change_log"

// The log table, its index, the trigger function and the triggers.
std::string serverLogSql();

}  // namespace store::detail

#include "store/change_log.h"

namespace store::detail {

// The same as readChanges, restoreChange and eraseSubject (change_log.h) for
// a directory kept on a server.
std::vector<Change> readServerChanges(const std::string& directory, const ChangeFilter& filter);
std::string restoreServerChange(const std::string& directory, const std::string& table, std::int64_t id,
                                const std::string& name);
// Fails unless this connection's role may write the log (the tables' owner).
void requireServerLogWritable(const std::string& directory);
void appendServerChanges(const std::string& directory, const std::vector<Change>& entries);
Erasure eraseOnServer(const std::string& directory, const Person& person, const std::optional<Date>& before,
                      const std::string& note);

}  // namespace store::detail
