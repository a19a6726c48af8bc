// Processes, users and sockets of a POSIX system (Linux): see system.h.
#include "base/platform/system.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

namespace platform {

std::tm utcTime(std::time_t time)
{
    std::tm utc{};
    ::gmtime_r(&time, &utc);
    return utc;
}

std::int64_t processId()
{
    return ::getpid();
}

bool processGone(std::int64_t id)
{
    // Signal 0 tests only that the process exists. Success, or EPERM for another user's process,
    // both mean it still runs; only ESRCH means it is gone.
    return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

std::string userDataRoot()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, and an empty one fails the '/' test as well.
    if (data && data[0] == '/')
        return data;
    const char* home = std::getenv("HOME");
    std::string folder = home && home[0] ? home : "";
    // With HOME unset or empty, the home comes from the password entry of the effective user; if
    // that fails too the result is empty, not "/.local/share".
    if (folder.empty())
        if (const passwd* pw = ::getpwuid(::geteuid()))
            folder = pw->pw_dir;
    return folder.empty() ? folder : folder + "/.local/share";
}

std::string userAtHost()
{
    std::string user;
    if (const passwd* pw = ::getpwuid(::geteuid()))
        user = pw->pw_name;
    else
        user = std::to_string(::geteuid());
    char host[256] = {};
    // One byte is held back so the name stays terminated if it is truncated. On failure the host
    // is empty, giving "user@".
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    return user + "@" + host;
}

bool socketReady(int socket, bool forWriting, std::chrono::milliseconds wait)
{
    pollfd waiting{socket, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    // Only a positive count is true: 0 is a timeout and -1 an error. An error or hangup event on
    // the socket also makes the count positive.
    return ::poll(&waiting, 1, static_cast<int>(wait.count())) > 0;
}

void guardStandardStreams()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);   // a file over the size limit fails its write and is cleaned up
    // open takes the lowest free number, so checking 0 to 2 in order fills each closed one with
    // the right number, and files opened later never take a standard number.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);   // takes the lowest free number: fd
}

UsersLock::UsersLock(const std::string& path)
{
    // A bare file name has an empty parent and locks the current directory.
    const std::string directory = std::filesystem::u8path(path).parent_path().u8string();
    handle_ = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    retry();
}

void UsersLock::retry()
{
    // Only contention counts as busy. A failed open (handle_ -1) or any other flock error leaves
    // busy_ false with nothing locked; EINTR counts as busy so retry() tries again.
    busy_ = handle_ >= 0 && ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) != 0 &&
            (errno == EWOULDBLOCK || errno == EINTR);
}

UsersLock::~UsersLock()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

}  // namespace platform
