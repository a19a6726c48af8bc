// The files of a POSIX system (Linux): see files.h.
#include "base/platform/files.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {
namespace {

// Read and write for the owner alone (0600); the mode for every file made here, and the one
// restrictToOwner sets again on an open file.
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

// A File keeps its descriptor in a std::intptr_t so that one class serves both systems; here it is
// an int again.
int fd(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

FileKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    if (S_ISLNK(mode))
        return FileKind::Link;
    if (S_ISFIFO(mode))
        return FileKind::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Other;
}

// Converts what stat gives into the portable record, so that statusOf and File::status fill it the
// same way. For example, an mtime of 2 s and 5 ns gives modifiedNs 2000000005.
FileStatus statusFrom(const struct stat& info)
{
    FileStatus status;
    status.kind = kindOf(info.st_mode);
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    status.links = static_cast<std::uint64_t>(info.st_nlink);
    status.modifiedNs = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    // Compared with the effective user, the same one accessTo asks about through AT_EACCESS.
    status.ownedByUser = info.st_uid == ::geteuid();
    status.ownerWritable = (info.st_mode & S_IWUSR) != 0;
    return status;
}

// Turns a system call's 0-or-not answer into 0 or errno; it has to be called straight after that
// call, before anything else can change errno.
int result(int rc)
{
    return rc == 0 ? 0 : errno;
}

}  // namespace

const char* const kPathSeparators = "/";

int statusOf(const std::string& path, FileStatus& status, Links links)
{
    struct stat info {};
    const int rc = links == Links::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (rc != 0)
        return errno;
    status = statusFrom(info);
    return 0;
}

int accessTo(const std::string& path, int permissions)
{
    const int mode = ((permissions & kMayRead) ? R_OK : 0) | ((permissions & kMayWrite) ? W_OK : 0) |
                     ((permissions & kMayEnter) ? X_OK : 0);
    return result(::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS));
}

File::File(const std::string& path, OpenFor how)
{
    // O_CLOEXEC on every open keeps the descriptor out of any program this process starts.
    int flags = O_CLOEXEC;
    switch (how) {
    // O_NONBLOCK lets opening a FIFO with no writer return at once instead of waiting, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    case OpenFor::Reading: flags |= O_RDONLY | O_NONBLOCK | O_NOCTTY; break;
    // Read-only is enough here: fsync and fchmod act on any descriptor. O_NOFOLLOW makes a link at
    // the path fail with ELOOP.
    case OpenFor::Finishing: flags |= O_RDONLY | O_NOFOLLOW; break;
    // O_APPEND puts every write at the end. The kOwnerOnly mode passed to open only matters when
    // O_CREAT makes the file.
    case OpenFor::Appending: flags |= O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK; break;
    }
    handle_ = ::open(path.c_str(), flags, kOwnerOnly);
    if (handle_ < 0) {
        error_ = errno;
        handle_ = kNone;
    }
}

File File::standardInput()
{
    File file;
    // owned_ false makes close() leave descriptor 0 open; only the handle is dropped.
    file.handle_ = STDIN_FILENO;
    file.owned_ = false;
    return file;
}

File File::standardOutput()
{
    File file;
    file.handle_ = STDOUT_FILENO;
    file.owned_ = false;
    return file;
}

int File::status(FileStatus& status) const
{
    struct stat info {};
    if (::fstat(fd(handle_), &info) != 0)
        return errno;
    status = statusFrom(info);
    return 0;
}

int File::read(char* buffer, std::size_t size, std::size_t& got)
{
    // A read cut short by a signal (EINTR) is tried again. `got` is set only on success, and a
    // count below `size` is still success.
    for (;;) {
        const ssize_t n = ::read(fd(handle_), buffer, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        got = static_cast<std::size_t>(n);
        return 0;
    }
}

int File::writeAll(std::string_view bytes)
{
    // write may take fewer bytes than it is given, so the rest is written in further rounds. A
    // write of 0 is reported as EIO, because looping on it would never end.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd(handle_), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int File::sync()
{
    return result(::fsync(fd(handle_)));
}

int File::restrictToOwner()
{
    return result(::fchmod(fd(handle_), kOwnerOnly));
}

int File::close()
{
    // The handle is taken away before closing, so a second close(), or the destructor after one,
    // returns 0 without closing the same number again.
    const std::intptr_t handle = std::exchange(handle_, kNone);
    if (handle == kNone || !owned_)
        return 0;
    return result(::close(fd(handle)));
}

int createUnique(const std::string& prefix, File& file, std::string& path)
{
    std::string name = prefix + "XXXXXX";
    // mkostemp replaces the six X's and creates the file with O_EXCL, so an existing name is never
    // opened.
    const int opened = ::mkostemp(name.data(), O_CLOEXEC);
    if (opened < 0)
        return errno;
    file = File();
    file.handle_ = opened;
    path = name;
    // The file stays open and `path` is set even when this fchmod fails; the answer is then the
    // fchmod's error.
    return file.restrictToOwner();
}

int createNewFile(const std::string& path)
{
    // O_EXCL makes an existing name fail with EEXIST instead of opening it.
    const int opened = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly);
    if (opened < 0)
        return errno;
    // A file whose rights could not be set, or whose close failed, is removed again, and the first
    // of the two errors is returned.
    const int modeError = result(::fchmod(opened, kOwnerOnly));
    const int closeError = result(::close(opened));
    if (modeError || closeError)
        std::remove(path.c_str());
    return modeError ? modeError : closeError;
}

int createPrivateDirectory(const std::string& path)
{
    // mkdir's mode is narrowed by the umask, and chmod sets it exactly; a directory whose chmod
    // fails is removed.
    if (::mkdir(path.c_str(), S_IRWXU) != 0)
        return errno;
    if (::chmod(path.c_str(), S_IRWXU) != 0) {   // whatever the umask
        const int error = errno;
        ::rmdir(path.c_str());
        return error;
    }
    return 0;
}

int renameReplacing(const std::string& from, const std::string& to)
{
    return result(::rename(from.c_str(), to.c_str()));
}

int renameNoReplace(const std::string& from, const std::string& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these errors mean the kernel or file system cannot do RENAME_NOREPLACE; any other one,
    // EEXIST included, is the answer.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
#endif
    // A file system that cannot rename without replacing: check once more first.
    struct stat info {};
    // lstat, so that a link at `to`, even a dangling one, counts as taken.
    if (::lstat(to.c_str(), &info) == 0)
        return EEXIST;
    return result(::rename(from.c_str(), to.c_str()));
}

int hardLink(const std::string& from, const std::string& to)
{
    return result(::link(from.c_str(), to.c_str()));
}

int removeFile(const std::string& path)
{
    return result(::unlink(path.c_str()));
}

int removeDirectory(const std::string& path)
{
    return result(::rmdir(path.c_str()));
}

int syncDirectory(const std::string& path)
{
    // fsync on the directory's own descriptor writes its list of names, so a rename or a new name
    // inside it survives a crash. A failure to close it is not reported.
    const int opened = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0)
        return errno;
    const int error = result(::fsync(opened));
    ::close(opened);
    return error;
}

void letOwnerWrite(const std::string& path)
{
    struct stat info {};
    // lstat keeps a link from being followed. 07777 keeps the permission, set-id and sticky bits
    // as they are and only adds the owner's write bit.
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        !(info.st_mode & S_IWUSR))
        ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
}

std::FILE* readingStreamOf(char* bytes, std::size_t size)
{
    // The stream reads the caller's buffer in place, which is why the bytes must outlive it.
    return ::fmemopen(bytes, size, "rb");
}

std::string systemMessage(int)
{
    return {};   // every number is the C library's, and base::systemErrorText has them all
}

std::uint64_t fileSystemTypeOf(const std::string& path)
{
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0)
        return 0;
    // 0 is also what a failed statfs gives, so callers cannot tell "unknown" from a type numbered
    // 0.
    return static_cast<std::uint64_t>(info.f_type);
}

}  // namespace platform
