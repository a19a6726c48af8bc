// The program's log: appended to its file, owner-only, made only when there is
// something to say, and never written through a link.
#include "toolkit/program_log.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as an empty array, so a missing log compares as empty.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(ProgramLog, LinesAreAppendedToAnOwnerOnlyFileMadeAtTheFirstLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fpi.log"));
    toolkit::writeLogTo(path);
    EXPECT_FALSE(QFile::exists(path)) << "nothing said, no file";
    toolkit::logDetail(QStringLiteral("Таблица «Result» (сервер «db:5432»): связь прервана"));
    toolkit::logDetail(QStringLiteral("вторая строка"));
    const QList<QByteArray> lines = contents(path).split('\n');
    // Both lines end in '\n', so splitting gives three pieces, the last one empty.
    ASSERT_EQ(lines.size(), 3);
    // Only the end of each line is checked, so whatever the log writes before the space and the
    // text is left open.
    EXPECT_TRUE(lines[0].endsWith(" Таблица «Result» (сервер «db:5432»): связь прервана"));
    EXPECT_TRUE(lines[1].endsWith(" вторая строка"));
    struct stat st {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ProgramLog, ALinkInPlaceOfTheLogIsNeverWrittenThrough)
{
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("Result.db"));
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("SQLite format 3");
    file.close();
    const QString path = dir.filePath(QStringLiteral("fpi.log"));
    // The log path is made a symbolic link to a file that looks like a table; writing through it
    // would change that file's bytes.
    ASSERT_TRUE(QFile::link(table, path));
    toolkit::writeLogTo(path);
    toolkit::logDetail(QStringLiteral("строка"));
    EXPECT_EQ(contents(table), QByteArray("SQLite format 3"));
    // Sets the log path back to empty before the temporary directory is removed, so later tests do
    // not log into it.
    toolkit::writeLogTo(QString());
}
