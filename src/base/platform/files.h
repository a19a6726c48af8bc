#pragma once
// The operating system's files, behind one interface: every call the program
// makes about a file or a directory goes through here, so that no other
// source includes a system header. One implementation a system
// (files_posix.cpp, files_windows.cpp), chosen by the build.
//
// Paths are UTF-8 throughout (on Windows they become UTF-16 at every call).
// A failure is a number in the C library's errno numbering (ENOENT, EACCES,
// ENOSPC, ...), so base::systemErrorText says it in Russian on every system.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// The characters that end a folder's name in a path: "/", and on Windows "\\" too.
extern const char* const kPathSeparators;

enum class FileKind { Regular, Directory, Link, Pipe, Device, Socket, Other };

// A file as the file system knows it, whatever name leads there: device and
// inode, or a volume's serial number and the file's index on it.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId& o) const { return device == o.device && index == o.index; }
    bool operator!=(const FileId& o) const { return !(*this == o); }
};

struct FileStatus {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    FileId id;
    std::uint64_t links = 0;              // names the file has (hard links)
    std::int64_t modifiedNs = 0;          // last change of its content, ns since 1970
    bool ownedByUser = false;             // by the user this program runs as
    bool ownerWritable = false;           // its owner may write it
};

enum class Links { Follow, NoFollow };

// 0 with `status` filled, or why not (ENOENT when nothing is there).
int statusOf(const std::string& path, FileStatus& status, Links links = Links::Follow);

// Whether this program's user may read, write or enter `path` (0), or why not.
enum Permission { kMayRead = 1, kMayWrite = 2, kMayEnter = 4 };
int accessTo(const std::string& path, int permissions);

enum class OpenFor {
    Reading,          // an existing file, read only; never blocks on a pipe or a device
    Finishing,        // a file this program made, not through a link: to flush it and set its rights
    Appending,        // a log: created owner-only when missing, never through a link
};

// An open file, closed at the end. Every call answers 0 or why it failed.
class File {
public:
    File() = default;
    File(const std::string& path, OpenFor how);
    ~File() { close(); }
    File(File&& other) noexcept
        : handle_(std::exchange(other.handle_, kNone)), error_(other.error_), owned_(other.owned_)
    {
    }
    File& operator=(File&& other) noexcept
    {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, kNone);
            error_ = other.error_;
            owned_ = other.owned_;
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // The program's standard input and output, never closed by this object.
    static File standardInput();
    static File standardOutput();

    bool isOpen() const { return handle_ != kNone; }
    int error() const { return error_; }    // why it did not open

    int status(FileStatus& status) const;
    // Up to `size` bytes; `got` is 0 at the end of the file.
    int read(char* buffer, std::size_t size, std::size_t& got);
    int writeAll(std::string_view bytes);
    int sync();                 // its content on the disk
    int restrictToOwner();      // readable and writable by its owner alone
    int close();

private:
    friend int createUnique(const std::string& prefix, File& file, std::string& path);
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone;
    int error_ = 0;
    bool owned_ = true;
};

// A new, empty, owner-only file named `prefix` and six more characters,
// open for writing; `path` is its name.
int createUnique(const std::string& prefix, File& file, std::string& path);
// A new, empty, owner-only file `path`; EEXIST when the name is taken.
int createNewFile(const std::string& path);
// A new directory only its owner may use, whatever the process's defaults.
int createPrivateDirectory(const std::string& path);

// The system's own words for an error number the C library has no name for
// (Windows' codes it has no errno for), or empty.
std::string systemMessage(int error);

// Writes a new content for the file `target` and puts it in its place at
// once: a temporary file beside it (owner-only) that `write` fills through
// `put`, flushed to disk, renamed over the target, the directory flushed.
// `target` names the old file or the whole new one at every moment; after a
// failure (the answer says why) the old one stays and the temporary is gone,
// as it is when `write` throws (the exception goes on).
using Put = std::function<int(std::string_view bytes)>;   // 0, or why the bytes were not written
int replaceDurably(const std::string& target, const std::function<int(const Put& put)>& write);

// Renames `from` to `to`, replacing a file there at once: `to` names either
// the old or the new file at every moment. On disk when it returns.
int renameReplacing(const std::string& from, const std::string& to);
// Renames `from` to `to` only when `to` does not exist (EEXIST otherwise).
int renameNoReplace(const std::string& from, const std::string& to);
// A second name `to` for the file `from`; EEXIST when taken, and ENOTSUP
// (or EPERM, EOPNOTSUPP) where the file system has no such names.
int hardLink(const std::string& from, const std::string& to);
int removeFile(const std::string& path);
int removeDirectory(const std::string& path);
// The directory's list of names on the disk; 0 too where a system has no such flush.
int syncDirectory(const std::string& path);

// When `path` is a regular file of this user that its owner may not write,
// lets the owner write it (best effort: what fails is reported by the next write).
void letOwnerWrite(const std::string& path);

// Bytes held in memory as a C stream to read, for a library that reads a
// FILE; null when it cannot be made (errno says why). The bytes must outlive
// the stream. On Windows, which cannot read memory as a FILE, it reads a copy
// in a temporary file that goes when the stream is closed.
std::FILE* readingStreamOf(char* bytes, std::size_t size);

// The kind of file system `path` lies on, as a number the system gives it
// (statfs's f_type), or 0 when it cannot be asked. On Windows a network drive
// answers kRemoteDrive.
constexpr std::uint64_t kRemoteDrive = 0x5c5c5c5c;
std::uint64_t fileSystemTypeOf(const std::string& path);

namespace detail {

// The steps of replaceDurably, for tests, which make one of them fail.
enum class ReplaceStep { Create, Write, Flush, Close, Rename };

// While it exists, replaceDurably fails at `step` with `error`, as the system would.
class ReplaceFailure {
public:
    ReplaceFailure(ReplaceStep step, int error);
    ~ReplaceFailure();
    ReplaceFailure(const ReplaceFailure&) = delete;
    ReplaceFailure& operator=(const ReplaceFailure&) = delete;
};

}  // namespace detail
}  // namespace platform
