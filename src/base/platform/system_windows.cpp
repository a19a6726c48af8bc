// Processes, users and sockets of Windows: see system.h.
#include "base/platform/system.h"

#include "base/platform/win32.h"

#include <winsock2.h>
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace platform {

std::tm utcTime(std::time_t time)
{
    std::tm utc{};
    gmtime_s(&utc, &time);
    return utc;
}

std::int64_t processId()
{
    return GetCurrentProcessId();
}

bool processGone(std::int64_t id)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER;   // no such process (not: not ours to ask)
    DWORD exitCode = 0;
    const bool ended = GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

std::string userDataRoot()
{
    if (const DWORD size = GetEnvironmentVariableW(L"APPDATA", nullptr, 0)) {
        std::wstring folder(size, L'\0');
        folder.resize(GetEnvironmentVariableW(L"APPDATA", folder.data(), size));
        if (!folder.empty())
            return win32::narrow(folder);
    }
    wchar_t* known = nullptr;
    std::string folder;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known) == S_OK)
        folder = win32::narrow(known);
    CoTaskMemFree(known);
    return folder;
}

std::string userAtHost()
{
    wchar_t user[257] = {};
    DWORD userLength = 257;
    if (!GetUserNameW(user, &userLength))
        user[0] = L'\0';
    wchar_t host[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD hostLength = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(host, &hostLength))
        host[0] = L'\0';
    return win32::narrow(user) + "@" + win32::narrow(host);
}

bool socketReady(int socket, bool forWriting, std::chrono::milliseconds wait)
{
    WSAPOLLFD waiting{static_cast<SOCKET>(socket), static_cast<SHORT>(forWriting ? POLLWRNORM : POLLRDNORM), 0};
    return WSAPoll(&waiting, 1, static_cast<INT>(wait.count())) > 0;
}

// Windows sends no signal for a reader that went away or a file too large:
// the write fails with its error, which the caller reports.
void guardStandardStreams()
{
}

namespace {

// One byte far beyond the locks SQLite takes (at 1 GiB) and any real file's size.
constexpr DWORD kLockedByteHigh = 0x40000000;

bool lockFile(std::intptr_t handle)
{
    OVERLAPPED at{};
    at.OffsetHigh = kLockedByteHigh;
    return LockFileEx(reinterpret_cast<HANDLE>(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                      0, &at);
}

}  // namespace

UsersLock::UsersLock(const std::string& path)
{
    const HANDLE file = CreateFileW(win32::wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    handle_ = file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(file);
    retry();
}

void UsersLock::retry()
{
    busy_ = handle_ != -1 && !lockFile(handle_) && GetLastError() == ERROR_LOCK_VIOLATION;
}

UsersLock::~UsersLock()
{
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace platform
