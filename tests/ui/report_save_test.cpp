// The preview's saved report never lands on a table of the program's data
// directory, whatever path or link leads there: the same check as fpi-data's.
#include "shell_fixture.h"

#include "toolkit/report_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace uitest;

namespace {

// Returns an empty array when the file cannot be opened. A missing file therefore compares as
// empty rather than failing.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST_F(ShellTest, AReportIsNeverSavedOntoATableOrItsJournal)
{
    data.createAll({{2, "Утверждение"}});
    startProgram();
    const QByteArray results = contents(data.file("Result.db"));
    QTemporaryDir elsewhere;
    const QString link = elsewhere.filePath(QStringLiteral("evil.frp"));
    // Symbolic link from outside the data directory to a table file. The check must follow it to
    // the target.
    ASSERT_TRUE(QFile::link(data.file("Result.db"), link));
    const QString hardLink = elsewhere.filePath(QStringLiteral("hard.frp"));
    // A hard link shares the table's file, with no link to follow. POSIX link returns 0 on
    // success.
    ASSERT_EQ(::link(data.file("Result.db").toLocal8Bit().constData(), hardLink.toLocal8Bit().constData()), 0);
    // The copy lives outside the data directory. It is refused for being an SQLite database, not
    // for where it lies.
    ASSERT_TRUE(QFile::copy(data.file("TestFam.DB"), elsewhere.filePath(QStringLiteral("copy.db"))));

    struct Case {
        QString path;
        const char* reason;
    };
    // The -wal journal next to a table counts as a table file. It is refused even though the
    // report path names it directly.
    const Case cases[] = {
        {link, "это файл таблицы каталога данных"},
        {hardLink, "это файл таблицы каталога данных"},
        {data.file("Result.db-wal"), "это файл таблицы каталога данных"},
        {elsewhere.filePath(QStringLiteral("copy.db")), "это база данных SQLite"},
    };
    for (const Case& c : cases) {
        try {
            // An empty report is enough, because the path is checked before anything is written.
            toolkit::saveReportFile(toolkit::BuiltReport{}, c.path);
            ADD_FAILURE() << "saved onto " << c.path.toStdString();
        } catch (const toolkit::ReportFileError& e) {
            // The message quotes the path as given, not the resolved target, followed by the
            // case's reason.
            EXPECT_EQ(std::string(e.what()),
                      "Файл «" + c.path.toStdString() + "» не будет записан: " + c.reason + ".");
        }
    }
    EXPECT_EQ(contents(data.file("Result.db")), results);

    // An ordinary file is saved as before.
    const QString report = elsewhere.filePath(QStringLiteral("report.frp"));
    // A plain new file in the same temporary folder is still accepted and created.
    EXPECT_NO_THROW(toolkit::saveReportFile(toolkit::BuiltReport{}, report));
    EXPECT_TRUE(QFile::exists(report));
}
