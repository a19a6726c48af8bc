// Opening a table file: the checks that it is one of the program's tables
// and sound, the journal it is given, and SQLite's own integrity check.
#include "store/file/sqlite_util.h"

#include "base/platform/files.h"
#include "base/system_error.h"
#include "store/file/file_log.h"
#include "store/file/file_system.h"

#include <cstring>
#include <filesystem>

namespace store::detail {
namespace {

namespace fs = std::filesystem;

unsigned readLe16(const unsigned char* p)
{
    return p[0] | (p[1] << 8);
}

// The header of a Paradox data table: record size, a header size in whole
// 2 KiB blocks, a data file type, a block size of 1 to 32 KiB and a known
// file version.
bool looksLikeParadox(const unsigned char* h, size_t size)
{
    if (size < 0x3a)
        return false;
    const unsigned recordSize = readLe16(h);
    const unsigned headerSize = readLe16(h + 2);
    const unsigned fileType = h[4];
    const unsigned blockKiB = h[5];
    const unsigned version = h[0x39];
    return recordSize > 0 && headerSize > 0 && headerSize % 0x800 == 0 && (fileType == 0 || fileType == 2) &&
           blockKiB >= 1 && blockKiB <= 32 && version >= 3 && version <= 12;
}

// Refuses a file that is not an SQLite database before anything reads it as
// one: SQLite would take an empty file for an empty database and write into
// it. The header is read through SQLite's own file handle, because closing
// another descriptor of the file would drop the locks this process holds on it.
void checkHeader(sqlite3* db, const std::string& path)
{
    sqlite3_file* file = nullptr;
    sqlite3_int64 size = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        throw StoreError(tableLabel(path) + ": файл не удаётся прочитать");
    if (size == 0)
        throw StoreError(tableLabel(path) + ": файл пуст, это не таблица");
    unsigned char header[100] = {};
    const int got = static_cast<int>(std::min<sqlite3_int64>(size, sizeof header));
    const int rc = file->pMethods->xRead(file, header, got, 0);
    if (rc != SQLITE_OK)
        throw StoreError(tableLabel(path) + ": файл не удаётся прочитать");
    if (got >= 16 && std::memcmp(header, "SQLite format 3", 16) == 0)
        return;
    if (looksLikeParadox(header, static_cast<size_t>(got)))
        throw StoreError(tableLabel(path) +
                         ": это таблица Paradox прежней установки программы; переведите таблицы командой "
                         "fpi-data import-paradox");
    throw StoreError(tableLabel(path) + ": файл не является таблицей (это не база данных SQLite)");
}

}  // namespace

namespace {

void requireFile(const std::string& path)
{
    std::error_code error;
    if (fs::is_regular_file(fs::u8path(path), error))
        return;
    if (const std::string problem = directoryProblem(path, false); !problem.empty())
        throw StoreError(directoryLabel(path) + ": " + problem);
    if (fs::is_directory(fs::u8path(path), error))
        throw StoreError(tableLabel(path) + ": " + base::systemErrorText(EISDIR));
    throw StoreError(tableLabel(path) + ": файл не найден");
}

// A write-protected table opened read-only leaves its -wal and -shm as
// protected as the file was (SQLite gives them the file's permissions); once
// the file is writable they must be too, or every later write fails.
void makeSideFilesWritable(const std::string& path)
{
    if (platform::accessTo(path, platform::kMayWrite) != 0)
        return;
    for (const char* suffix : {"-wal", "-shm"})
        platform::letOwnerWrite(path + suffix);   // if this fails, SQLite says the file is read-only
}

std::string uriPath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("/-._~", c))
            out += static_cast<char>(c);
        else
            out += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    return out;
}

// A connection to the file, refused unless the file is an SQLite database.
// It is read-only when the file is write-protected, or `immutable`.
sqlite3* connectTo(const std::string& path, bool immutable)
{
    const std::string name = immutable ? "file:" + uriPath(path) + "?immutable=1" : path;
    const int flags = immutable ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX
                                : SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    try {
        if (rc != SQLITE_OK)
            raiseSqlite(db, rc, path);
        checkHeader(db, path);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_extended_result_codes(db, 1);
    return db;
}

int firstRead(sqlite3* db)
{
    return sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
}

// SQLite reads a file in write-ahead mode only with its -wal and -shm beside
// it. In a directory this program cannot write to, where they are missing,
// the file is read as unchanging: that holds while no copy of the program has
// it open for writing, since such a copy keeps its -wal (or a rollback
// journal) beside it.
bool readableOnlyAsImmutable(const std::string& path, int rc)
{
    std::error_code error;
    return ((rc & 0xff) == SQLITE_READONLY || (rc & 0xff) == SQLITE_CANTOPEN) &&
           !fs::exists(fs::u8path(path + "-wal"), error) && !fs::exists(fs::u8path(path + "-journal"), error) &&
           !directoryProblem(path, true).empty();
}

// The table named after the file's stem exists, is an ordinary table whose rows
// have their own numbers, and no field hides those numbers: the program finds
// every row by its rowid, and a field named so would make rows sharing its value
// indistinguishable.
void checkTable(sqlite3* db, const std::string& path)
{
    const std::string stem = fileStem(path);
    {
        Statement table(db, "SELECT type, wr FROM pragma_table_list WHERE schema='main' AND name=?1 COLLATE NOCASE",
                        path);
        table.bind(1, stem);
        if (!table.step())
            throw StoreError(tableLabel(path) + ": в файле нет таблицы «" + stem + "»");
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(table.get(), 0));
        if (!type || std::strcmp(type, "table") != 0 || sqlite3_column_int(table.get(), 1) != 0)
            throw StoreError(tableLabel(path) + ": «" + stem +
                             "» в файле не обычная таблица (представление, виртуальная таблица или таблица без "
                             "номеров строк); с такой программа не работает");
    }
    // The log's own triggers only add to the log; the file's writable
    // opening puts them back as the program makes them (ensureFileLog).
    Statement trigger(db, "SELECT name FROM sqlite_schema WHERE type='trigger'", path);
    while (trigger.step())
        if (!isLogTrigger(reinterpret_cast<const char*>(sqlite3_column_text(trigger.get(), 0))))
            throw StoreError(tableLabel(path) + ": в файле есть триггер «" +
                         reinterpret_cast<const char*>(sqlite3_column_text(trigger.get(), 0)) +
                         "», который меняет строки сам; с такой таблицей программа не работает, удалите триггер");
    Statement hiding(db, "SELECT name FROM pragma_table_xinfo(?1) WHERE lower(name) IN ('rowid','oid','_rowid_')",
                     path);
    hiding.bind(1, stem);
    if (hiding.step())
        throw StoreError(tableLabel(path) + ": поле «" +
                         reinterpret_cast<const char*>(sqlite3_column_text(hiding.get(), 0)) +
                         "» называется так же, как скрытый номер строки SQLite, и строки такой таблицы нельзя "
                         "различить; переименуйте поле");
}

// The quick check reads a file of this size in a few milliseconds.
constexpr std::uintmax_t kCheckedAtOpen = 8u << 20;

void checkSmallFileIntact(sqlite3* db, const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(fs::u8path(path), error);
    if (!error && size <= kCheckedAtOpen && !integrityProblems(db, path, false).empty())
        raiseDamaged(path, "проверка целостности не пройдена");
}

}  // namespace

std::vector<std::string> integrityProblems(sqlite3* db, const std::string& path, bool whole)
{
    Statement check(db, whole ? "PRAGMA integrity_check" : "PRAGMA quick_check", path);
    std::vector<std::string> problems;
    while (check.step()) {
        const auto* line = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
        const std::string text = line ? line : "";
        if (text != "ok")
            problems.push_back(text);
    }
    return problems;
}

std::string damagedText(const std::string& path, const std::string& what)
{
    return tableLabel(path) + " повреждена (" + what +
           "); восстановите её из резервной копии, снятой командой fpi-data backup";
}

void raiseDamaged(const std::string& path, const std::string& what)
{
    throw StoreError(damagedText(path, what));
}

sqlite3* openTableFile(const std::string& path, int busyTimeoutMs, bool readOnly)
{
    requireFile(path);
    makeSideFilesWritable(path);
    sqlite3* db = connectTo(path, false);
    try {
        sqlite3_busy_timeout(db, busyTimeoutMs);
        // A reader's connection may write what any last connection does on
        // closing (fold the journal into the file, remove -wal and -shm), so it
        // leaves nothing behind; no statement of it changes the table.
        if (readOnly)
            execute(db, "PRAGMA query_only=1", path);
        int rc = firstRead(db);
        if (rc != SQLITE_OK && readOnly && readableOnlyAsImmutable(path, rc)) {
            sqlite3_close(db);
            db = nullptr;
            db = connectTo(path, true);
            rc = firstRead(db);
        }
        if (rc != SQLITE_OK)
            raiseSqlite(db, rc, path);
        checkTable(db, path);
        checkSmallFileIntact(db, path);
        execute(db, "PRAGMA synchronous=FULL", path);
        // Deleted rows are overwritten, so an erased subject lingers in no free page.
        execute(db, "PRAGMA secure_delete=ON", path);
        // Grids read rows by position all over a large table: keep its pages
        // in memory, in a cache of bounded size. No memory map: a walk over
        // the whole file (a count, a search) would keep every page of it.
        execute(db, "PRAGMA cache_size=-32768", path);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

namespace {

// The rollback journal, deleted at the end of every write. A file still in the
// write-ahead mode leaves it only when no other connection has it open.
void useRollbackJournal(sqlite3* db, const std::string& path, const std::string& fileSystem)
{
    Statement pragma(db, "PRAGMA journal_mode=DELETE", path);
    const int rc = sqlite3_step(pragma.get());
    if (rc == SQLITE_ROW) {
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(pragma.get(), 0));
        if (mode && std::strcmp(mode, "delete") == 0)
            return;
    } else if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) {
        raiseSqlite(db, rc, path);
    }
    throw StoreError(tableLabel(path) + ": файл находится на сетевом диске (" + fileSystem +
                     "), и его журнал упреждающей записи нужно сменить на обычный, но таблицу сейчас держит "
                     "открытой другая копия программы; закройте программу на других рабочих местах и повторите");
}

}  // namespace

void useWriteAheadJournal(sqlite3* db, const std::string& path)
{
    // The journal mode is kept in the file; a write-protected file keeps the one it has.
    if (sqlite3_db_readonly(db, "main"))
        return;
    if (const std::string fileSystem = networkFileSystemOf(path); !fileSystem.empty())
        useRollbackJournal(db, path, fileSystem);
    else
        execute(db, "PRAGMA journal_mode=WAL", path);
}

}  // namespace store::detail
