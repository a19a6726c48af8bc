#include "tools/files.h"

#include "base/system_error.h"
#include "store/directory/output_target.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {
namespace {

namespace fs = std::filesystem;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor over to the caller.
    int release() { return std::exchange(fd_, -1); }
    // Closes now; the errno of a failed close, or 0.
    int close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Reads everything from a descriptor; errno of a failed read, or 0.
int readAll(int fd, std::string& out)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        out.append(buffer, size_t(n));
    }
}

// Writes everything to a descriptor; errno of a failed write, or 0.
int writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        bytes.remove_prefix(size_t(n));
    }
    return 0;
}

[[noreturn]] void refuseOutput(const std::string& shown, const std::string& reason)
{
    throw FileError("Файл «" + shown + "» не будет записан: " + reason + ".");
}

[[noreturn]] void failedOutput(const OutputTarget& target, int error)
{
    struct stat info {};
    const bool existed = stat(target.file.c_str(), &info) == 0;
    throw FileError("Файл «" + target.shown + "» не удалось записать: " + base::systemErrorText(error) +
                    (existed ? ". Прежний файл не изменён." : "."));
}

[[noreturn]] void failedInput(const std::string& shown, const std::string& reason)
{
    throw FileError("Файл «" + shown + "» не удалось прочитать: " + reason + ".");
}

}  // namespace

void guardStandardStreams()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);   // a file over the size limit fails its write and is cleaned up
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);   // takes the lowest free number: fd
}

namespace {

// Opens a regular file for reading; a directory, a FIFO, a device or a socket
// is refused without blocking on it.
int openInputFile(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        failedInput(path, base::systemErrorText(errno));
    if (!S_ISREG(info.st_mode))
        failedInput(path, base::notRegularFileText(info.st_mode));
    // Non-blocking, in case something else took the name since.
    Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        failedInput(path, base::systemErrorText(errno));
    if (fstat(fd.get(), &info) != 0)
        failedInput(path, base::systemErrorText(errno));
    if (!S_ISREG(info.st_mode))
        failedInput(path, base::notRegularFileText(info.st_mode));
    return fd.release();
}

}  // namespace

std::string readInputFile(const std::string& path)
{
    Descriptor fd(openInputFile(path));
    std::string content;
    if (const int error = readAll(fd.get(), content))
        failedInput(path, base::systemErrorText(error));
    return content;
}

LineInput::LineInput(const std::string& path)
    : shown_(path)
    , fd_(path.empty() || path == "-" ? STDIN_FILENO : openInputFile(path))
{
}

LineInput::~LineInput()
{
    if (fd_ != STDIN_FILENO)
        ::close(fd_);
}

std::optional<LineInput::Line> LineInput::next()
{
    for (;;) {
        const size_t end = buffer_.find('\n', scanned_);
        if (end != std::string::npos) {
            Line line{std::string_view(buffer_).substr(start_, end - start_), skipping_};
            start_ = scanned_ = end + 1;
            skipping_ = false;
            return line;
        }
        scanned_ = buffer_.size();
        if (buffer_.size() - start_ > kLongestLine) {
            // Too long to hold: the rest of it up to its line feed is dropped.
            skipping_ = true;
            start_ = scanned_;
        }
        if (atEnd_) {
            if (start_ == buffer_.size() && !skipping_)
                return std::nullopt;
            Line line{std::string_view(buffer_).substr(start_), skipping_};
            start_ = scanned_ = buffer_.size();
            skipping_ = false;
            return line;
        }
        readMore();
    }
}

void LineInput::readMore()
{
    buffer_.erase(0, start_);
    scanned_ -= start_;
    start_ = 0;
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const std::string reason = base::systemErrorText(errno);
            if (fd_ == STDIN_FILENO)
                throw FileError("Стандартный ввод не удалось прочитать: " + reason + ".");
            failedInput(shown_, reason);
        }
        atEnd_ = n == 0;
        buffer_.append(chunk, size_t(n));
        return;
    }
}

OutputTarget checkOutputTarget(const std::string& path, const std::string& dataDirectory)
{
    const store::CheckedTarget checked = store::checkedOutputTarget(path, dataDirectory);
    if (!checked.problem.empty())
        refuseOutput(path, checked.problem);
    return {path, checked.file};
}

void replaceFile(const OutputTarget& target, std::string_view bytes)
{
    replaceFileStreamed(target, [bytes](const OutputSink& sink) { sink(bytes); });
}

namespace {

// A write to the temporary file that failed, with its errno.
struct WriteFailure {
    int error;
};

}  // namespace

void replaceFileStreamed(const OutputTarget& target, const std::function<void(const OutputSink&)>& write)
{
    const fs::path file(target.file);
    std::string temporary = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    Descriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        failedOutput(target, errno);

    int error = fchmod(fd.get(), S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
    off_t written = 0;
    try {
        if (!error)
            write([&](std::string_view bytes) {
                if (const int e = writeAll(fd.get(), bytes))
                    throw WriteFailure{e};
                written += static_cast<off_t>(bytes.size());
            });
    } catch (const WriteFailure& failure) {
        error = failure.error;
    } catch (...) {
        fd.close();
        unlink(temporary.c_str());
        throw;
    }
    if (!error && fsync(fd.get()) != 0)
        error = errno;
    struct stat info {};
    if (!error && fstat(fd.get(), &info) != 0)
        error = errno;
    if (!error && info.st_size != written)
        error = EIO;
    const int closeError = fd.close();
    if (!error)
        error = closeError;
    if (!error && rename(temporary.c_str(), target.file.c_str()) != 0)
        error = errno;
    if (error) {
        unlink(temporary.c_str());
        failedOutput(target, error);
    }
    // The new name reaches the disk with the directory; a file system that
    // cannot flush a directory still has the file written and renamed.
    Descriptor directory(open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        fsync(directory.get());
}

void checkStandardOutput(const std::string& dataDirectory)
{
    struct stat info {};
    if (fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode))
        return;
    if (store::isDataDirectoryTable(info.st_dev, info.st_ino, dataDirectory))
        throw FileError("Стандартный вывод не будет записан: это файл таблицы каталога данных.");
}

void writeStandardOutput(std::string_view bytes)
{
    if (const int error = writeAll(STDOUT_FILENO, bytes))
        throw FileError("Не удалось записать стандартный вывод: " + base::systemErrorText(error) + ".");
}

void finishStandardOutput()
{
    struct stat info {};
    if (fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode) && fsync(STDOUT_FILENO) != 0)
        throw FileError("Не удалось записать стандартный вывод: " + base::systemErrorText(errno) + ".");
}

}  // namespace tools
