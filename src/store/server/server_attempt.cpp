/*
 * Steps of a libpq connection try that never block longer than asked, used by the server
 * connection and by a quick probe of a directory's server. keywordsAndValues turns the service
 * settings into the null-ended arrays PQconnectStartParams takes, and those arrays point into the
 * settings, so the settings must outlive them. Each PQconnectPoll step names the direction to wait
 * for, and socketReady waits for it up to a given time. tryDeadline bounds a whole try.
 * serverAnswers chains these steps until libpq reports success or failure, or the wait runs out.
 */
#include "store/server/server_attempt.h"

#include "store/server/server.h"
#include "store/server/server_connection.h"

#include "base/platform/system.h"

#include <algorithm>
#include <charconv>
#include <memory>

namespace store::detail {

bool connected(const PGconn* conn)
{
    // A null connection counts as not connected.
    return conn && PQstatus(conn) == CONNECTION_OK;
}

bool reachedServer(const PGconn* attempt)
{
    const ConnStatusType status = PQstatus(attempt);
    // STARTED and NEEDED mean the socket is still connecting, and BAD means the try failed; every
    // later status comes after the socket connected.
    return status != CONNECTION_STARTED && status != CONNECTION_NEEDED && status != CONNECTION_BAD;
}

bool socketReady(const PGconn* attempt, PostgresPollingStatusType wanted, Clock::duration wait)
{
    // A remaining wait that is already negative is cut to zero, so a passed deadline still checks
    // once without waiting; rounding up turns 0.3 ms into 1 ms rather than 0.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(std::max(wait, Clock::duration::zero()));
    return platform::socketReady(PQsocket(attempt), wanted != PGRES_POLLING_READING, milliseconds);
}

Clock::time_point tryDeadline(const Settings& settings, Clock::time_point start)
{
    int seconds = 0;
    // The last connect_timeout wins. A value from_chars cannot parse leaves seconds at 0, and so
    // there is no deadline.
    for (const auto& [key, value] : settings)
        if (key == "connect_timeout")
            std::from_chars(value.data(), value.data() + value.size(), seconds);
    // "1" gives start + 2 s, "10" gives start + 10 s, and "0" or "-3" give no deadline.
    return seconds <= 0 ? Clock::time_point::max() : start + std::chrono::seconds(std::max(seconds, 2));
}

std::pair<std::vector<const char*>, std::vector<const char*>> keywordsAndValues(const Settings& settings)
{
    std::pair<std::vector<const char*>, std::vector<const char*>> lists;
    for (const auto& [key, value] : settings) {
        lists.first.push_back(key.c_str());
        lists.second.push_back(value.c_str());
    }
    // libpq finds the end of both lists by these null entries.
    lists.first.push_back(nullptr);
    lists.second.push_back(nullptr);
    return lists;
}

// Whether the directory's server takes a connection within `wait`: made and
// closed again without waiting longer, so a server out of reach costs the
// caller no more than that.
bool serverAnswers(const std::string& directory, std::chrono::milliseconds wait)
{
    const Settings settings = serviceSettings(directory);
    const auto [keys, values] = keywordsAndValues(settings);
    const std::unique_ptr<PGconn, void (*)(PGconn*)> probe(PQconnectStartParams(keys.data(), values.data(), 0),
                                                           PQfinish);
    // A try libpq could not even begin means the server does not answer.
    if (!probe || PQstatus(probe.get()) == CONNECTION_BAD)
        return false;
    const Clock::time_point until = Clock::now() + wait;
    // The polling begins by waiting for the socket to become writable.
    PostgresPollingStatusType wanted = PGRES_POLLING_WRITING;
    while (wanted != PGRES_POLLING_OK) {
        // until - Clock::now() shrinks with each step, so the total wait over all steps stays
        // within `wait`.
        if (wanted == PGRES_POLLING_FAILED || !socketReady(probe.get(), wanted, until - Clock::now()))
            return false;
        wanted = PQconnectPoll(probe.get());
    }
    return true;
}

}  // namespace store::detail
