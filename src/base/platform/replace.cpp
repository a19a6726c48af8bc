// The durable replace of a file, the same on every system over files.h.
#include "base/platform/files.h"

#include <cerrno>
#include <optional>
#include <utility>

namespace platform {
namespace {

struct InjectedFailure {
    detail::ReplaceStep step;
    int error;
};

std::optional<InjectedFailure>& injected()
{
    static std::optional<InjectedFailure> failure;
    return failure;
}

// Takes the step, unless a test makes it fail: then it is not taken (a
// close is: a failed close has closed the file all the same).
template <typename Step>
int step(detail::ReplaceStep which, const Step& take)
{
    const auto& failure = injected();
    if (!failure || failure->step != which)
        return take();
    if (which == detail::ReplaceStep::Close)
        take();
    return failure->error;
}

// The folder part of a path, with its separator ("" for a bare name).
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of(kPathSeparators);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

int replaceDurably(const std::string& target, const std::function<int(const Put& put)>& write)
{
    const std::string folder = folderOf(target);
    File file;
    std::string temporary;
    int error = step(detail::ReplaceStep::Create, [&] {
        return createUnique(folder + "." + target.substr(folder.size()) + ".", file, temporary);
    });
    if (error && temporary.empty())
        return error;
    std::uint64_t written = 0;
    try {
        if (!error)
            error = write([&](std::string_view bytes) {
                const int e = step(detail::ReplaceStep::Write, [&] { return file.writeAll(bytes); });
                written += e == 0 ? bytes.size() : 0;
                return e;
            });
    } catch (...) {
        file.close();
        removeFile(temporary);
        throw;
    }
    if (!error)
        error = step(detail::ReplaceStep::Flush, [&] { return file.sync(); });
    FileStatus status;
    if (!error)
        error = file.status(status);
    if (!error && status.size != written)
        error = EIO;
    const int closeError = step(detail::ReplaceStep::Close, [&] { return file.close(); });
    if (!error)
        error = closeError;
    if (!error)
        error = step(detail::ReplaceStep::Rename, [&] { return renameReplacing(temporary, target); });
    if (error) {
        removeFile(temporary);
        return error;
    }
    // The new name reaches the disk with the directory; a file system that
    // cannot flush a directory still has the file written and renamed.
    syncDirectory(folder.empty() ? "." : folder);
    return 0;
}

namespace detail {

ReplaceFailure::ReplaceFailure(ReplaceStep step, int error)
{
    injected() = InjectedFailure{step, error};
}

ReplaceFailure::~ReplaceFailure()
{
    injected().reset();
}

}  // namespace detail
}  // namespace platform
