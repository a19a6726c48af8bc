#include "store/directory/backup.h"

#include "base/platform/files.h"
#include "base/system_error.h"
#include "store/answer_store.h"
#include "store/directory/new_directory.h"
#include "store/directory/data_directory.h"
#include "store/file/sqlite_util.h"

#include <cerrno>

namespace store {
namespace {

using detail::Connection;
using detail::raiseSqlite;
using detail::tableLabel;

// How long the copy waits for a table that another copy of the program is writing.
constexpr int kBusyTimeoutMs = 10000;

std::string sourceOf(const std::string& directory, const std::string& fileName)
{
    const std::string path = directory + "/" + fileName;
    platform::FileStatus st;
    if (const int error = platform::statusOf(path, st)) {
        if (error == ENOENT)
            throw StoreError("В каталоге «" + directory + "» нет таблицы " + fileName);
        throw StoreError(tableLabel(path) + ": " + base::systemErrorText(error));
    }
    if (st.kind != platform::FileKind::Regular)
        throw StoreError(tableLabel(path) + ": это не обычный файл");
    if (st.size == 0)
        throw StoreError(tableLabel(path) + ": файл пуст, это не таблица");
    return path;
}

// The whole source in one step, that is within one read transaction.
// Returns SQLITE_OK or the failure.
int copyPages(const Connection& source, const Connection& copy)
{
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
    if (!backup)
        raiseSqlite(copy.get(), sqlite3_errcode(copy.get()), copy.path());
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < 10; ++attempt) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        sqlite3_sleep(200);
    }
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        return rc;
    if (finished != SQLITE_OK)
        raiseSqlite(copy.get(), finished, copy.path());
    return SQLITE_OK;
}

std::string uriOf(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c < 0x21 || c == 0x7F) {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0xF];
        } else {
            uri += char(c);
        }
    }
    return uri;
}

struct FileState {
    bool exists = false;
    platform::FileId id;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;

    static FileState of(const std::string& path)
    {
        FileState f;
        platform::FileStatus st;
        if (platform::statusOf(path, st) == 0)
            f = {true, st.id, st.size, st.modifiedNs};
        return f;
    }
    bool operator==(const FileState& o) const
    {
        return exists == o.exists && id == o.id && size == o.size && modifiedNs == o.modifiedNs;
    }
};

// A table without a journal beside it is nothing but the file itself: it is
// read as it stands, creating nothing beside it, and the copy counts only if
// the file did not change meanwhile and no journal appeared. So is one in the
// write-ahead mode that cannot be opened in the usual way where this process
// may not create the journal's index beside it.
void copyUnchangedFile(const std::string& sourcePath, const Connection& copy)
{
    const std::string journal = sourcePath + "-wal";
    const FileState before = FileState::of(sourcePath);
    if (FileState::of(journal).exists)
        throw StoreError(tableLabel(sourcePath) + ": таблицу нельзя прочитать: каталог защищён от записи, "
                                                  "а журнал таблицы не завершён");
    const Connection source(uriOf(sourcePath) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                            kBusyTimeoutMs);
    const int rc = copyPages(source, copy);
    if (rc != SQLITE_OK)
        raiseSqlite(source.get(), rc, sourcePath);
    if (!(FileState::of(sourcePath) == before) || FileState::of(journal).exists)
        throw StoreError(tableLabel(sourcePath) + ": таблица изменилась во время копирования; повторите копирование");
}

void copyTable(const std::string& directory, const std::string& sourcePath, const Connection& copy)
{
    // No journal beside the table: nobody is writing it, and it is read as a
    // file, which leaves no journal files behind in a directory only read.
    if (!FileState::of(sourcePath + "-wal").exists && !FileState::of(sourcePath + "-journal").exists) {
        copyUnchangedFile(sourcePath, copy);
        return;
    }
    int rc = SQLITE_OK;
    std::string message;
    {
        const Connection source(sourcePath, SQLITE_OPEN_READONLY, kBusyTimeoutMs);
        rc = copyPages(source, copy);
        if (rc == SQLITE_OK)
            return;
        try {
            raiseSqlite(source.get(), rc, sourcePath);
        } catch (const StoreError& e) {
            message = e.what();
        }
    }
    const int primary = rc & 0xFF;
    if ((primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN) && platform::accessTo(directory, platform::kMayWrite) != 0)
        copyUnchangedFile(sourcePath, copy);
    else
        throw StoreError(message);
}

// The first value of a one-value query.
std::string scalar(const Connection& db, const std::string& sql, const std::string& parameter = {})
{
    detail::Statement q(db.get(), sql, db.path());
    if (!parameter.empty())
        q.bind(1, parameter);
    if (!q.step())
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
    return text ? text : "";
}

// Checks the copy whole and counts its rows.
std::int64_t checkedRows(const Connection& copy, const std::string& sourcePath)
{
    if (!detail::integrityProblems(copy.get(), copy.path(), true).empty())
        throw StoreError(tableLabel(sourcePath) + ": копия не прошла проверку целостности; вероятно, файл таблицы "
                                                  "повреждён, и копию с него снять нельзя");
    const std::string stem = detail::fileStem(sourcePath);
    const std::string name =
        scalar(copy, "SELECT name FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE", stem);
    if (name.empty())
        throw StoreError(tableLabel(sourcePath) + ": в файле нет таблицы «" + stem + "»");
    return std::stoll(scalar(copy, "SELECT count(*) FROM " + detail::quoted(name)));
}

// SQLite's findings on the whole file, through a plain read-only connection;
// none when it cannot even be read as a database (its opening said why).
std::vector<std::string> plainFindings(const std::string& path)
{
    try {
        Connection plain(path, SQLITE_OPEN_READONLY, kBusyTimeoutMs);
        return detail::integrityProblems(plain.get(), path, true);
    } catch (const StoreError&) {
        return {};
    }
}

// Opens the file as the program does, then checks it whole; a file refused
// at opening still has SQLite's findings looked for.
void checkWhole(const std::string& path, CheckedTable& table)
{
    sqlite3* file = nullptr;
    try {
        file = detail::openTableFile(path, kBusyTimeoutMs, true);
        table.details = detail::integrityProblems(file, path, true);
        sqlite3_close(file);
    } catch (const StoreError& e) {
        sqlite3_close(file);
        table.problem = e.what();
        table.details = plainFindings(path);
        return;
    }
    if (!table.details.empty())
        table.problem = detail::damagedText(path, "проверка целостности не пройдена");
}

}  // namespace

std::vector<CheckedTable> checkDirectory(const std::string& directory)
{
    std::vector<CheckedTable> checked;
    for (const std::string& name : tableFileNames()) {
        CheckedTable table{name, {}, {}};
        try {
            checkWhole(sourceOf(directory, name), table);
        } catch (const StoreError& e) {
            table.problem = e.what();
        }
        checked.push_back(std::move(table));
    }
    return checked;
}

std::vector<BackedUpTable> backupDirectory(const std::string& directory, const std::string& destination)
{
    std::vector<std::string> names = tableFileNames();
    // The answers kept item by item go with the tables where there are any.
    if (FileState::of(directory + "/" + AnswerStore::fileName()).exists)
        names.push_back(AnswerStore::fileName());
    std::vector<std::string> sources;
    for (const std::string& name : names)
        sources.push_back(sourceOf(directory, name));

    NewTables tables(destination, names, NewTables::Target::NewDirectory);
    std::vector<BackedUpTable> copied;
    for (std::size_t i = 0; i < names.size(); ++i) {
        Connection copy(tables.path(names[i]), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, kBusyTimeoutMs);
        copyTable(directory, sources[i], copy);
        copied.push_back({names[i], checkedRows(copy, sources[i])});
        copy.close();
    }
    tables.place();
    return copied;
}

}  // namespace store
