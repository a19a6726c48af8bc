#pragma once
// A data directory whose tables live on a PostgreSQL server: it holds a
// libpq connection service file (libpq's own format) with a service named
// "fpi". No password is kept there: libpq's password file or the server's
// own authentication supplies it.

#include <chrono>
#include <string>

namespace store {

// "pg_service.conf".
extern const char* const kServiceFileName;

// True when the directory holds the service file.
bool keptOnServer(const std::string& directory);

namespace detail {
// Whether the directory's server takes a connection within `wait`; never
// waits longer. Fails, as serviceSettings does, on a bad service file.
bool serverAnswers(const std::string& directory, std::chrono::milliseconds wait);
}  // namespace detail

// Where the directory's tables are, for messages: "сервер «host:port», база «db»".
std::string serverDescription(const std::string& directory);

// Creates the tables TestFam, FpiBd and Result on the directory's server,
// with the files' fields, kinds and sizes, a row-order column and the
// results' row number filled by the server, and their change log
// (server_log.h); refuses, creating nothing, when any of them exists already.
// Tables made by an earlier version (all three there) get only what it did
// not make: the log with its triggers, the search indexes.
enum class ServerSetup { Created, Upgraded };
ServerSetup createServerTables(const std::string& directory);

// The statements that give a login role exactly what the program needs:
// reading and writing the rows of the three tables, reading the change log.
std::string serverGrants(const std::string& role);

}  // namespace store
