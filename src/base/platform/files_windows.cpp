// The files of Windows: see files.h. Every path becomes UTF-16 here.
#include "base/platform/files.h"

#include "base/platform/win32.h"

#include <cerrno>
#include <random>
#include <utility>

#include <windows.h>
#include <aclapi.h>

namespace platform {
namespace {

using win32::lastError;
using win32::wide;

// Other programs may read, write, rename or delete a file while this one holds it open, as they
// may on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t numberOf(HANDLE handle)
{
    // INVALID_HANDLE_VALUE becomes -1, which is File::kNone, so isOpen() means the same thing on
    // both systems.
    return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

int result(BOOL done)
{
    // Turns a BOOL answer into 0 or the last error, mapped into errno numbering by
    // win32::lastError.
    return done ? 0 : lastError();
}

// 100 ns since 1601 to ns since 1970.
std::int64_t nanosecondsOf(const FILETIME& time)
{
    // The two halves put together give 100 ns ticks since 1601. 116444736000000000 is the number
    // of ticks from 1601 to 1970, so a time of exactly that many ticks gives 0.
    const std::int64_t ticks = (std::int64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (ticks - 116444736000000000LL) * 100;
}

int statusFrom(HANDLE file, bool linkItself, FileStatus& status)
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(file, &info))
        return lastError();
    status = FileStatus();
    // The link itself is reported only when the handle was opened with
    // FILE_FLAG_OPEN_REPARSE_POINT, that is for Links::NoFollow; otherwise the file it leads to is
    // described.
    if (linkItself && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        status.kind = FileKind::Link;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        status.kind = FileKind::Directory;
    else if (GetFileType(file) == FILE_TYPE_DISK)
        status.kind = FileKind::Regular;
    else if (GetFileType(file) == FILE_TYPE_PIPE)
        status.kind = FileKind::Pipe;
    else if (GetFileType(file) == FILE_TYPE_CHAR)
        status.kind = FileKind::Device;
    // The kind stays Other when neither an attribute nor the handle's type fits.
    status.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // The volume's serial number and the 64-bit file index together play the part of device and
    // inode.
    status.id = {info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    status.links = info.nNumberOfLinks;
    status.modifiedNs = nanosecondsOf(info.ftLastWriteTime);
    // A file the user reaches at all is taken as the user's: Windows keeps
    // the program's files in the user's own folders.
    status.ownedByUser = true;
    status.ownerWritable = !(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    return 0;
}

HANDLE openHandle(const std::string& path, DWORD access, DWORD creation, DWORD flags,
                  SECURITY_ATTRIBUTES* security = nullptr)
{
    return CreateFileW(wide(path).c_str(), access, kShareAll, security, creation, flags, nullptr);
}

}  // namespace

const char* const kPathSeparators = "/\\";

int statusOf(const std::string& path, FileStatus& status, Links links)
{
    // Reading attributes alone is never refused for a file another program holds open.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (links == Links::NoFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory, and asking only for
    // FILE_READ_ATTRIBUTES keeps the open light.
    const HANDLE file = openHandle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags);
    if (file == INVALID_HANDLE_VALUE)
        return lastError();
    const int error = statusFrom(file, links == Links::NoFollow, status);
    CloseHandle(file);
    return error;
}

// Windows decides rights when a file is opened; asked beforehand, only the
// read-only attribute of a file tells.
int accessTo(const std::string& path, int permissions)
{
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastError();
    // A directory's read-only attribute does not stop files being written in it, so only a regular
    // file's attribute answers EACCES.
    const bool readOnlyFile = (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    return (permissions & kMayWrite) && readOnlyFile ? EACCES : 0;
}

File::File(const std::string& path, OpenFor how)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    switch (how) {
    case OpenFor::Reading:
        file = openHandle(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
        break;
    case OpenFor::Finishing:
        // Write access is what FlushFileBuffers needs, and WRITE_DAC is what restrictToOwner
        // needs. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target.
        file = openHandle(path, GENERIC_READ | GENERIC_WRITE | WRITE_DAC, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
        break;
    case OpenFor::Appending: {
        win32::OwnerOnly ownerOnly;
        // OPEN_ALWAYS creates the log when it is missing, and the owner-only security then applies
        // only to that new file. FILE_APPEND_DATA without FILE_WRITE_DATA puts every write at the
        // end.
        file = openHandle(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_ALWAYS,
                          FILE_FLAG_OPEN_REPARSE_POINT, static_cast<SECURITY_ATTRIBUTES*>(ownerOnly.attributes()));
        break;
    }
    }
    handle_ = numberOf(file);
    if (handle_ == kNone)
        error_ = lastError();
}

File File::standardInput()
{
    File file;
    file.handle_ = numberOf(GetStdHandle(STD_INPUT_HANDLE));
    file.owned_ = false;
    return file;
}

File File::standardOutput()
{
    File file;
    file.handle_ = numberOf(GetStdHandle(STD_OUTPUT_HANDLE));
    file.owned_ = false;
    return file;
}

int File::status(FileStatus& status) const
{
    return statusFrom(handleOf(handle_), false, status);
}

int File::read(char* buffer, std::size_t size, std::size_t& got)
{
    DWORD read = 0;
    // A DWORD count, capped at 1 GiB per call; a shorter `got` is still success.
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!ReadFile(handleOf(handle_), buffer, wanted, &read, nullptr)) {
        got = 0;
        // ReadFile also fails on a broken pipe, when the writer has gone, so a pipe ends like a
        // file, with 0 bytes.
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : lastError();   // a pipe's writer ended: the end
    }
    got = read;
    return 0;
}

int File::writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        // The same 1 GiB cap as in read; the loop writes what remains in further rounds.
        const DWORD wanted = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        if (!WriteFile(handleOf(handle_), bytes.data(), wanted, &written, nullptr))
            return lastError();
        if (written == 0)
            return EIO;
        bytes.remove_prefix(written);
    }
    return 0;
}

int File::sync()
{
    return result(FlushFileBuffers(handleOf(handle_)));
}

int File::restrictToOwner()
{
    const win32::OwnerOnly ownerOnly;
    if (!ownerOnly.accessList())
        return lastError();
    // PROTECTED_DACL_SECURITY_INFORMATION stops rights being inherited from the folder, so only
    // the owner's entry applies. SetSecurityInfo returns an error code, not a BOOL, hence
    // errorNumber rather than result.
    const DWORD done = SetSecurityInfo(handleOf(handle_), SE_FILE_OBJECT,
                                       DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, static_cast<ACL*>(ownerOnly.accessList()), nullptr);
    return win32::errorNumber(done);
}

int File::close()
{
    const std::intptr_t handle = std::exchange(handle_, kNone);
    if (handle == kNone || !owned_)
        return 0;
    return result(CloseHandle(handleOf(handle)));
}

int createUnique(const std::string& prefix, File& file, std::string& path)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    // sizeof kLetters is 63 with the terminating null, so indices 0 to 61 pick among the 62
    // letters and digits.
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    win32::OwnerOnly ownerOnly;
    // A taken name just leads to another draw, up to 100 times before EEXIST. The file is made
    // owner-only through its security attributes, so restrictToOwner is not needed as on POSIX.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i)
            name += kLetters[letter(random)];
        // CREATE_NEW never opens an existing file, so no two callers get the same name.
        const HANDLE made = openHandle(name, GENERIC_READ | GENERIC_WRITE | WRITE_DAC, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, static_cast<SECURITY_ATTRIBUTES*>(ownerOnly.attributes()));
        if (made == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
            continue;
        if (made == INVALID_HANDLE_VALUE)
            return lastError();
        file = File();
        file.handle_ = numberOf(made);
        path = name;
        return 0;
    }
    return EEXIST;
}

int createNewFile(const std::string& path)
{
    win32::OwnerOnly ownerOnly;
    const HANDLE made = openHandle(path, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                   static_cast<SECURITY_ATTRIBUTES*>(ownerOnly.attributes()));
    if (made == INVALID_HANDLE_VALUE)
        return lastError();
    return result(CloseHandle(made));
}

int createPrivateDirectory(const std::string& path)
{
    win32::OwnerOnly ownerOnly;
    return result(CreateDirectoryW(wide(path).c_str(), static_cast<SECURITY_ATTRIBUTES*>(ownerOnly.attributes())));
}

int renameReplacing(const std::string& from, const std::string& to)
{
    // MOVEFILE_WRITE_THROUGH returns only once the move is on disk, which stands in for
    // syncDirectory here.
    return result(MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

int renameNoReplace(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_REPLACE_EXISTING, an existing `to` makes the move fail instead of being
    // replaced.
    return result(MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH));
}

int hardLink(const std::string& from, const std::string& to)
{
    // CreateHardLinkW takes the new name first and the existing file second, the reverse of this
    // function's parameters.
    return result(CreateHardLinkW(wide(to).c_str(), wide(from).c_str(), nullptr));
}

int removeFile(const std::string& path)
{
    return result(DeleteFileW(wide(path).c_str()));
}

int removeDirectory(const std::string& path)
{
    return result(RemoveDirectoryW(wide(path).c_str()));
}

// A rename is written through (MOVEFILE_WRITE_THROUGH): there is no list of
// names to flush apart from it.
int syncDirectory(const std::string&)
{
    return 0;
}

void letOwnerWrite(const std::string& path)
{
    const std::wstring name = wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        SetFileAttributesW(name.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
}

std::FILE* readingStreamOf(char* bytes, std::size_t size)
{
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t name[MAX_PATH + 1] = {};
    // GetTempFileNameW with 0 as its unique number creates the empty file too, so every path that
    // fails below deletes it.
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"fpi", 0, name)) {
        errno = lastError();
        return nullptr;
    }
    // T: kept in memory where it can be; D: deleted when closed.
    std::FILE* stream = _wfopen(name, L"w+bTD");
    // The copy is rewound so that the library reads it from its first byte.
    if (stream && (std::fwrite(bytes, 1, size, stream) != size || std::fseek(stream, 0, SEEK_SET) != 0)) {
        std::fclose(stream);
        stream = nullptr;
    }
    // A stream that was closed has already gone through D; this DeleteFileW covers the case where
    // _wfopen itself failed.
    if (!stream)
        DeleteFileW(name);
    return stream;
}

std::string systemMessage(int error)
{
    // Numbers below kCodeBase are the C library's own; above it they are a Windows code plus
    // kCodeBase.
    if (error < win32::kCodeBase)
        return {};
    const DWORD code = static_cast<DWORD>(error - win32::kCodeBase);
    wchar_t text[512] = {};
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD length = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), text, 512, nullptr);
    // When there is no Russian text, language 0 lets the system choose its own.
    if (length == 0)
        length = FormatMessageW(flags, nullptr, code, 0, text, 512, nullptr);
    // Trailing line breaks, spaces and a final period are cut, so the words can be put inside a
    // sentence.
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L'.' ||
                          text[length - 1] == L' '))
        --length;
    return win32::narrow(std::wstring(text, length));
}

std::uint64_t fileSystemTypeOf(const std::string& path)
{
    wchar_t volume[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(wide(path).c_str(), volume, MAX_PATH))
        return 0;
    // Only a network drive is told apart here; every other volume answers 0.
    return GetDriveTypeW(volume) == DRIVE_REMOTE ? kRemoteDrive : 0;
}

}  // namespace platform
