// The service file read into the settings of a connection, and the server's
// answers put into the operator's words.
#include "store/server/server_connection.h"

#include "base/platform/files.h"
#include "base/system_error.h"
#include "store/server/server.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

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
constexpr std::uint64_t kLargestServiceFile = 64 * 1024;

std::string trimmed(const std::string& text)
{
    // Counts spaces, tabs and carriage returns as blanks, so a line saved with CRLF endings trims
    // like any other. For "  a b \r" the first non-blank is at 2 and the last at 4, giving
    // substr(2, 3) = "a b".
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string serviceFilePath(const std::string& directory)
{
    std::string path = directory;
    // Adds a slash only where one is missing, so "/data" and "/data/" both lead to the same file.
    // An empty directory leaves the bare file name, which resolves against the working directory.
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
    platform::FileStatus st;
    // statusOf returns a nonzero error number when the path cannot be examined, and its system
    // text becomes the message.
    if (const int error = platform::statusOf(path, st))
        throw StoreError(fileLabel(path) + ": " + base::systemErrorText(error));
    if (st.kind != platform::FileKind::Regular)
        throw StoreError(fileLabel(path) + ": это не обычный файл");
    // The size is checked before anything is read, so a large file never gets loaded into memory.
    if (st.size > kLargestServiceFile)
        throw StoreError(fileLabel(path) + ": файл слишком велик для файла службы (больше " +
                         std::to_string(kLargestServiceFile / 1024) + " КБ)");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The read fails only when the stream is bad for some reason other than having reached the
    // file's end.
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
    // The line number is counted before blank and comment lines are skipped, so messages cite the
    // file's own line numbers.
    for (std::string line; std::getline(lines, line);) {
        ++number;
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[') {
            // A lone "[" fails here because its last character is not ']'. "[]" names an empty
            // section, which is not fpi.
            if (line.back() != ']')
                throw StoreError(fileLabel(path) + ", строка " + std::to_string(number) +
                                 ": название службы должно быть в квадратных скобках");
            section = line.substr(1, line.size() - 2);
            // found stays true once any [fpi] header is seen. Keys from repeated [fpi] sections
            // all accumulate in file order, duplicates included.
            found = found || section == "fpi";
            continue;
        }
        // Lines of other services are skipped unchecked, so a password or a malformed line
        // elsewhere raises nothing.
        if (section != "fpi")
            continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            throw StoreError(fileLabel(path) + ", строка " + std::to_string(number) +
                             ": ожидается «параметр=значение»");
        const std::string key = trimmed(line.substr(0, equals));
        // Only the key is compared, so "password =" with an empty value fails too.
        if (key == "password")
            throw StoreError(fileLabel(path) + ": в нём записан пароль. Пароль в каталоге данных не хранится: "
                             "уберите строку password и запишите пароль в файл ~/.pgpass пользователя "
                             "или настройте вход на сервере");
        // A service key is dropped, so the returned settings never name a service of their own.
        if (key == "service")
            continue;
        settings.emplace_back(key, trimmed(line.substr(equals + 1)));
    }
    if (!found)
        throw StoreError(fileLabel(path) + ": в нём нет службы [fpi]");
    // A default is added only when its key is absent. A file giving connect_timeout=3 keeps 3 and
    // gains the other six defaults after its own settings.
    for (const auto& [key, value] : kDefaults)
        if (std::none_of(settings.begin(), settings.end(), [&key = key](const auto& s) { return s.first == key; }))
            settings.emplace_back(key, value);
    return settings;
}

std::string connectionFailureText(const std::string& libpqMessage)
{
    const std::string& m = libpqMessage;
    std::string reason;
    // The order of the tests matters: "password authentication failed" also contains
    // "authentication failed", so it must be tested first to read as a wrong password rather than
    // a refused host.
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
    // Only the first line of a multi-line libpq message is appended, trimmed. When that line is
    // empty, the reason stands alone.
    const std::string detail = firstLine(m);
    return detail.empty() ? reason : reason + " (" + detail + ")";
}

namespace {

std::string sqlState(const PGresult* result)
{
    // A null result, or a result without a code, yields "", which connectionLost treats as a lost
    // connection.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? state : "";
}

// No result, or a connection lost or being closed by the server.
bool connectionLost(const std::string& code)
{
    // Matches whole classes by prefix: any code starting "08" or "57P" counts, as does the empty
    // code.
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
    // The server's primary message is preferred; libpq's first line is used only when the result
    // carries none.
    const std::string detail = primary ? primary : firstLine(libpqMessage);
    std::string reason;
    // Lost connections share the connection wording, so a dropped server reads the same whether it
    // fails at login or mid-statement.
    if (connectionLost(code))
        return connectionFailureText(libpqMessage);
    // Exact codes are tested before their class prefixes ("23505" before "23", "22001"/"22003"
    // before "22"). Reordering them would hide the specific texts.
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
    // Uses the same classifiers as statementFailureText, so the cause always matches the wording:
    // lost connections become Unreachable and lock codes become Busy.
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
        // to_chars without a format gives the shortest text that reads back to the same double,
        // e.g. 0.1 gives "0.1". 64 bytes is more than any such text needs.
        const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *r).ptr;
        return std::string(buffer.data(), end);
    }
    if (const auto* s = std::get_if<std::string>(&value))
        return s->empty() ? Param() : Param(*s);
    if (const auto* d = std::get_if<Date>(&value))
        return d->iso();
    // Any other alternative of Value becomes NULL.
    return std::nullopt;
}

std::string describeService(const std::vector<std::pair<std::string, std::string>>& settings)
{
    // "localhost" stands when neither host nor hostaddr is set; when both are set, whichever comes
    // later wins. For host=db1, port=5432, dbname=x the result is «db1:5432», база «x»; with no
    // port or dbname, those parts are left out.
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

}  // namespace store::detail
