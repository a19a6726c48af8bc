#include "store/server_connection.h"

#include "base/system_error.h"
#include "store/server.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store::detail {

namespace {

// What the program sets unless the service file says otherwise: a server that
// does not answer is given up in seconds, not minutes, so a result waiting to
// be stored stays pending instead of hanging the window.
const std::array<std::pair<const char*, const char*>, 7> kDefaults = {{
    {"connect_timeout", "10"},
    {"keepalives", "1"},
    {"keepalives_idle", "10"},
    {"keepalives_interval", "5"},
    {"keepalives_count", "3"},
    {"tcp_user_timeout", "15000"},
    {"application_name", "fpi"},
}};

// A service file holds a few lines; a larger one is no service file.
constexpr off_t kLargestServiceFile = 64 * 1024;

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string serviceFilePath(const std::string& directory)
{
    std::string path = directory;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + kServiceFileName;
}

std::string fileLabel(const std::string& path)
{
    return "Файл службы сервера «" + path + "»";
}

// The lines of the service file; a directory, a device or a file that cannot be read fails.
std::string readServiceFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw StoreError(fileLabel(path) + ": " + base::systemErrorText(errno));
    if (!S_ISREG(st.st_mode))
        throw StoreError(fileLabel(path) + ": это не обычный файл");
    if (st.st_size > kLargestServiceFile)
        throw StoreError(fileLabel(path) + ": файл слишком велик для файла службы (больше " +
                         std::to_string(kLargestServiceFile / 1024) + " КБ)");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof())
        throw StoreError(fileLabel(path) + ": файл не удаётся прочитать");
    return text.str();
}

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

std::string firstLine(const std::string& text)
{
    return trimmed(text.substr(0, text.find('\n')));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> serviceSettings(const std::string& directory)
{
    const std::string path = serviceFilePath(directory);
    std::istringstream lines(readServiceFile(path));
    std::vector<std::pair<std::string, std::string>> settings;
    std::string section;
    bool found = false;
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                throw StoreError(fileLabel(path) + ", строка " + std::to_string(number) +
                                 ": название службы должно быть в квадратных скобках");
            section = line.substr(1, line.size() - 2);
            found = found || section == "fpi";
            continue;
        }
        if (section != "fpi")
            continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            throw StoreError(fileLabel(path) + ", строка " + std::to_string(number) +
                             ": ожидается «параметр=значение»");
        const std::string key = trimmed(line.substr(0, equals));
        if (key == "password")
            throw StoreError(fileLabel(path) + ": в нём записан пароль. Пароль в каталоге данных не хранится: "
                             "уберите строку password и запишите пароль в файл ~/.pgpass пользователя "
                             "или настройте вход на сервере");
        if (key == "service")
            continue;
        settings.emplace_back(key, trimmed(line.substr(equals + 1)));
    }
    if (!found)
        throw StoreError(fileLabel(path) + ": в нём нет службы [fpi]");
    for (const auto& [key, value] : kDefaults)
        if (std::none_of(settings.begin(), settings.end(), [&key = key](const auto& s) { return s.first == key; }))
            settings.emplace_back(key, value);
    return settings;
}

std::string connectionFailureText(const std::string& libpqMessage)
{
    const std::string& m = libpqMessage;
    std::string reason;
    if (contains(m, "password authentication failed") || contains(m, "no password supplied") ||
        contains(m, "fe_sendauth"))
        reason = "сервер отказал во входе: неверное имя пользователя или пароль "
                 "(пароль берётся из файла ~/.pgpass пользователя)";
    else if (contains(m, "no pg_hba.conf entry") || contains(m, "authentication failed"))
        reason = "сервер не разрешает этому пользователю вход с этого компьютера";
    else if (contains(m, "role \"") && contains(m, "does not exist"))
        reason = "на сервере нет пользователя, указанного в службе fpi";
    else if (contains(m, "database \"") && contains(m, "does not exist"))
        reason = "на сервере нет базы данных, указанной в службе fpi";
    else if (contains(m, "could not translate host name"))
        reason = "имя сервера базы данных не найдено в сети";
    else if (contains(m, "timeout expired"))
        reason = "сервер базы данных не ответил вовремя";
    else if (contains(m, "SSL") || contains(m, "certificate"))
        reason = "не удалось установить защищённое соединение (TLS) с сервером базы данных";
    else if (contains(m, "too many clients") || contains(m, "remaining connection slots are reserved"))
        reason = "на сервере базы данных заняты все подключения (параметр max_connections сервера)";
    else if (contains(m, "the database system is shutting down") || contains(m, "the database system is starting up"))
        reason = "сервер базы данных запускается или останавливается";
    else if (contains(m, "terminating connection") || contains(m, "server closed the connection") ||
             contains(m, "no connection to the server") || contains(m, "connection to server was lost"))
        reason = "связь с сервером базы данных прервана";
    else if (contains(m, "Connection refused") || contains(m, "No such file or directory") ||
             contains(m, "could not connect") || contains(m, "Is the server running") ||
             contains(m, "No route to host") || contains(m, "Network is unreachable"))
        reason = "сервер базы данных не отвечает: он не запущен или недоступен по сети";
    else if (contains(m, "invalid connection option") || contains(m, "invalid") || contains(m, "missing"))
        reason = "в службе fpi неверный параметр подключения";
    else
        reason = "не удаётся подключиться к серверу базы данных";
    const std::string detail = firstLine(m);
    return detail.empty() ? reason : reason + " (" + detail + ")";
}

namespace {

std::string sqlState(const PGresult* result)
{
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? state : "";
}

// No result, or a connection lost or being closed by the server.
bool connectionLost(const std::string& code)
{
    return code.empty() || code.compare(0, 2, "08") == 0 || code.compare(0, 3, "57P") == 0;
}

// A lock not had in time, or given up to let another transaction on.
bool lockNotHad(const std::string& code)
{
    return code == "55P03" || code == "40001" || code == "40P01";
}

}  // namespace

std::string statementFailureText(const PGresult* result, const std::string& libpqMessage)
{
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const std::string code = sqlState(result);
    const std::string detail = primary ? primary : firstLine(libpqMessage);
    std::string reason;
    if (connectionLost(code))
        return connectionFailureText(libpqMessage);
    if (code == "42P01")
        reason = "на сервере нет этой таблицы; создайте таблицы командой fpi-data server-init";
    else if (code == "42703")
        reason = "в таблице на сервере нет нужного поля";
    else if (code == "42501")
        reason = "у пользователя нет прав на эту таблицу на сервере";
    else if (code == "23505")
        reason = "такой номер строки уже есть в таблице";
    else if (code.compare(0, 2, "23") == 0)
        reason = "значение не допускается таблицей на сервере";
    else if (code == "22001")
        reason = "текст длиннее поля";
    else if (code == "22003")
        reason = "число не помещается в поле";
    else if (code.compare(0, 2, "22") == 0)
        reason = "значение не подходит полю";
    else if (lockNotHad(code))
        reason = "строку сейчас меняет другое рабочее место; повторите попытку";
    else if (code == "53100")
        reason = "на сервере нет места на диске";
    else if (code.compare(0, 2, "53") == 0)
        reason = "серверу не хватает ресурсов";
    else if (code == "25006")
        reason = "сервер сейчас принимает только чтение";
    else
        reason = "сервер базы данных отказал";
    return detail.empty() ? reason : reason + " (" + detail + ")";
}

StoreError::Cause statementFailureCause(const PGresult* result)
{
    const std::string code = sqlState(result);
    if (connectionLost(code))
        return StoreError::Cause::Unreachable;
    return lockNotHad(code) ? StoreError::Cause::Busy : StoreError::Cause::Other;
}

Param paramOf(const Value& value)
{
    if (const auto* n = std::get_if<std::int64_t>(&value))
        return std::to_string(*n);
    if (const auto* r = std::get_if<double>(&value)) {
        std::array<char, 64> buffer{};
        const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *r).ptr;
        return std::string(buffer.data(), end);
    }
    if (const auto* s = std::get_if<std::string>(&value))
        return s->empty() ? Param() : Param(*s);
    if (const auto* d = std::get_if<Date>(&value))
        return d->iso();
    return std::nullopt;
}

std::string describeService(const std::vector<std::pair<std::string, std::string>>& settings)
{
    std::string host = "localhost";
    std::string port;
    std::string database;
    for (const auto& [key, value] : settings) {
        if (key == "host" || key == "hostaddr")
            host = value;
        else if (key == "port")
            port = value;
        else if (key == "dbname")
            database = value;
    }
    return "сервер «" + host + (port.empty() ? "" : ":" + port) + "»" +
           (database.empty() ? "" : ", база «" + database + "»");
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Settings = std::vector<std::pair<std::string, std::string>>;
using Connection = std::unique_ptr<PGconn, void (*)(PGconn*)>;

// How long a use of the connection may wait for a new one: about a frame
// while no server has answered; once one has, long enough for a login, which
// takes milliseconds unless the server is overloaded.
constexpr Clock::duration kWaitForServer = std::chrono::milliseconds(20);
constexpr Clock::duration kWaitForLogin = std::chrono::seconds(1);
// The pauses after failed tries double from the first to the longest.
constexpr Clock::duration kFirstPause = std::chrono::milliseconds(250);
constexpr Clock::duration kLongestPause = std::chrono::seconds(5);

bool connected(const PGconn* conn)
{
    return conn && PQstatus(conn) == CONNECTION_OK;
}

// True once a try's socket is connected: a server has answered.
bool reachedServer(const PGconn* attempt)
{
    const ConnStatusType status = PQstatus(attempt);
    return status != CONNECTION_STARTED && status != CONNECTION_NEEDED && status != CONNECTION_BAD;
}

// Waits, up to `wait`, until the socket can be read or written as libpq asks; true when it can.
bool socketReady(const PGconn* attempt, PostgresPollingStatusType wanted, Clock::duration wait)
{
    pollfd socket{PQsocket(attempt), static_cast<short>(wanted == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(std::max(wait, Clock::duration::zero()));
    return ::poll(&socket, 1, static_cast<int>(milliseconds.count())) > 0;
}

// When a try started at `start` is given up: after the service's
// connect_timeout as libpq reads it (at least 2 seconds; never when 0).
Clock::time_point tryDeadline(const Settings& settings, Clock::time_point start)
{
    int seconds = 0;
    for (const auto& [key, value] : settings)
        if (key == "connect_timeout")
            std::from_chars(value.data(), value.data() + value.size(), seconds);
    return seconds <= 0 ? Clock::time_point::max() : start + std::chrono::seconds(std::max(seconds, 2));
}

// The settings as libpq takes them: keywords and values, each list ending in
// null, pointing into `settings`.
std::pair<std::vector<const char*>, std::vector<const char*>> keywordsAndValues(const Settings& settings)
{
    std::pair<std::vector<const char*>, std::vector<const char*>> lists;
    for (const auto& [key, value] : settings) {
        lists.first.push_back(key.c_str());
        lists.second.push_back(value.c_str());
    }
    lists.first.push_back(nullptr);
    lists.second.push_back(nullptr);
    return lists;
}

// The directory as one key however it is written: absolute, without "." or
// "..", without a final '/'.
std::string directoryKey(const std::string& directory)
{
    std::error_code error;
    fs::path path = fs::absolute(directory, error);
    path = (error ? fs::path(directory) : path).lexically_normal();
    return (path.has_filename() ? path : path.parent_path()).string();
}

const std::string* valueIn(const Settings& settings, const std::string& name)
{
    const auto found = std::find_if(settings.begin(), settings.end(), [&](const auto& s) { return s.first == name; });
    return found == settings.end() ? nullptr : &found->second;
}

}  // namespace

// Whether the directory's server takes a connection within `wait`: made and
// closed again without waiting longer, so a server out of reach costs the
// caller no more than that.
bool serverAnswers(const std::string& directory, std::chrono::milliseconds wait)
{
    const Settings settings = serviceSettings(directory);
    const auto [keys, values] = keywordsAndValues(settings);
    const std::unique_ptr<PGconn, void (*)(PGconn*)> probe(PQconnectStartParams(keys.data(), values.data(), 0),
                                                           PQfinish);
    if (!probe || PQstatus(probe.get()) == CONNECTION_BAD)
        return false;
    const Clock::time_point until = Clock::now() + wait;
    PostgresPollingStatusType wanted = PGRES_POLLING_WRITING;
    while (wanted != PGRES_POLLING_OK) {
        if (wanted == PGRES_POLLING_FAILED || !socketReady(probe.get(), wanted, until - Clock::now()))
            return false;
        wanted = PQconnectPoll(probe.get());
    }
    return true;
}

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
        if (const auto shared = kept.lock(); shared && shared->process_ == ::getpid())
            return shared;
        const auto shared = std::make_shared<Shared>(serviceSettings(directory), readOnly, by);
        kept = shared;
        return shared;
    }

    Shared(Settings settings, bool readOnly, const ServerConnection& by)
        : settings_(std::move(settings)), readOnly_(readOnly), process_(::getpid())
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
            pollfd waiting{PQsocket(conn_.get()), POLLIN, 0};
            if (::poll(&waiting, 1, 0) <= 0 || !PQconsumeInput(conn_.get()))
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
    pid_t process_;   // the process that made it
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
