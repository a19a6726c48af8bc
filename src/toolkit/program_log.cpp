#include "toolkit/program_log.h"

#include "base/platform/files.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcProgram, "fpi")

namespace toolkit {
namespace {

constexpr std::uint64_t kLargestLog = 1 << 20;
QByteArray logPath_;   // opened at the first line, so a quiet run leaves no file
platform::File logFile_;
QtMessageHandler previous_ = nullptr;

// Never through a link and checked once open: never a table by another name, never a device.
platform::File openLog(const QByteArray& path)
{
    const std::string name = path.toStdString();
    platform::FileStatus st;
    if (platform::statusOf(name, st, platform::Links::NoFollow) == 0 && st.kind == platform::FileKind::Regular &&
        st.size > kLargestLog)
        platform::renameReplacing(name, name + ".1");
    platform::File file(name, platform::OpenFor::Appending);
    if (file.isOpen() && (file.status(st) != 0 || st.kind != platform::FileKind::Regular || st.links > 1))
        file.close();
    return file;
}

void writeLine(const QByteArray& line)
{
    // A log that cannot be written must not stop the program.
    logFile_.writeAll(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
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
    if (!logFile_.isOpen() && !logPath_.isEmpty())
        logFile_ = openLog(std::exchange(logPath_, QByteArray()));
    if (logFile_.isOpen())
        writeLine(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")).toUtf8() +
                  text.toUtf8() + '\n');
}

}  // namespace

void writeLogTo(const QString& path)
{
    logFile_.close();
    logPath_ = path.toUtf8();
    if (!previous_)
        previous_ = qInstallMessageHandler(handleMessage);
}

void logDetail(const QString& text)
{
    qCWarning(lcProgram).noquote() << text;
}

}  // namespace toolkit
