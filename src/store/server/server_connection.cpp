#include "store/server/server_connection.h"

#include "store/server/server_attempt.h"

#include "base/platform/system.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <map>

namespace store::detail {
namespace {

namespace fs = std::filesystem;
using Connection = std::unique_ptr<PGconn, void (*)(PGconn*)>;

// How long a use of the connection may wait for a new one: about a frame
// while no server has answered; once one has, long enough for a login, which
// takes milliseconds unless the server is overloaded.
constexpr Clock::duration kWaitForServer = std::chrono::milliseconds(20);
constexpr Clock::duration kWaitForLogin = std::chrono::seconds(1);
// The pauses after failed tries double from the first to the longest.
constexpr Clock::duration kFirstPause = std::chrono::milliseconds(250);
constexpr Clock::duration kLongestPause = std::chrono::seconds(5);

// The directory as one key however it is written: absolute, without "." or
// "..", without a final '/'.
std::string directoryKey(const std::string& directory)
{
    std::error_code error;
    fs::path path = fs::absolute(fs::u8path(directory), error);
    path = (error ? fs::u8path(directory) : path).lexically_normal();
    return (path.has_filename() ? path : path.parent_path()).u8string();
}

const std::string* valueIn(const Settings& settings, const std::string& name)
{
    const auto found = std::find_if(settings.begin(), settings.end(), [&](const auto& s) { return s.first == name; });
    return found == settings.end() ? nullptr : &found->second;
}

}  // namespace

// The connection every ServerConnection of a directory (and read-only
// setting) in this process shares: the statements' session settings, the
// notifications waiting for each listener, and the making of a new
// connection after the server has gone away.
class ServerConnection::Shared {
public:
    // The process's connection for the directory and setting; made, waiting
    // as long as it takes, when there is none. Fails with `by`'s label.
    static std::shared_ptr<Shared> of(const std::string& directory, bool readOnly, const ServerConnection& by)
    {
        // Held weakly: the connection closes with the last one using it.
        static std::map<std::pair<std::string, bool>, std::weak_ptr<Shared>> made;
        std::weak_ptr<Shared>& kept = made[{directoryKey(directory), readOnly}];
        // A child process (fork) does not use its parent's connection: it makes its own.
        if (const auto shared = kept.lock(); shared && shared->process_ == platform::processId())
            return shared;
        const auto shared = std::make_shared<Shared>(serviceSettings(directory), readOnly, by);
        kept = shared;
        return shared;
    }

    Shared(Settings settings, bool readOnly, const ServerConnection& by)
        : settings_(std::move(settings)), readOnly_(readOnly), process_(platform::processId())
    {
        const auto [keys, values] = keywordsAndValues(settings_);
        conn_.reset(PQconnectdbParams(keys.data(), values.data(), 0));
        if (!conn_)
            by.fail("не хватает памяти для подключения к серверу базы данных");
        if (!connected(conn_.get()))
            by.fail(connectionFailureText(PQerrorMessage(conn_.get())), StoreError::Cause::Unreachable);
        if (const auto failure = setUp())
            by.fail(*failure, StoreError::Cause::Unreachable);
    }

    const Settings& settings() const { return settings_; }
    std::int64_t reconnections() const { return reconnections_; }
    PGconn* conn() const { return conn_.get(); }

    // The connection for a statement of `by`, connected (again, if need be)
    // and with `by`'s session settings; fails when it cannot be had at once.
    PGconn* ready(const ServerConnection& by)
    {
        if (holder_ && holder_ != &by)
            by.fail("соединение с сервером занято изменением другой таблицы");
        if (!reconnect())
            by.fail(holder_ ? connectionFailureText(PQerrorMessage(conn_.get())) : unreachableText(),
                    StoreError::Cause::Unreachable);
        apply(by);
        return conn_.get();
    }

    // Notices a server that has gone away meanwhile and goes on making a new
    // connection (see advanceTry); true when connected. Under a transaction
    // or copy the connection is never replaced.
    bool reconnect()
    {
        readWhatArrived();
        if (!connected(conn_.get()) && !holder_)
            advanceTry();
        return connected(conn_.get());
    }

    // Keeps every other ServerConnection off the connection while `by`'s
    // transaction or copy is under way.
    class Hold {
    public:
        Hold(Shared& shared, const ServerConnection& by) : shared_(shared), before_(std::exchange(shared.holder_, &by)) {}
        ~Hold() { shared_.holder_ = before_; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Shared& shared_;
        const ServerConnection* before_;
    };

    void addListener(const ServerConnection& by, const std::string& channel)
    {
        listeners_.push_back({&by, channel, {}});
    }

    void forget(const ServerConnection& by)
    {
        listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) { return l.by == &by; }),
                         listeners_.end());
    }

    // Files the notifications that have arrived with the listeners of their
    // channels; one that `runner`'s own statement caused is own to `runner` only.
    void collect(const ServerConnection* runner)
    {
        const int self = PQbackendPID(conn_.get());
        while (PGnotify* n = conn_ ? PQnotifies(conn_.get()) : nullptr) {
            const std::unique_ptr<PGnotify, void (*)(void*)> held(n, PQfreemem);
            for (Listener& l : listeners_)
                if (l.channel == n->relname)
                    l.waiting.push_back({n->be_pid == self && l.by == runner, n->extra ? n->extra : ""});
        }
    }

    void hand(const ServerConnection& by, const std::function<void(bool own, const char* payload)>& take)
    {
        readWhatArrived();
        for (Listener& l : listeners_) {
            if (l.by != &by)
                continue;
            const std::vector<Notice> waiting = std::exchange(l.waiting, {});
            for (const Notice& n : waiting)
                take(n.own, n.payload.c_str());
        }
    }

private:
    struct Notice {
        bool own;
        std::string payload;
    };
    struct Listener {
        const ServerConnection* by;
        std::string channel;
        std::vector<Notice> waiting;
    };

    // Reads, without waiting, what the server has sent since the last statement.
    void readWhatArrived()
    {
        // A server that goes away sends its farewell and then closes the
        // connection: libpq notices the end only on a read after the farewell's.
        for (int reads = 0; reads < 16 && connected(conn_.get()); ++reads) {
            if (!platform::socketReady(PQsocket(conn_.get()), false, std::chrono::milliseconds(0)) ||
                !PQconsumeInput(conn_.get()))
                break;
        }
        collect(nullptr);
    }

    // Sets what every statement relies on and listens on every channel; the
    // failure's text when that could not be done.
    std::optional<std::string> setUp()
    {
        // A post returns only once the server has made it durable, whatever the server's default.
        std::string sql = "SET synchronous_commit TO on; SET client_encoding TO 'UTF8'; SET DateStyle TO ISO";
        if (readOnly_)
            sql += "; SET default_transaction_read_only TO on";
        for (const Listener& l : listeners_)
            sql += "; LISTEN \"" + l.channel + "\"";
        const ResultPtr result(PQexec(conn_.get(), sql.c_str()), PQclear);
        if (PQresultStatus(result.get()) == PGRES_COMMAND_OK)
            return std::nullopt;
        return statementFailureText(result.get(), PQerrorMessage(conn_.get()));
    }

    // Gives the connection `by`'s session settings, and the server's own for
    // those another set and `by` does not.
    void apply(const ServerConnection& by)
    {
        std::string sql;
        for (const auto& [name, value] : applied_)
            if (!valueIn(by.session_, name))
                sql += "RESET " + name + ";";
        for (const auto& [name, value] : by.session_)
            if (const std::string* now = valueIn(applied_, name); !now || *now != value)
                sql += "SET " + name + " TO " + value + ";";
        if (sql.empty())
            return;
        const ResultPtr result(PQexec(conn_.get(), sql.c_str()), PQclear);
        collect(&by);
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
            by.failStatement(result.get());
        applied_ = by.session_;
    }

    // Starts a new connection unless the pause after a failed try is still
    // running, and takes it forward as far as it goes within the wait allowed.
    void advanceTry()
    {
        const Clock::time_point asked = Clock::now();
        if (!attempt_ && !startTry())
            return;
        for (;;) {
            if (wanted_ == PGRES_POLLING_OK)
                return adopt();
            if (wanted_ == PGRES_POLLING_FAILED)
                return giveUp(PQerrorMessage(attempt_.get()));
            if (Clock::now() >= deadline_)
                return giveUp("timeout expired");
            const Clock::time_point until = asked + (reached_ ? kWaitForLogin : kWaitForServer);
            if (!socketReady(attempt_.get(), wanted_, until - Clock::now()))
                return;
            wanted_ = PQconnectPoll(attempt_.get());
            reached_ = reached_ || reachedServer(attempt_.get());
        }
    }

    bool startTry()
    {
        const Clock::time_point now = Clock::now();
        if (now < nextTry_)
            return false;
        const auto [keys, values] = keywordsAndValues(settings_);
        attempt_.reset(PQconnectStartParams(keys.data(), values.data(), 0));
        started_ = now;
        deadline_ = tryDeadline(settings_, now);
        const bool begun = attempt_ && PQstatus(attempt_.get()) != CONNECTION_BAD;
        wanted_ = begun ? PGRES_POLLING_WRITING : PGRES_POLLING_FAILED;
        reached_ = begun && reachedServer(attempt_.get());
        return true;
    }

    void giveUp(const std::string& libpqMessage)
    {
        attempt_.reset();
        // A try nobody answered, failing at once, cost nobody anything: the next use tries again.
        failed(connectionFailureText(libpqMessage), reached_ || Clock::now() - started_ >= kWaitForServer);
    }

    void failed(std::string why, bool pause)
    {
        failure_ = std::move(why);
        if (!pause)
            return;
        nextTry_ = Clock::now() + pause_;
        pause_ = std::min(pause_ * 2, kLongestPause);
    }

    void adopt()
    {
        collect(nullptr);   // what the lost connection had received still reaches its listeners
        conn_ = std::move(attempt_);
        applied_.clear();
        if (const auto failure = setUp()) {
            conn_.reset();
            return failed(*failure, true);
        }
        ++reconnections_;
        pause_ = kFirstPause;
    }

    std::string unreachableText() const
    {
        return attempt_ ? "связь с сервером базы данных прервана, новое подключение ещё не установлено" : failure_;
    }

    Settings settings_;
    bool readOnly_;
    std::int64_t process_;   // the process that made it
    Connection conn_{nullptr, PQfinish};
    std::int64_t reconnections_ = 0;
    Settings applied_;   // the session settings the connection has now
    std::vector<Listener> listeners_;
    const ServerConnection* holder_ = nullptr;   // whose transaction or copy is under way

    // The new connection being made after the last was lost.
    Connection attempt_{nullptr, PQfinish};
    PostgresPollingStatusType wanted_ = PGRES_POLLING_WRITING;   // what the try waits for
    bool reached_ = false;   // the try has reached a server
    Clock::time_point started_;
    Clock::time_point deadline_;
    Clock::time_point nextTry_;   // no new try before this, after a failed one
    Clock::duration pause_ = kFirstPause;   // the pause after the next failed try
    std::string failure_;   // why the last try failed
};

ServerConnection::ServerConnection(const std::string& directory, std::string label, bool readOnly)
    : label_(std::move(label)), shared_(Shared::of(directory, readOnly, *this))
{
}

ServerConnection::~ServerConnection()
{
    shared_->forget(*this);
}

std::string ServerConnection::where() const
{
    return describeService(shared_->settings());
}

std::int64_t ServerConnection::reconnections() const
{
    return shared_->reconnections();
}

void ServerConnection::fail(const std::string& problem, StoreError::Cause cause) const
{
    throw StoreError(label_ + ": " + problem, cause);
}

void ServerConnection::failStatement(const PGresult* result) const
{
    fail(statementFailureText(result, PQerrorMessage(shared_->conn())), statementFailureCause(result));
}

void ServerConnection::failConnection() const
{
    fail(connectionFailureText(PQerrorMessage(shared_->conn())), StoreError::Cause::Unreachable);
}

ResultPtr ServerConnection::run(const std::string& sql, const std::vector<Param>& params)
{
    PGconn* conn = shared_->ready(*this);
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const Param& p : params)
        values.push_back(p ? p->c_str() : nullptr);
    ResultPtr result(params.empty() ? PQexec(conn, sql.c_str())
                                    : PQexecParams(conn, sql.c_str(), static_cast<int>(params.size()), nullptr,
                                                   values.data(), nullptr, nullptr, 0),
                     PQclear);
    shared_->collect(this);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_COPY_IN && status != PGRES_COPY_OUT)
        failStatement(result.get());
    return result;
}

void ServerConnection::inTransaction(const std::function<void()>& body)
{
    run("BEGIN");
    const Shared::Hold hold(*shared_, *this);
    try {
        body();
        run("COMMIT");
    } catch (...) {
        PGconn* conn = shared_->conn();
        if (connected(conn) && PQtransactionStatus(conn) != PQTRANS_IDLE)
            PQclear(PQexec(conn, "ROLLBACK"));
        throw;
    }
}

void ServerConnection::copyIn(const std::string& sql, const std::function<void(const LineSink&)>& produce)
{
    run(sql);
    const Shared::Hold hold(*shared_, *this);
    PGconn* conn = shared_->conn();
    std::string data;
    const auto send = [&] {
        if (!data.empty() && PQputCopyData(conn, data.data(), static_cast<int>(data.size())) != 1)
            failConnection();
        data.clear();
    };
    try {
        produce([&](const std::string& line) {
            data += line;
            if (data.size() >= (1u << 16))
                send();
        });
        send();
    } catch (...) {
        PQputCopyEnd(conn, "cancelled");
        while (PGresult* r = PQgetResult(conn))
            PQclear(r);
        throw;
    }
    if (PQputCopyEnd(conn, nullptr) != 1)
        failConnection();
    for (PGresult* r; (r = PQgetResult(conn)) != nullptr;) {
        ResultPtr result(r, PQclear);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            failStatement(r);
    }
}

void ServerConnection::copyOut(const std::string& sql, const std::function<void(std::string_view)>& take)
{
    run(sql);
    const Shared::Hold hold(*shared_, *this);
    PGconn* conn = shared_->conn();
    std::exception_ptr raised;
    char* line = nullptr;
    int length = 0;
    while ((length = PQgetCopyData(conn, &line, 0)) > 0) {
        const std::unique_ptr<char, void (*)(void*)> held(line, PQfreemem);
        if (!raised) {
            try {
                take(std::string_view(line, static_cast<size_t>(length)));
            } catch (...) {
                raised = std::current_exception();   // the rest is still read, so the connection stays usable
            }
        }
    }
    std::string failure = length == -2 ? connectionFailureText(PQerrorMessage(conn)) : "";
    StoreError::Cause cause = StoreError::Cause::Unreachable;
    for (PGresult* r; (r = PQgetResult(conn)) != nullptr;) {
        ResultPtr result(r, PQclear);
        if (PQresultStatus(r) != PGRES_COMMAND_OK && failure.empty()) {
            failure = statementFailureText(r, PQerrorMessage(conn));
            cause = statementFailureCause(r);
        }
    }
    if (raised)
        std::rethrow_exception(raised);
    if (!failure.empty())
        fail(failure, cause);
}

void ServerConnection::setSession(const std::string& name, const std::string& value)
{
    const auto kept = std::find_if(session_.begin(), session_.end(), [&](const auto& s) { return s.first == name; });
    if (kept != session_.end())
        kept->second = value;
    else
        session_.emplace_back(name, value);
}

void ServerConnection::listen(const std::string& channel)
{
    shared_->addListener(*this, channel);
    run("LISTEN \"" + channel + "\"");
}

void ServerConnection::takeNotifications(const std::function<void(bool own, const char* payload)>& take)
{
    shared_->hand(*this, take);
}

bool ServerConnection::reconnectIfLost()
{
    return shared_->reconnect();
}

}  // namespace store::detail
