#pragma once
// Trying a connection to the server without blocking: the steps libpq takes
// and how long each may wait. Private to the server connection.

#include <libpq-fe.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace store::detail {

using Clock = std::chrono::steady_clock;
using Settings = std::vector<std::pair<std::string, std::string>>;

bool connected(const PGconn* conn);
// True once a try's socket is connected: a server has answered.
bool reachedServer(const PGconn* attempt);
// Waits, up to `wait`, until the socket can be read or written as libpq asks; true when it can.
bool socketReady(const PGconn* attempt, PostgresPollingStatusType wanted, Clock::duration wait);
// When a try started at `start` is given up: after the service's
// connect_timeout as libpq reads it (at least 2 seconds; never when 0).
Clock::time_point tryDeadline(const Settings& settings, Clock::time_point start);
// The settings as libpq takes them: keywords and values, each list ending in
// null, pointing into `settings`.
std::pair<std::vector<const char*>, std::vector<const char*>> keywordsAndValues(const Settings& settings);

}  // namespace store::detail
