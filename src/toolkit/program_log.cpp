#include "toolkit/program_log.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

Q_LOGGING_CATEGORY(lcProgram, "fpi")

namespace toolkit {
namespace {

constexpr off_t kLargestLog = 1 << 20;
QByteArray logPath_;   // opened at the first line, so a quiet run leaves no file
int logFile_ = -1;
QtMessageHandler previous_ = nullptr;

// O_NOFOLLOW and the check of the opened file: never a table through a link, never a device.
int openLog(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kLargestLog)
        std::rename(path.constData(), (path + ".1").constData());
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void writeLine(const QByteArray& line)
{
    const char* data = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(logFile_, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;   // a log that cannot be written must not stop the program
        data += written;
        left -= written;
    }
}

// A note Qt prints on every start where no session gave a runtime
// directory (a kiosk, a service, root): nothing a user can act on.
bool idleNote(const QString& text)
{
    return text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

// The file holds the program's own lines; Qt's own notes go to the standard error stream only.
void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (idleNote(text))
        return;
    if (previous_)
        previous_(type, context, text);
    if (qstrcmp(context.category, lcProgram().categoryName()) != 0)
        return;
    if (logFile_ < 0 && !logPath_.isEmpty())
        logFile_ = openLog(std::exchange(logPath_, QByteArray()));
    if (logFile_ >= 0)
        writeLine(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")).toUtf8() +
                  text.toUtf8() + '\n');
}

}  // namespace

void writeLogTo(const QString& path)
{
    if (logFile_ >= 0)
        ::close(logFile_);
    logFile_ = -1;
    logPath_ = path.toLocal8Bit();
    if (!previous_)
        previous_ = qInstallMessageHandler(handleMessage);
}

void logDetail(const QString& text)
{
    qCWarning(lcProgram).noquote() << text;
}

}  // namespace toolkit
