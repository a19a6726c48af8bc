/*
 * Builds new table files in a temporary directory named after the process id, then publishes them
 * together. The constructor first clears temporaries of dead processes, refuses existing targets
 * and creates the private temporary. The caller then writes each file at path(). place() syncs the
 * files and rejects stray entries. For a new directory it renames the whole temporary into place;
 * for an existing one it hard-links each file in, or renames it when links are unsupported. The
 * destructor deletes the temporary unless placement succeeded.
 */
#include "store/directory/new_directory.h"

#include "base/platform/files.h"
#include "base/platform/system.h"
#include "base/system_error.h"
#include "store/table/value.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace store {
namespace {

// Shared by both temporary name forms; ownerOf reads the process id after it.
const char kMarker[] = ".fpi-new-";

std::string withoutTrailingSlashes(std::string path)
{
    const std::size_t end = path.find_last_not_of(platform::kPathSeparators);
    // A path made only of separators keeps one character, so "///" becomes "/", "a//" becomes "a",
    // and "" stays "".
    path.resize(end == std::string::npos ? std::min<std::size_t>(path.size(), 1) : end + 1);
    return path;
}

std::string parentOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of(platform::kPathSeparators);
    if (slash == std::string::npos)
        return ".";
    // A name without separators has "." as parent; "/x" has "/", "a/b" has "a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of(platform::kPathSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& directory, const std::string& name)
{
    // Avoids a doubled slash under the root.
    return directory == "/" ? "/" + name : directory + "/" + name;
}

// Whether anything, a broken link too, has the name `path`.
bool exists(const std::string& path)
{
    platform::FileStatus st;
    // NoFollow makes a dangling link count as existing.
    return platform::statusOf(path, st, platform::Links::NoFollow) == 0;
}

bool isRegularFile(const std::string& path)
{
    platform::FileStatus st;
    return platform::statusOf(path, st, platform::Links::NoFollow) == 0 && st.kind == platform::FileKind::Regular;
}

std::string reason(int error)
{
    return base::systemErrorText(error);
}

// The process id that ends `name` after `prefix`, or 0 when the name is not such a temporary.
std::int64_t ownerOf(const std::string& name, const std::string& prefix)
{
    // A name no longer than the prefix yields 0.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const std::string digits = name.substr(prefix.size());
    // Nine digits at most keep stoll in range and rule out signs or spaces. For example,
    // ".fpi-new-4321" gives 4321 and ".fpi-new-12a" gives 0.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoll(digits);
}

// A temporary of this process is one left by an earlier process that had the same id.
bool ownerGone(std::int64_t pid)
{
    // Without the first test, a dead run's temporary whose id this process now has would never be
    // removed.
    return pid == platform::processId() || platform::processGone(pid);
}

std::vector<std::string> entriesOf(const std::string& directory)
{
    std::vector<std::string> names;
    std::error_code error;
    // Errors end the listing quietly, so a missing or unreadable directory gives an empty or
    // partial list.
    for (std::filesystem::directory_iterator entry(std::filesystem::u8path(directory), error), end; !error && entry != end;
         entry.increment(error))
        names.push_back(entry->path().filename().u8string());
    return names;
}

using platform::syncDirectory;

void removeTree(const std::string& path)
{
    std::error_code ignored;
    // Failures are ignored.
    std::filesystem::remove_all(std::filesystem::u8path(path), ignored);
}

bool sameFile(const std::string& a, const std::string& b)
{
    platform::FileStatus sa, sb;
    // True only for two names of one regular file, such as a file and its hard link.
    return platform::statusOf(a, sa, platform::Links::NoFollow) == 0 &&
           platform::statusOf(b, sb, platform::Links::NoFollow) == 0 && sa.kind == platform::FileKind::Regular &&
           sa.id == sb.id;
}

// A killed run that had linked some but not all of its files into the
// directory: those files are taken out again. Once all were linked, the run
// had only its temporary names left to remove, and the files stay.
void takeBackPartialPlacement(const std::string& directory, const std::string& temporary)
{
    std::vector<std::string> linked;
    std::size_t files = 0;
    // Only regular files count. Each one that the directory holds as the same file was linked by
    // the killed run.
    for (const std::string& name : entriesOf(temporary)) {
        if (!isRegularFile(joined(temporary, name)))
            continue;
        ++files;
        if (sameFile(joined(temporary, name), joined(directory, name)))
            linked.push_back(name);
    }
    // None linked means placement never began, and all linked means it completed; both leave the
    // directory alone. With 2 of 3 linked, those 2 are removed.
    if (linked.empty() || linked.size() == files)
        return;
    for (const std::string& name : linked)
        platform::removeFile(joined(directory, name));
    syncDirectory(directory);
}

[[noreturn]] void raiseExists(const std::string& path, bool directory)
{
    throw StoreError(std::string(directory ? "Каталог" : "Файл") + " «" + path +
                     "» уже существует; он не будет перезаписан");
}

// A link whose target does not exist: nothing is made through it or in its place.
[[noreturn]] void raiseBrokenLink(const std::string& path)
{
    std::error_code error;
    // When the link cannot be read, the message shows an empty target.
    const std::string target = std::filesystem::read_symlink(std::filesystem::u8path(path), error).u8string();
    throw StoreError("«" + path + "» — ссылка на несуществующий путь «" + target +
                     "»; таблицы по ней не создаются, укажите другой каталог");
}

// Owner-only and on disk; the file must be a regular file the caller made.
void finishFile(const std::string& path)
{
    platform::File file(path, platform::OpenFor::Finishing);
    if (!file.isOpen())
        throw StoreError("Файл «" + path + "» не создан: " + reason(file.error()));
    platform::FileStatus st;
    int error = file.status(st);
    // A file that is not regular is reported as EINVAL.
    if (error == 0 && st.kind != platform::FileKind::Regular)
        error = EINVAL;
    if (error == 0)
        error = file.restrictToOwner();
    if (error == 0)
        error = file.sync();
    // Each step runs only after the earlier ones succeeded, and the first error is the one
    // reported, a close error included.
    if (const int closeError = file.close(); closeError != 0 && error == 0)
        error = closeError;
    if (error != 0)
        throw StoreError("Файл «" + path + "» не удалось записать на диск: " + reason(error));
}

bool endsWith(const std::string& name, const std::string& suffix)
{
    // A name equal to the suffix does not count as ending with it.
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// What SQLite may leave after its connections closed: the shared-memory index
// and empty journals, no part of a table.
bool leftOverByClosedConnection(const std::string& name, std::uint64_t size)
{
    // "-shm" files go at any size, journals only when empty, because a non-empty journal may still
    // hold table data.
    return endsWith(name, "-shm") || (size == 0 && (endsWith(name, "-wal") || endsWith(name, "-journal")));
}

}  // namespace

namespace {

// For "/data/x", a dead process 77's "/data/.x.fpi-new-77" is removed whole.
void removeStaleBeside(const std::string& directory)
{
    const std::string parent = parentOf(directory);
    const std::string prefix = "." + baseOf(directory) + kMarker;
    for (const std::string& name : entriesOf(parent)) {
        const std::int64_t owner = ownerOf(name, prefix);
        if (owner > 0 && ownerGone(owner))
            removeTree(joined(parent, name));
    }
}

// Only an existing directory, reached through links too, is scanned. Each dead temporary has any
// partial placement undone before it is removed.
void removeStaleInside(const std::string& directory)
{
    platform::FileStatus st;
    if (platform::statusOf(directory, st) != 0 || st.kind != platform::FileKind::Directory)
        return;
    for (const std::string& name : entriesOf(directory)) {
        const std::int64_t owner = ownerOf(name, kMarker);
        if (owner > 0 && ownerGone(owner)) {
            takeBackPartialPlacement(directory, joined(directory, name));
            removeTree(joined(directory, name));
        }
    }
}

}  // namespace

void removeStaleTemporaries(const std::string& directoryPath)
{
    // Stripping first gives baseOf the directory's own name instead of an empty last part.
    const std::string directory = withoutTrailingSlashes(directoryPath);
    removeStaleBeside(directory);
    removeStaleInside(directory);
}

NewTables::NewTables(std::string directory, std::vector<std::string> fileNames, Target target)
    : directory_(withoutTrailingSlashes(std::move(directory))), fileNames_(std::move(fileNames))
{
    if (directory_.empty())
        throw StoreError("Не указан каталог");
    // A directory that must be new is not touched inside when it exists.
    removeStaleBeside(directory_);
    if (target == Target::NewOrExistingDirectory)
        removeStaleInside(directory_);
    const std::string pid = std::to_string(platform::processId());
    platform::FileStatus st;
    // Links are followed here, so a link to a directory counts as that directory. ENOENT while the
    // name still exists means a dangling link.
    if (const int error = platform::statusOf(directory_, st); error == 0) {
        if (st.kind != platform::FileKind::Directory)
            throw StoreError("«" + directory_ + "» уже существует и не является каталогом");
        if (target == Target::NewDirectory)
            raiseExists(directory_, true);
        // Each target is checked before anything is built; placeFiles checks again, since files
        // may appear meanwhile.
        for (const std::string& name : fileNames_)
            if (exists(joined(directory_, name)))
                raiseExists(joined(directory_, name), false);
        intoExisting_ = true;
        // Inside the target, so links and renames stay within one file system.
        temporary_ = joined(directory_, kMarker + pid);
    } else if (error == ENOENT) {
        if (exists(directory_))
            raiseBrokenLink(directory_);
        // A hidden sibling, so the final rename stays within the parent.
        temporary_ = joined(parentOf(directory_), "." + baseOf(directory_) + kMarker + pid);
    } else {
        throw StoreError("Каталог «" + directory_ + "» недоступен: " + reason(error));
    }
    const std::string failure = intoExisting_ ? "Не удалось создать файлы в каталоге «" + directory_ + "»: "
                                              : "Не удалось создать каталог «" + directory_ + "»: ";
    if (const int error = platform::createPrivateDirectory(temporary_))
        throw StoreError(failure + reason(error));
}

NewTables::~NewTables()
{
    // Once placed_ is set, the temporary is the directory itself or has already been emptied.
    if (!placed_)
        removeTree(temporary_);
}

std::string NewTables::path(const std::string& fileName) const
{
    return joined(temporary_, fileName);
}

void NewTables::place()
{
    // finishFile raises for a name never built, so every file in fileNames must exist.
    for (const std::string& name : fileNames_)
        finishFile(path(name));
    // Anything else would be a table still being written.
    for (const std::string& name : entriesOf(temporary_)) {
        if (std::find(fileNames_.begin(), fileNames_.end(), name) != fileNames_.end())
            continue;
        platform::FileStatus st;
        const std::string p = joined(temporary_, name);
        // Any other entry, such as a non-empty journal or a subdirectory, stops placement.
        if (platform::statusOf(p, st, platform::Links::NoFollow) == 0 && st.kind == platform::FileKind::Regular &&
            leftOverByClosedConnection(name, st.size))
            platform::removeFile(p);
        else
            throw StoreError("Во временном каталоге «" + temporary_ + "» остался незаконченный файл «" + name + "»");
    }
    // Syncing before publishing puts the files' entries on disk before they appear under their
    // names.
    if (const int error = syncDirectory(temporary_))
        throw StoreError("Каталог «" + temporary_ + "» не удалось записать на диск: " + reason(error));
    if (intoExisting_)
        placeFiles();
    else
        placeDirectory();
}

void NewTables::placeDirectory()
{
    const std::string parent = parentOf(directory_);
    // renameNoReplace refuses an existing target, so a directory made meanwhile is reported with
    // raiseExists.
    if (const int error = platform::renameNoReplace(temporary_, directory_)) {
        if (error == EEXIST || error == ENOTEMPTY)
            raiseExists(directory_, true);
        throw StoreError("Не удалось переименовать «" + temporary_ + "» в «" + directory_ + "»: " + reason(error));
    }
    // Set right after the rename, so a failing parent sync raises without the placement counting
    // as undone.
    placed_ = true;
    if (const int error = syncDirectory(parent))
        throw StoreError("Каталог «" + directory_ + "» создан, но не записан на диск: " + reason(error));
}

void NewTables::placeFiles()
{
    // A new link never replaces a file. File systems without links get a
    // rename after one more check, and a rename back when another file fails.
    bool linking = true;
    std::vector<std::string> placed;
    // Undoes in the current mode: linked names are removed from the directory, and renamed files
    // are moved back into the temporary.
    const auto takeBack = [&] {
        for (const std::string& name : placed) {
            if (linking)
                platform::removeFile(joined(directory_, name));
            else
                platform::renameReplacing(joined(directory_, name), path(name));
        }
        syncDirectory(directory_);
    };
    for (const std::string& name : fileNames_) {
        const std::string target = joined(directory_, name);
        // EPERM here only routes the file to the rename branch below.
        int error = linking ? platform::hardLink(path(name), target) : EPERM;
        // Renaming is chosen only at the first file, while nothing is placed, so one placement
        // never mixes links and renames. For example, ENOTSUP on the first link switches every
        // file to renames.
        if (error != 0 && placed.empty() && (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP))
            linking = false;
        if (!linking)
            error = exists(target) ? EEXIST : platform::renameReplacing(path(name), target);
        if (error == 0) {
            placed.push_back(name);
            continue;
        }
        // Files placed so far are taken back before raising.
        takeBack();
        if (error == EEXIST)
            raiseExists(target, false);
        throw StoreError("Не удалось создать файл «" + target + "»: " + reason(error));
    }
    // When the directory cannot be synced, the placed files are taken back before the error is
    // raised.
    if (const int error = syncDirectory(directory_)) {
        takeBack();
        throw StoreError("Каталог «" + directory_ + "» не удалось записать на диск: " + reason(error));
    }
    // From here on the placement stands. Removing the temporary names and the temporary directory
    // is best-effort, and their results are not checked.
    placed_ = true;
    for (const std::string& name : fileNames_)
        platform::removeFile(path(name));
    platform::removeDirectory(temporary_);
    // The result of this last sync is not checked.
    syncDirectory(directory_);
}

}  // namespace store
