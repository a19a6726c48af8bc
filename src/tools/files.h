#pragma once
// The files fpi-data reads and writes. Inputs must be regular files and are
// read whole or line by line; outputs never land on a table of a data directory, never on
// anything but a regular file, and replace the previous file only once
// every byte is written and flushed. Every failure raises FileError.

#include "base/platform/files.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tools {

// A file that may not or cannot be read or written. The message is Russian,
// names the file and the reason, and is ready to be printed as it stands.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Process set-up before any command runs: a write to a pipe whose reader has
// gone, or beyond the file size limit, fails with an error instead of killing
// the process (so it is reported and the temporary file removed), and a closed
// standard stream is held by /dev/null (read-only for the output, so writes
// to it fail) so that no file opened later takes its number.
void guardStandardStreams();

// The whole content of a regular file; a directory, a FIFO, a device or a
// socket is refused without blocking on it.
std::string readInputFile(const std::string& path);

// An input read line by line, holding one line at a time however long the
// input: a regular file checked as readInputFile checks it, or standard input
// for "-" or an empty path.
class LineInput {
public:
    // Longer lines are not held: they come back cut, marked too long.
    static constexpr size_t kLongestLine = size_t(1) << 20;

    struct Line {
        std::string_view text;   // without its line feed; valid until the next call
        bool tooLong = false;
    };

    explicit LineInput(const std::string& path);
    LineInput(const LineInput&) = delete;
    LineInput& operator=(const LineInput&) = delete;

    // The next line, or nothing at the end of the input.
    std::optional<Line> next();

private:
    void readMore();

    std::string shown_;
    bool standardInput_;
    platform::File file_;
    std::string buffer_;
    size_t start_ = 0;     // where the next line begins in buffer_
    size_t scanned_ = 0;   // buffer_ holds no line feed between start_ and here
    bool skipping_ = false;
    bool atEnd_ = false;
};

// Where an output goes: the path as the user gave it (for messages) and the
// file actually replaced (symbolic links and ".." resolved).
struct OutputTarget {
    std::string shown;
    std::string file;
};

// Checks, before anything is opened for writing, that `path` may be replaced
// by an output of a command working on the data directory `dataDirectory`.
// Refused: an existing path that is not a regular file; a table file of that
// directory or its -wal, -shm or -journal companion, however it is reached
// (same device and inode, or the same name in the same directory); any
// existing SQLite database; a companion of an existing SQLite database.
OutputTarget checkOutputTarget(const std::string& path, const std::string& dataDirectory);

// Writes `bytes` to a new owner-only temporary file beside the target,
// flushes it to the disk, checks its size and renames it over the target.
// On failure the target is left as it was and the temporary file is removed.
void replaceFile(const OutputTarget& target, std::string_view bytes);

// Takes the next bytes of an output made piece by piece; raises when they cannot be written.
using OutputSink = std::function<void(std::string_view bytes)>;
// The same for an output too large to hold: `write` hands every byte to the
// sink. Whatever `write` raises passes through, the target left as it was.
void replaceFileStreamed(const OutputTarget& target, const std::function<void(const OutputSink&)>& write);

// Refuses a standard output that is a table file of the data directory or
// its companion (a shell appending to it has not truncated it yet).
void checkStandardOutput(const std::string& dataDirectory);
// Writes all of `bytes` to standard output, checking every write.
void writeStandardOutput(std::string_view bytes);
// Flushes standard output to the disk when it is a regular file.
void finishStandardOutput();

}  // namespace tools
