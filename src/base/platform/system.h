#pragma once
// The operating system's processes, users and sockets, behind one interface
// (system_posix.cpp, system_windows.cpp, chosen by the build); see files.h.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// The calendar time of `time` in UTC.
std::tm utcTime(std::time_t time);

// This process's number.
std::int64_t processId();
// True only when no process `id` runs any more (not merely one of another user).
bool processGone(std::int64_t id);

// The folder where the user's programs keep their data: $XDG_DATA_HOME when
// it is an absolute path, otherwise ~/.local/share (POSIX); the roaming
// application data, %APPDATA% (Windows). Empty when there is none. The
// windows and fpi-data find the user's data directory under it alike.
std::string userDataRoot();

// The user this program runs as and the machine, as "user@host".
std::string userAtHost();

// Waits up to `wait` for the socket (as libpq gives it) to be readable, or
// writable; true when it is.
bool socketReady(int socket, bool forWriting, std::chrono::milliseconds wait);

// A program writing to files and pipes: a reader that went away or a file
// over the size limit fails the write (and is reported) rather than ending
// the program; a standard stream that was closed reads or writes nothing.
void guardStandardStreams();

// An exclusive lock among the programs that use the file `path` (a table),
// held until the object ends or the process dies. It never touches the
// file's own locks: on POSIX it is an flock of the directory holding the
// file (closing another descriptor of the file would drop the locks SQLite
// holds on it), on Windows a lock of one byte of the file far beyond those
// SQLite locks.
class UsersLock {
public:
    // Tries once. Where the lock cannot be had at all (some network file
    // systems) it is not busy, and nothing is kept apart.
    explicit UsersLock(const std::string& path);
    ~UsersLock();
    UsersLock(const UsersLock&) = delete;
    UsersLock& operator=(const UsersLock&) = delete;
    bool busy() const { return busy_; }   // another holds it: retry later
    void retry();

private:
    std::intptr_t handle_ = -1;
    bool busy_ = false;
};

}  // namespace platform
