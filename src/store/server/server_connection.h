#pragma once
// Private helpers of the store around libpq: the data directory's service
// file, the program's one connection to a directory's server (which comes
// back by itself after the server has gone away), and the server's failures
// in Russian.

#include "store/table/value.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store::detail {

// The connection settings of the service "fpi" in the directory's service
// file, with the program's own defaults (timeouts, keep-alives) where the
// file names none. Fails, in Russian, when the file cannot be read, has no
// such service, or holds a password.
std::vector<std::pair<std::string, std::string>> serviceSettings(const std::string& directory);

// Where the settings lead, for messages: "сервер «host:port», база «db»".
std::string describeService(const std::vector<std::pair<std::string, std::string>>& settings);

// What a failed connection or statement means, in Russian, with the server's
// own words after it.
std::string connectionFailureText(const std::string& libpqMessage);
std::string statementFailureText(const PGresult* result, const std::string& libpqMessage);
// Why a statement failed: the server out of reach (no result, or a lost
// connection), a lock another workstation holds, or anything else.
StoreError::Cause statementFailureCause(const PGresult* result);

// A statement's result, cleared when it goes out of scope.
using ResultPtr = std::unique_ptr<PGresult, void (*)(PGresult*)>;

// A parameter of a statement in text form; no value is NULL.
using Param = std::optional<std::string>;
Param paramOf(const Value& value);

// A table's (or a command's) use of the program's one connection to a data
// directory's server: every ServerConnection of the same directory and the
// same read-only setting in a process shares it. The first one made connects,
// waiting as long as the service's connect_timeout; later ones use that
// connection, whatever its state.
//
// When the server has gone away, the next use starts a new connection and
// waits for it at most about a frame (20 ms) while no server answers; a server
// that has answered is given up to a second to finish the login. A connection
// still being made, or a pause after a failed try (0.25 s, doubling up to
// 5 s; none after a try nobody answered at once, which costs nothing), fails
// the statement at once.
//
// Every failure raises StoreError starting with this one's label, with the
// cause Unreachable when the server cannot be reached and Busy when a lock
// another workstation holds could not be had.
class ServerConnection {
public:
    ServerConnection(const std::string& directory, std::string label, bool readOnly = false);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    const std::string& label() const { return label_; }
    void setLabel(std::string label) { label_ = std::move(label); }
    // See describeService.
    std::string where() const;

    // Runs one statement (its own transaction unless one is open) and gives
    // its result, in text form.
    ResultPtr run(const std::string& sql, const std::vector<Param>& params = {});
    // Runs `body` in one transaction: committed when it returns, rolled back
    // when it or the commit fails (and the failure raised again). Until it
    // ends, no other ServerConnection may use the shared connection.
    void inTransaction(const std::function<void()>& body);
    // Runs COPY ... FROM STDIN with the lines `produce` hands to its sink,
    // sent to the server in large pieces.
    using LineSink = std::function<void(const std::string&)>;
    void copyIn(const std::string& sql, const std::function<void(const LineSink&)>& produce);
    // Runs COPY ... TO STDOUT and hands `take` each line the server sends, with
    // its final '\n': a large result comes several times quicker so than as the
    // rows of a statement's result. Every line is read, whatever `take` raises.
    void copyOut(const std::string& sql, const std::function<void(std::string_view)>& take);

    // Sets a server setting (a trusted name and value, "lock_timeout", "100")
    // for this one's statements from the next on, whatever the others sharing
    // the connection set.
    void setSession(const std::string& name, const std::string& value);

    // Asks to be told of the notifications sent on the channel, also after
    // connecting again.
    void listen(const std::string& channel);
    // Hands each notification of this one's channels that has arrived
    // (reading nothing but what the server has already sent): whether this
    // one's own statement caused it, and its text.
    void takeNotifications(const std::function<void(bool own, const char* payload)>& take);
    // Connects again when the server has gone away meanwhile, as a statement
    // would; true when connected. Raises nothing.
    bool reconnectIfLost();
    // How many times the shared connection has been made again since it was
    // first made: notifications sent meanwhile were not heard.
    std::int64_t reconnections() const;

    [[noreturn]] void fail(const std::string& problem, StoreError::Cause cause = StoreError::Cause::Other) const;

private:
    class Shared;

    [[noreturn]] void failStatement(const PGresult* result) const;
    [[noreturn]] void failConnection() const;

    std::string label_;
    std::vector<std::pair<std::string, std::string>> session_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace store::detail
