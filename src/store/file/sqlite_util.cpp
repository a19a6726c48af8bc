/*
 * Turns SQLite failure codes into Russian StoreError messages that name the table file or, when it
 * is the cause, its directory, and wraps the C API in small helpers that all report failure
 * through raiseSqlite. Connection owns an sqlite3 handle and Statement a prepared statement, each
 * released in its destructor. stepStatement and bindValue are free functions so that other holders
 * of statements share the same stepping and binding. inWriteTransaction brackets a body between
 * BEGIN IMMEDIATE and COMMIT and rolls back on any exception.
 */
#include "store/file/sqlite_util.h"

#include "base/platform/files.h"
#include "base/system_error.h"
#include "store/file/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace store::detail {
namespace {

namespace fs = std::filesystem;

// The operating system's reason for the connection's last failure, as ": причина".
// SQLite does not record it for a failure while committing; the error number
// the failed call left (`lastErrno`) is the reason then.
std::string systemReason(sqlite3* db, int lastErrno)
{
    // Uses the system error SQLite recorded on the connection. When db is null or SQLite recorded
    // 0, it falls back to the errno the caller captured. An error of 0 gives an empty suffix.
    const int error = db && sqlite3_system_errno(db) ? sqlite3_system_errno(db) : lastErrno;
    return error ? ": " + base::systemErrorText(error) : std::string();
}

// Picks read or write wording from the extended I/O code. Every other extended code, such as
// SQLITE_IOERR_LOCK, gets the neutral wording.
std::string ioText(int code)
{
    switch (code) {
    case SQLITE_IOERR_READ:
    case SQLITE_IOERR_SHORT_READ:
        return "ошибка чтения файла";
    case SQLITE_IOERR_WRITE:
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_DIR_FSYNC:
    case SQLITE_IOERR_TRUNCATE:
    case SQLITE_IOERR_SHMSIZE:
        return "ошибка записи файла";
    default:
        return "ошибка чтения или записи файла";
    }
}

// SQLite names the fields after "failed: " ("Result.F"); the rest of its text is English and not shown.
std::string constraintText(sqlite3* db, int code)
{
    std::string which;
    const std::string message = db ? sqlite3_errmsg(db) : "";
    // A check constraint's text after "failed: " is not a field list, so no field is added for it.
    // at + 8 skips the eight characters of "failed: ", so "UNIQUE constraint failed: Result.F"
    // gives " (Result.F)".
    if (const auto at = message.find("failed: "); at != std::string::npos && code != SQLITE_CONSTRAINT_CHECK)
        which = " (" + message.substr(at + 8) + ")";
    switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID:
        return "такое значение уже есть в таблице, а поле" + which + " не допускает повторов";
    case SQLITE_CONSTRAINT_NOTNULL:
        return "поле" + which + " не может быть пустым";
    default:
        return "значение нарушает ограничение таблицы" + which;
    }
}

std::string problemText(sqlite3* db, int code, int lastErrno)
{
    // The low byte is the primary code, so every extended code of a family lands in one case. For
    // example, SQLITE_IOERR_WRITE reaches the SQLITE_IOERR case, and the full code is still passed
    // on for the finer wording.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "таблица занята другой копией программы; повторите действие позже";
    case SQLITE_READONLY:
        if (code == SQLITE_READONLY_DBMOVED)
            return "файл переместили или удалили, пока таблица была открыта";
        // These three codes mean the shared-memory file could not be set up, recovered or locked.
        // The problem lies in that file, not in the table file itself.
        if (code == SQLITE_READONLY_CANTINIT || code == SQLITE_READONLY_RECOVERY || code == SQLITE_READONLY_CANTLOCK)
            return "служебный файл таблицы (-shm) доступен только для чтения, записать в таблицу нельзя";
        return "файл доступен только для чтения, записать в него нельзя";
    case SQLITE_NOTADB:
        return "файл не является таблицей (это не база данных SQLite)";
    case SQLITE_CORRUPT:
        return "файл таблицы повреждён";
    case SQLITE_FULL:
        return "на диске нет места";
    case SQLITE_CANTOPEN:
        return "файл не удаётся открыть" + systemReason(db, lastErrno);
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return "нет прав доступа к файлу";
    case SQLITE_IOERR:
        return ioText(code) + systemReason(db, lastErrno);
    case SQLITE_CONSTRAINT:
        return constraintText(db, code);
    case SQLITE_NOMEM:
        return "не хватает памяти";
    case SQLITE_TOOBIG:
        return "значение слишком велико для таблицы";
    case SQLITE_NOLFS:
        return "файл слишком велик для этой системы";
    case SQLITE_PROTOCOL:
        return "сбой блокировки файла; повторите действие";
    case SQLITE_ERROR:
    case SQLITE_SCHEMA:
        return "таблица в файле устроена не так, как ожидает программа (возможно, её изменили другой программой)";
    default:
        return "внутренняя ошибка SQLite (код " + std::to_string(code) + ")";
    }
}

}  // namespace

std::string tableLabel(const std::string& path)
{
    return "Таблица «" + path + "»";
}

namespace {

std::string directoryOf(const std::string& path)
{
    // A bare file name has an empty parent path, so "Result.db" maps to "." (the current
    // directory).
    const std::string directory = fs::u8path(path).parent_path().u8string();
    return directory.empty() ? "." : directory;
}

}  // namespace

std::string directoryLabel(const std::string& path)
{
    return "Каталог «" + directoryOf(path) + "»";
}

std::string directoryProblem(const std::string& path, bool forWriting)
{
    const std::string directory = directoryOf(path);
    platform::FileStatus info;
    // statusOf returns 0 or an errno. A missing directory gets its own wording; every other error
    // gets the system text.
    if (const int error = platform::statusOf(directory, info))
        return error == ENOENT ? "такого каталога нет" : base::systemErrorText(error);
    if (info.kind != platform::FileKind::Directory)
        return "это не каталог, а файл";
    if (!forWriting)
        return {};
    // Creating journal files needs both the right to write to the directory and the right to enter
    // it.
    if (const int error = platform::accessTo(directory, platform::kMayWrite | platform::kMayEnter))
        return error == EACCES ? "нет права записи в каталог" : base::systemErrorText(error);
    return {};
}

void raiseSqlite(sqlite3* db, int code, const std::string& path)
{
    // errno is captured first, before accessTo or directoryProblem can overwrite it.
    const int lastErrno = errno;
    // The journal beside a readable file cannot be made: the directory is what needs seeing to.
    if (code == SQLITE_READONLY_DIRECTORY ||
        ((code & 0xff) == SQLITE_CANTOPEN && platform::accessTo(path, platform::kMayRead) == 0)) {
        // When the directory shows no problem, the failure falls through to the general message
        // about the file.
        const std::string problem = directoryProblem(path, true);
        if (!problem.empty())
            throw StoreError(directoryLabel(path) + ": " + problem + "; файлы журнала таблицы «" +
                             fs::u8path(path).filename().u8string() + "» создать в нём нельзя");
    }
    // Busy and locked codes get Cause::Busy; every other code gets Cause::Other.
    const bool busy = (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
    throw StoreError(tableLabel(path) + ": " + problemText(db, code, lastErrno),
                     busy ? StoreError::Cause::Busy : StoreError::Cause::Other);
}

int createOwnerOnlyFile(const std::string& path)
{
    return platform::createNewFile(path);
}

std::string quoted(const std::string& identifier)
{
    std::string out = "\"";
    for (char c : identifier) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

std::string fileStem(const std::string& path)
{
    return fs::u8path(path).stem().u8string();
}

void execute(sqlite3* db, const char* sql, const std::string& path)
{
    // No callback or error buffer is passed; the message comes from the connection in raiseSqlite.
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raiseSqlite(db, rc, path);
}

void inWriteTransaction(sqlite3* db, const std::string& path, const std::function<void()>& body)
{
    // IMMEDIATE takes the write lock at once, so a busy file fails here rather than at the first
    // write inside body.
    execute(db, "BEGIN IMMEDIATE", path);
    try {
        body();
        execute(db, "COMMIT", path);
    } catch (...) {
        // The rollback's own result is ignored, so the exception that is thrown again is the
        // original one.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

Connection::Connection(const std::string& path, int flags, int busyTimeoutMs) : path_(path)
{
    // sqlite3_open_v2 can set db_ even when it fails. raiseSqlite reads that handle's error before
    // the catch closes it.
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        try {
            raiseSqlite(db_, rc, path);
        } catch (...) {
            sqlite3_close(db_);
            throw;
        }
    }
    // Extended codes let problemText tell apart, for example, SQLITE_READONLY_DBMOVED from plain
    // SQLITE_READONLY.
    sqlite3_extended_result_codes(db_, 1);
    if (busyTimeoutMs > 0)
        sqlite3_busy_timeout(db_, busyTimeoutMs);
}

void Connection::close()
{
    const int rc = sqlite3_close(db_);
    if (rc != SQLITE_OK)
        raiseSqlite(db_, rc, path_);
    // db_ is cleared only after a successful close. The destructor's sqlite3_close on null does
    // nothing.
    db_ = nullptr;
}

Statement::Statement(sqlite3* db, const std::string& sql, const std::string& path) : db_(db), path_(path)
{
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        raiseSqlite(db, rc, path);
}

Statement::~Statement()
{
    // Finalising a null statement does nothing, which covers a prepare that failed.
    sqlite3_finalize(stmt_);
}

bool Statement::step()
{
    return stepStatement(db_, stmt_, path_);
}

bool stepStatement(sqlite3* db, sqlite3_stmt* stmt, const std::string& path)
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // raiseSqlite never returns, so no value follows it.
    raiseSqlite(db, rc, path);
}

void Statement::bind(int index, const Value& value)
{
    bindValue(db_, stmt_, index, value, path_);
}

void bindValue(sqlite3* db, sqlite3_stmt* stmt, int index, const Value& value, const std::string& path)
{
    int rc = SQLITE_OK;
    // An empty string is bound as NULL, so a blank text field is stored as null. SQLITE_TRANSIENT
    // makes SQLite copy the bytes, which the Date case needs because d->iso() is a temporary. Any
    // other alternative is bound as NULL.
    if (const auto* n = std::get_if<std::int64_t>(&value))
        rc = sqlite3_bind_int64(stmt, index, *n);
    else if (const auto* r = std::get_if<double>(&value))
        rc = sqlite3_bind_double(stmt, index, *r);
    else if (const auto* s = std::get_if<std::string>(&value))
        rc = s->empty() ? sqlite3_bind_null(stmt, index)
                        : sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else if (const auto* d = std::get_if<Date>(&value))
        rc = sqlite3_bind_text(stmt, index, d->iso().c_str(), -1, SQLITE_TRANSIENT);
    else
        rc = sqlite3_bind_null(stmt, index);
    if (rc != SQLITE_OK)
        raiseSqlite(db, rc, path);
}

}  // namespace store::detail
