/*
 * Handles the files fpi-data reads and writes. Inputs are checked to be regular files, both before
 * and after opening, and are then read whole or line by line through LineInput. Outputs are
 * checked against the data directory, written through platform::replaceDurably, and standard
 * output is synced when it is a regular file. Each failure raises FileError with a Russian message
 * that names the file; the refuse and failed helpers build these messages. LineInput keeps buffer_
 * with the start_ and scanned_ positions, and next() calls readMore() for another chunk only when
 * no line feed follows scanned_.
 */
#include "tools/files.h"

#include "base/platform/files.h"
#include "base/platform/system.h"
#include "base/system_error.h"
#include "store/directory/output_target.h"

namespace tools {
namespace {

// Used when a path is refused before anything is opened for writing.
[[noreturn]] void refuseOutput(const std::string& shown, const std::string& reason)
{
    throw FileError("Файл «" + shown + "» не будет записан: " + reason + ".");
}

// Checks whether target.file exists after the failure, and only then adds that the previous file
// is unchanged.
[[noreturn]] void failedOutput(const OutputTarget& target, int error)
{
    platform::FileStatus info;
    const bool existed = platform::statusOf(target.file, info) == 0;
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
    platform::guardStandardStreams();
}

namespace {

// Opens a regular file for reading; a directory, a FIFO, a device or a socket
// is refused without blocking on it.
platform::File openInputFile(const std::string& path)
{
    platform::FileStatus info;
    // The name is checked first, so a FIFO or device is refused before open() could block on it.
    if (const int error = platform::statusOf(path, info))
        failedInput(path, base::systemErrorText(error));
    if (info.kind != platform::FileKind::Regular)
        failedInput(path, base::notRegularFileText(info.kind));
    // Never blocking, in case something else took the name since.
    platform::File file(path, platform::OpenFor::Reading);
    if (!file.isOpen())
        failedInput(path, base::systemErrorText(file.error()));
    // The opened handle is checked again, because the name may point elsewhere since the first
    // check; the handle is what is read.
    if (const int error = file.status(info))
        failedInput(path, base::systemErrorText(error));
    if (info.kind != platform::FileKind::Regular)
        failedInput(path, base::notRegularFileText(info.kind));
    return file;
}

// Reads everything from a file; why a read failed, or 0.
int readAll(platform::File& file, std::string& out)
{
    // Reads in 64 KiB chunks until a read returns zero bytes. On an error the bytes already
    // appended stay in `out`.
    char buffer[65536];
    for (;;) {
        std::size_t got = 0;
        if (const int error = file.read(buffer, sizeof buffer, got))
            return error;
        if (got == 0)
            return 0;
        out.append(buffer, got);
    }
}

}  // namespace

// Holds the whole file in memory. Open or read failures become FileError naming the path.
std::string readInputFile(const std::string& path)
{
    platform::File file = openInputFile(path);
    std::string content;
    if (const int error = readAll(file, content))
        failedInput(path, base::systemErrorText(error));
    return content;
}

// Members are set in declaration order, so standardInput_ is known before file_ is chosen from it.
// A bad path throws FileError from openInputFile inside the constructor.
LineInput::LineInput(const std::string& path)
    : shown_(path)
    , standardInput_(path.empty() || path == "-")
    , file_(standardInput_ ? platform::File::standardInput() : openInputFile(path))
{
}

std::optional<LineInput::Line> LineInput::next()
{
    for (;;) {
        // The search starts at scanned_, so bytes already searched for a line feed are not
        // searched again after readMore.
        const size_t end = buffer_.find('\n', scanned_);
        if (end != std::string::npos) {
            // The view points into buffer_, and readMore erases its front, so it holds only until
            // the next call. While a too-long line was being skipped, start_ was moved past the
            // dropped bytes. The line comes back as only its tail, with tooLong set.
            Line line{std::string_view(buffer_).substr(start_, end - start_), skipping_};
            start_ = scanned_ = end + 1;
            skipping_ = false;
            return line;
        }
        scanned_ = buffer_.size();
        // More than kLongestLine bytes without a line feed: everything held is dropped, and the
        // line is marked too long. For a 1.5 MiB line, the first 1 MiB or more goes and only the
        // rest returns.
        if (buffer_.size() - start_ > kLongestLine) {
            // Too long to hold: the rest of it up to its line feed is dropped.
            skipping_ = true;
            start_ = scanned_;
        }
        // At the end of input, nothing left and no line being skipped means no more lines. An
        // empty input gives nullopt on the first call, and a final line feed adds no empty line.
        // Otherwise the last line, which lacks its line feed, is returned.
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
    // The consumed prefix is dropped and the positions shifted, so the buffer holds only the
    // current partial line plus one chunk.
    buffer_.erase(0, start_);
    scanned_ -= start_;
    start_ = 0;
    char chunk[65536];
    std::size_t got = 0;
    if (const int error = file_.read(chunk, sizeof chunk, got)) {
        const std::string reason = base::systemErrorText(error);
        // Standard input has no path to name, so it gets its own message.
        if (standardInput_)
            throw FileError("Стандартный ввод не удалось прочитать: " + reason + ".");
        failedInput(shown_, reason);
    }
    // A read of zero bytes marks the end; next() then returns what is left.
    atEnd_ = got == 0;
    buffer_.append(chunk, got);
}

OutputTarget checkOutputTarget(const std::string& path, const std::string& dataDirectory)
{
    const store::CheckedTarget checked = store::checkedOutputTarget(path, dataDirectory);
    // Any problem that store::checkedOutputTarget reports refuses the output before anything is
    // opened.
    if (!checked.problem.empty())
        refuseOutput(path, checked.problem);
    return {path, checked.file};
}

void replaceFile(const OutputTarget& target, std::string_view bytes)
{
    // The whole byte range goes to the sink in a single call.
    replaceFileStreamed(target, [bytes](const OutputSink& sink) { sink(bytes); });
}

namespace {

// A write to the temporary file that failed, with its error number.
struct WriteFailure {
    int error;
};

}  // namespace

void replaceFileStreamed(const OutputTarget& target, const std::function<void(const OutputSink&)>& write)
{
    // An error number from put is carried out of `write` as WriteFailure. It is caught inside the
    // callback and returned to replaceDurably. Any other exception from `write` passes through
    // unchanged.
    const int error = platform::replaceDurably(target.file, [&write](const platform::Put& put) {
        try {
            write([&put](std::string_view bytes) {
                if (const int e = put(bytes))
                    throw WriteFailure{e};
            });
        } catch (const WriteFailure& failure) {
            return failure.error;
        }
        return 0;
    });
    // A nonzero error from replaceDurably becomes a FileError through failedOutput.
    if (error)
        failedOutput(target, error);
}

void checkStandardOutput(const std::string& dataDirectory)
{
    platform::FileStatus info;
    // Only a regular-file standard output is compared with the tables. A pipe, a terminal, or a
    // status that cannot be read passes.
    if (platform::File::standardOutput().status(info) != 0 || info.kind != platform::FileKind::Regular)
        return;
    // Compares by device and file index, so any name by which the table file is reached is caught.
    if (store::isDataDirectoryTable(info.id.device, info.id.index, dataDirectory))
        throw FileError("Стандартный вывод не будет записан: это файл таблицы каталога данных.");
}

void writeStandardOutput(std::string_view bytes)
{
    if (const int error = platform::File::standardOutput().writeAll(bytes))
        throw FileError("Не удалось записать стандартный вывод: " + base::systemErrorText(error) + ".");
}

void finishStandardOutput()
{
    platform::File output = platform::File::standardOutput();
    platform::FileStatus info;
    // A pipe or terminal is not synced, and a failed status skips the sync.
    if (output.status(info) != 0 || info.kind != platform::FileKind::Regular)
        return;
    if (const int error = output.sync())
        throw FileError("Не удалось записать стандартный вывод: " + base::systemErrorText(error) + ".");
}

}  // namespace tools
