// The engine, the database (a connected directory) and new table files.
#include "store/file/file_log.h"
#include "store/file/sqlite_util.h"
#include "store/table/table.h"

#include "base/system_error.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace store {

bool initialiseEngine()
{
    return sqlite3_initialize() == SQLITE_OK;
}

void Database::connect(const std::string& directory)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::u8path(directory);
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error))
        throw StoreError("Каталог данных «" + directory + "»: это не каталог, а файл");
    if (!std::filesystem::is_directory(folder, error))
        throw StoreError("Каталог данных «" + directory + "» не найден");
    directory_ = directory;
    // Appending a slash lets later code join file names by plain concatenation; for example,
    // "data" is stored as "data/".
    if (directory_.back() != '/')
        directory_ += '/';
    connected_ = true;
}

void Database::disconnect()
{
    // Only the flag is cleared; the stored directory stays until the next connect overwrites it.
    connected_ = false;
}

void createTableFile(const std::string& filePath, const std::string& columnsSql)
{
    // SQLite deletes a journal it finds beside a new, empty file; one left by an
    // earlier file of this name may hold that table's last rows.
    for (const char* suffix : {"-wal", "-journal"}) {
        // The journal check runs only while the table file itself is absent, because a journal
        // beside an existing file belongs to that file, and creation then fails with EEXIST
        // anyway.
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::u8path(filePath), error) &&
            std::filesystem::exists(std::filesystem::u8path(filePath + suffix), error))
            throw StoreError(detail::tableLabel(filePath) + ": рядом остался журнал прежней таблицы «" + filePath +
                             suffix + "»; новая таблица не создана, чтобы журнал не пропал");
    }
    // A nonzero result is an errno value. EEXIST means the file must not be overwritten. Otherwise
    // the directory is checked first, so a missing or unusable folder is reported instead of a
    // bare system error.
    if (const int error = detail::createOwnerOnlyFile(filePath)) {
        if (error == EEXIST)
            throw StoreError(detail::tableLabel(filePath) + ": файл уже существует, он не будет перезаписан");
        if (const std::string problem = detail::directoryProblem(filePath, true); !problem.empty())
            throw StoreError(detail::directoryLabel(filePath) + ": " + problem + "; файл таблицы «" +
                             std::filesystem::u8path(filePath).filename().u8string() + "» создать в нём нельзя");
        throw StoreError(detail::tableLabel(filePath) + ": файл не удаётся создать: " + base::systemErrorText(error));
    }

    sqlite3* db = nullptr;
    // The file was just created above, so the open flags leave out SQLITE_OPEN_CREATE; db may
    // still be set on failure, and it is passed to raiseSqlite.
    int rc = sqlite3_open_v2(filePath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        if (rc != SQLITE_OK)
            detail::raiseSqlite(db, rc, filePath);
        detail::useWriteAheadJournal(db, filePath);
        const std::string sql =
            "CREATE TABLE " + detail::quoted(detail::fileStem(filePath)) + " (" + columnsSql + ")";
        detail::execute(db, sql.c_str(), filePath);
        detail::ensureFileLog(db, filePath);
    } catch (...) {
        sqlite3_close(db);
        std::remove(filePath.c_str());
        throw;
    }
    sqlite3_close(db);
}

namespace {

void requireColumns(sqlite3* db, const std::string& path, const std::string& table,
                    const std::vector<std::string>& columns)
{
    for (const std::string& column : columns) {
        detail::Statement q(db, "SELECT 1 FROM pragma_table_info(?1) WHERE name=?2 COLLATE NOCASE", path);
        q.bind(1, table);
        q.bind(2, column);
        if (!q.step())
            throw StoreError(detail::tableLabel(path) + ": нет поля «" + column + "»");
    }
}

void insertAll(sqlite3* db, const std::string& path, const std::string& table, const std::vector<std::string>& columns,
               const std::vector<std::vector<Value>>& rows)
{
    std::string names;
    std::string marks;
    for (const std::string& column : columns) {
        // Both lists are built in one pass; for columns a and b this gives the two quoted names
        // joined by a comma and "?,?".
        names += (names.empty() ? "" : ",") + detail::quoted(column);
        marks += marks.empty() ? "?" : ",?";
    }
    detail::Statement insert(db, "INSERT INTO " + detail::quoted(table) + " (" + names + ") VALUES (" + marks + ")",
                             path);
    for (const auto& row : rows) {
        for (size_t i = 0; i < columns.size(); ++i)
            insert.bind(static_cast<int>(i) + 1, i < row.size() ? row[i] : Value());
        insert.step();
        // Resetting lets the one prepared statement be rebound for the next row.
        sqlite3_reset(insert.get());
    }
}

}  // namespace

void replaceRows(const std::string& filePath, const std::vector<std::string>& columns,
                 const std::vector<std::vector<Value>>& rows)
{
    sqlite3* db = detail::openTableFile(filePath, 3000);
    const std::string table = detail::fileStem(filePath);
    try {
        // Columns are checked before any change, so a misnamed column leaves the stored rows
        // untouched.
        requireColumns(db, filePath, table, columns);
        detail::useWriteAheadJournal(db, filePath);
        const bool logged = detail::ensureFileLog(db, filePath);
        detail::inWriteTransaction(db, filePath, [&] {
            // markWriter and clearWriter bracket the delete and insert only when ensureFileLog
            // returned true; if an insert throws, clearWriter is not reached.
            if (logged)
                detail::markWriter(db, filePath);
            // The old rows are deleted and the new ones inserted inside the same
            // inWriteTransaction call.
            detail::execute(db, ("DELETE FROM " + detail::quoted(table)).c_str(), filePath);
            insertAll(db, filePath, table, columns, rows);
            if (logged)
                detail::clearWriter(db, filePath);
        });
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

}  // namespace store
