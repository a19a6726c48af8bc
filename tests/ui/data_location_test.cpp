// Which data directory the program opens, and its making from the template on
// the first start of an installed program.
#include "shell_fixture.h"

#include "toolkit/data_location.h"
#include "ui/data_location.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// QFileInfo sets the User flags together with the Owner ones when the test process owns the entry,
// so the expected set carries both. Group and others get no bits at all.
const QFileDevice::Permissions kOwnerOnlyDirectory =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
    QFileDevice::WriteUser | QFileDevice::ExeUser;
// This is the same owner-only rule for the table files, without execute bits.
const QFileDevice::Permissions kOwnerOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// Returns the number of rows in the table, or -1 when the file cannot be opened read-only, the
// statement does not prepare, or no row comes back. A missing file or table therefore differs from
// an empty one, which gives 0.
int rowCount(const QString& file, const char* table)
{
    sqlite3* db = nullptr;
    int rows = -1;
    // The handle is closed below even when opening fails, because SQLite may allocate it on a
    // failed open. Closing a null handle is harmless.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // The table name is put in double quotes so that it is read as an identifier.
        const std::string sql = std::string("SELECT COUNT(*) FROM \"") + table + "\"";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            rows = sqlite3_column_int(statement, 0);
        // Finalizing a null statement is a no-op, so this runs whether or not prepare succeeded.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

// An installed layout: a bin folder without Data, a template of three tables,
// and a user's data root that is still empty.
class DataLocationTest : public ::testing::Test {
protected:
    // The template holds two subjects, two items and an empty results table. Those are the 2, 2
    // and 0 rows the copy is later checked for.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(bin()));
        templateData.createSubjects({{"Иванов", "Иван", "Иванович"}, {"Петров", "Пётр", "Петрович"}});
        templateData.createQuestionnaire({{1, "Демонстрационный вопрос"}, {2, "Ещё один"}});
        templateData.createResults();
    }
    // bin and the user root both sit under the temporary root. QTemporaryDir removes the whole
    // tree when the fixture is destroyed.
    QString bin() const { return root.filePath(QStringLiteral("usr/bin")); }
    QString userRoot() const { return root.filePath(QStringLiteral("home/.local/share")); }
    QString templateDirectory() const { return QString::fromStdString(templateData.path()); }
    // The application folder name is "fpi" and the data directory name is "Data". The expected
    // results are either bin/Data/ or userRoot/fpi/Data/, each with a trailing separator.
    toolkit::DataLocation location() const
    {
        return toolkit::chooseDataDirectory(bin(), userRoot(), QStringLiteral("fpi"), QStringLiteral("Data"));
    }

    QTemporaryDir root;
    uitest::DataDirectory templateData;
};

}  // namespace

TEST_F(DataLocationTest, DataBesideTheExecutableWinsAndNothingIsMade)
{
    // A directory named Data beside the executable is all it takes for the portable layout to be
    // chosen.
    ASSERT_TRUE(QDir().mkpath(bin() + QStringLiteral("/Data")));
    const toolkit::DataLocation found = location();
    EXPECT_TRUE(found.besideExecutable);
    EXPECT_EQ(found.directory, bin() + QStringLiteral("/Data/"));

    // For the portable location, prepare returns the directory unchanged and gives no notice. It
    // creates nothing under the user root.
    const ui::PreparedData prepared = ui::prepareDataDirectory(found, templateDirectory());
    EXPECT_EQ(prepared.directory, (bin() + QStringLiteral("/Data/")).toStdString());
    EXPECT_TRUE(prepared.notice.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(userRoot()));
    // The portable directory is used as it is, even when empty.
    EXPECT_TRUE(QDir(bin() + QStringLiteral("/Data")).isEmpty());
}

TEST_F(DataLocationTest, WithoutADirectoryBesideTheUsersDataDirectoryIsChosen)
{
    // The user directory is the user root, then the application folder, then the data name, ending
    // with a separator.
    const QString expected = userRoot() + QStringLiteral("/fpi/Data/");
    EXPECT_EQ(location().directory, expected);
    EXPECT_FALSE(location().besideExecutable);
    // A file called Data beside the program is not a data directory.
    QFile file(bin() + QStringLiteral("/Data"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(location().directory, expected);
    EXPECT_FALSE(location().besideExecutable);
}

TEST_F(DataLocationTest, RunningProgramLooksBesideItsOwnExecutable)
{
    // The test programs are built beside the sample data directory.
    const toolkit::DataLocation found = toolkit::locateDataDirectory(QStringLiteral("fpi"), QStringLiteral("Data"));
    EXPECT_TRUE(found.besideExecutable);
    EXPECT_EQ(found.directory, QCoreApplication::applicationDirPath() + QStringLiteral("/Data/"));
}

// Without a directory beside it, the user's own: where the test's main put
// $XDG_DATA_HOME, as the layers without Qt find it too (Qt's test mode,
// which the main turns on, would have named another folder).
TEST_F(DataLocationTest, WithoutADirectoryBesideItTheUsersFolderByTheRuleWithoutQt)
{
    // A data name that does not exist beside the executable forces the user folder. The expected
    // path is built from HOME plus .local/share, which is where the test's main puts
    // XDG_DATA_HOME.
    const toolkit::DataLocation found =
        toolkit::locateDataDirectory(QStringLiteral("fpi"), QStringLiteral("Нет такого каталога"));
    EXPECT_FALSE(found.besideExecutable);
    EXPECT_EQ(found.directory,
              qEnvironmentVariable("HOME") + QStringLiteral("/.local/share/fpi/Нет такого каталога/"));
}

TEST_F(DataLocationTest, FirstStartMakesAnOwnerOnlyCopyOfTheTemplateAndSaysWhere)
{
    // The user directory does not exist yet, so this call copies the template.
    const ui::PreparedData prepared = ui::prepareDataDirectory(location(), templateDirectory());
    const QString directory = userRoot() + QStringLiteral("/fpi/Data");
    EXPECT_EQ(prepared.directory, (directory + QLatin1Char('/')).toStdString());
    EXPECT_FALSE(prepared.failed);
    // The notice names the directory that was made and mentions the command that loads items into
    // it.
    EXPECT_TRUE(prepared.notice.contains(directory)) << prepared.notice.toStdString();
    EXPECT_TRUE(prepared.notice.contains(QStringLiteral("fpi-data import-items"))) << prepared.notice.toStdString();

    // Both the data directory and its parent fpi are made owner-only, not just the innermost one.
    EXPECT_EQ(QFileInfo(directory).permissions(), kOwnerOnlyDirectory);
    EXPECT_EQ(QFileInfo(userRoot() + QStringLiteral("/fpi")).permissions(), kOwnerOnlyDirectory);
    // Hidden entries are listed too, so a leftover temporary file would make the list differ from
    // the three table files.
    EXPECT_EQ(QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({QStringLiteral("FpiBd.db"), QStringLiteral("Result.db"), QStringLiteral("TestFam.DB")}));
    for (const char* file : {"TestFam.DB", "FpiBd.db", "Result.db"})
        EXPECT_EQ(QFileInfo(directory + QLatin1Char('/') + QLatin1String(file)).permissions(), kOwnerOnlyFile) << file;
    // The copies keep the template's rows: two subjects, two items, no results.
    EXPECT_EQ(rowCount(directory + QStringLiteral("/TestFam.DB"), "TestFam"), 2);
    EXPECT_EQ(rowCount(directory + QStringLiteral("/FpiBd.db"), "FpiBd"), 2);
    EXPECT_EQ(rowCount(directory + QStringLiteral("/Result.db"), "Result"), 0);
}

TEST_F(DataLocationTest, LaterStartsUseTheDirectoryAsItIsWithoutANotice)
{
    // The first call must actually create the directory, which a non-empty notice shows. The row
    // inserted next is then checked to survive the later calls.
    ASSERT_FALSE(ui::prepareDataDirectory(location(), templateDirectory()).notice.isEmpty());
    const QString subjects = userRoot() + QStringLiteral("/fpi/Data/TestFam.DB");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(subjects.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO TestFam VALUES ('Сидоров', 'Сидор', 'Сидорович')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    // The directory already exists, so it is used as it is. There is no notice, and the subject
    // added by hand stays, giving 3 rows.
    const ui::PreparedData again = ui::prepareDataDirectory(location(), templateDirectory());
    EXPECT_TRUE(again.notice.isEmpty()) << again.notice.toStdString();
    EXPECT_FALSE(again.failed);
    EXPECT_EQ(rowCount(subjects, "TestFam"), 3);

    // Even without the template (a package removed meanwhile) the user's tables stay.
    QDir(templateDirectory()).removeRecursively();
    // Removing the template afterwards changes nothing for an existing directory: still no notice,
    // still 3 rows.
    EXPECT_TRUE(ui::prepareDataDirectory(location(), templateDirectory()).notice.isEmpty());
    EXPECT_EQ(rowCount(subjects, "TestFam"), 3);
}

// The incomplete template is tried first, while the rest of the template still exists. The second
// pass then removes it entirely. Each pass must leave no data directory behind.
TEST_F(DataLocationTest, MissingOrIncompleteTemplateIsToldAndNothingIsMade)
{
    const QString directory = userRoot() + QStringLiteral("/fpi/Data");
    for (const bool whole : {false, true}) {
        if (whole)
            QDir(templateDirectory()).removeRecursively();
        else
            QFile::remove(templateDirectory() + QStringLiteral("FpiBd.db"));
        const ui::PreparedData prepared = ui::prepareDataDirectory(location(), templateDirectory());
        EXPECT_TRUE(prepared.failed);
        // The notice begins with the directory that was not made and the reason. It then names the
        // template path and the command that builds tables.
        EXPECT_TRUE(prepared.notice.startsWith(QStringLiteral("Каталог данных «%1» не создан: не найден образец таблиц")
                                                   .arg(directory)))
            << prepared.notice.toStdString();
        EXPECT_TRUE(prepared.notice.contains(QDir::cleanPath(templateDirectory()))) << prepared.notice.toStdString();
        EXPECT_TRUE(prepared.notice.contains(QStringLiteral("fpi-data create"))) << prepared.notice.toStdString();
        EXPECT_FALSE(QFileInfo::exists(directory));
    }
}

TEST_F(DataLocationTest, UnwritableUserDirectoryIsToldInRussianAndLeavesNothing)
{
    // root can write into a folder without write permission, so the case cannot be set up as root.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    ASSERT_TRUE(QDir().mkpath(userRoot()));
    // The user root is made read and execute only, so the fpi folder cannot be created inside it.
    ASSERT_TRUE(QFile::setPermissions(userRoot(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const ui::PreparedData prepared = ui::prepareDataDirectory(location(), templateDirectory());
    // Write permission is given back right after the call, so the temporary tree can still be
    // removed when the test ends.
    QFile::setPermissions(userRoot(), kOwnerOnlyDirectory);
    EXPECT_TRUE(prepared.failed);
    // The notice names the fpi folder that could not be made, and no data directory is left
    // behind.
    EXPECT_TRUE(prepared.notice.contains(userRoot() + QStringLiteral("/fpi"))) << prepared.notice.toStdString();
    EXPECT_FALSE(QFileInfo::exists(userRoot() + QStringLiteral("/fpi/Data")));
}

TEST_F(DataLocationTest, BuildTreeHasTheTemplateWhereAnInstalledProgramLooks)
{
    // bin/../share/fpi/Data, as in the package: the sample tables, no results.
    const QString sample = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/fpi/Data");
    // This is the template shipped in the build tree, at bin/../share/fpi/Data, copied into the
    // user directory of the fixture's temporary layout.
    const ui::PreparedData prepared = ui::prepareDataDirectory(location(), sample);
    ASSERT_FALSE(prepared.failed) << prepared.notice.toStdString();
    // prepared.directory ends with a separator, so table file names are appended directly.
    const QString directory = QString::fromStdString(prepared.directory);
    EXPECT_EQ(rowCount(directory + QStringLiteral("FpiBd.db"), "FpiBd"), 114);
    EXPECT_GT(rowCount(directory + QStringLiteral("TestFam.DB"), "TestFam"), 0);
    EXPECT_EQ(rowCount(directory + QStringLiteral("Result.db"), "Result"), 0);
}
