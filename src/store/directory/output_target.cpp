/*
 * Decides whether a path may be replaced by an output file. checkedOutputTarget resolves links and
 * ".." with weakly_canonical and passes the result to problemOf. problemOf refuses a
 * data-directory table file or its companion, matched either by name in that directory or by
 * device and inode. It also refuses any non-regular file, any file starting with the SQLite
 * header, and a companion of such a database. Table identities are read afresh on each call, so
 * files created or replaced between calls are seen as they stand then.
 */
#include "store/directory/output_target.h"

#include "base/platform/files.h"
#include "base/system_error.h"
#include "store/directory/data_directory.h"
#include "store/file/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace store {
namespace {

namespace fs = std::filesystem;

// The suffixes SQLite adds to a database's name for its write-ahead log, shared-memory index and
// rollback journal.
const char* const kCompanions[] = {"-wal", "-shm", "-journal"};

// The names of a data directory's table files and their companions.
std::vector<std::string> tableAndCompanionNames()
{
    std::vector<std::string> names;
    // Each table contributes four names: for a table X, X itself, then X-wal, X-shm and X-journal.
    for (const std::string& table : tableFileNames()) {
        names.push_back(table);
        for (const char* companion : kCompanions)
            names.push_back(table + companion);
    }
    return names;
}

// The files of a data directory's tables and companions that exist now.
std::vector<FileIdentity> tableIds(const std::string& dataDirectory)
{
    std::vector<FileIdentity> tables;
    // A name with no file now is skipped, so only present identities are listed; an absent
    // companion is still refused by name in problemOf.
    for (const std::string& name : tableAndCompanionNames())
        if (const auto id = identityOf((fs::u8path(dataDirectory) / name).u8string()))
            tables.push_back(*id);
    return tables;
}

bool endsWith(const std::string& s, const std::string& tail)
{
    // The size test comes first, so the subtraction cannot wrap when tail is longer than s.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// True when a regular file begins with the SQLite database header. Opened
// without blocking, and only read.
bool isSqliteDatabase(const std::string& path)
{
    platform::File file(path, platform::OpenFor::Reading);
    if (!file.isOpen())
        return false;
    platform::FileStatus info;
    static const char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    char head[sizeof kHeader] = {};
    std::size_t got = 0;
    // Only a regular file is read, so a pipe or device is never read from here; for any other kind
    // got stays 0 and the result is false.
    if (file.status(info) == 0 && info.kind == platform::FileKind::Regular) {
        std::size_t n = 0;
        // read may return fewer bytes than asked, so it repeats until 16 bytes are in, an error,
        // or end of file (n of 0); a shorter file counts as no database.
        while (got < sizeof head && file.read(head + got, sizeof head - got, n) == 0 && n > 0)
            got += n;
    }
    return got == sizeof head && std::memcmp(head, kHeader, sizeof head) == 0;
}

// Why the existing or future file `file` (resolved) may not be replaced; empty when it may.
std::string problemOf(const fs::path& resolved, const std::string& dataDirectory)
{
    const std::string file = resolved.u8string();
    const std::vector<FileIdentity> tables = tableIds(dataDirectory);
    const auto isTable = [&](const std::string& path) {
        const auto id = identityOf(path);
        return id && std::find(tables.begin(), tables.end(), *id) != tables.end();
    };

    // A table's name in the data directory itself, even while the file is absent.
    const auto directoryId = identityOf(dataDirectory);
    // The directories are compared by identity, not text, so the data directory reached through
    // another spelling or a link still matches.
    if (directoryId && directoryId == identityOf(resolved.parent_path().u8string())) {
        const std::vector<std::string> names = tableAndCompanionNames();
        if (std::find(names.begin(), names.end(), resolved.filename().u8string()) != names.end())
            return "это файл таблицы каталога данных";
    }

    platform::FileStatus info;
    const int error = platform::statusOf(file, info);
    // A missing file (ENOENT) falls through to the companion check, since a future "-wal" beside a
    // database must still be refused; any other status error refuses the path.
    if (error == 0) {
        if (info.kind != platform::FileKind::Regular)
            return base::notRegularFileText(info.kind);
        if (isTable(file))
            return "это файл таблицы каталога данных";
        if (isSqliteDatabase(file))
            return "это база данных SQLite";
    } else if (error != ENOENT) {
        return base::systemErrorText(error);
    }

    for (const char* companion : kCompanions) {
        if (!endsWith(file, companion))
            continue;
        // For "db-wal", database is "db"; the path is refused when "db" is a table file or a
        // SQLite database, even though "db-wal" does not exist yet.
        const std::string database = file.substr(0, file.size() - std::strlen(companion));
        if (isTable(database) || isSqliteDatabase(database))
            return "это служебный файл базы данных SQLite";
    }
    return {};
}

}  // namespace

bool isDataDirectoryTable(std::uint64_t device, std::uint64_t inode, const std::string& dataDirectory)
{
    const std::vector<FileIdentity> tables = tableIds(dataDirectory);
    return std::find(tables.begin(), tables.end(), FileIdentity{device, inode}) != tables.end();
}

CheckedTarget checkedOutputTarget(const std::string& path, const std::string& dataDirectory)
{
    std::error_code error;
    // weakly_canonical resolves the existing part of the path and normalizes the rest, so a file
    // not yet created still gets a resolved path.
    const fs::path resolved = fs::weakly_canonical(fs::u8path(path), error);
    if (error)
        return {{}, base::systemErrorText(error.value())};
    // A root such as "/" resolves to a path with no file name, so there is nothing that could be
    // written.
    if (!resolved.has_filename())
        return {{}, "не указано имя файла"};
    return {resolved.u8string(), problemOf(resolved, dataDirectory)};
}

}  // namespace store
