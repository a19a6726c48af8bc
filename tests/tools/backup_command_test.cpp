// fpi-data backup, run as the operator runs it, also while results are stored.
#include "store/result_table.h"
#include "store/table/table.h"
#include "support/fpi_data_run.h"
#include "support/table_damage.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

using CommandRun = fpi_data_run::Run;

// Runs the fpi-data program as a separate process against a fresh sample data directory and checks
// what its backup and check commands print, return and leave on disk. Every test starts from
// SetUp's create run. The helpers read results three ways: as raw bytes, through read-only SQLite
// queries, or through store::Table, so a copy must pass SQLite's own check and also open through
// the program's table layer. The first test keeps a writer thread storing rows on its own
// connection while the backup process copies, and bounds the copied row count by the writer's
// progress counter. In these tests status 2 marks a refused source or destination, and 1 a usage
// error or damage found by check.
CommandRun fpiData(const QStringList& args)
{
    fpi_data_run::Options options;
    // Every command run through this helper gets options with watchdogSeconds set to 60, the
    // 20000-row copy included.
    options.watchdogSeconds = 60;
    return fpi_data_run::runArgs(args, options);
}

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string contents(const std::string& path)
{
    std::ostringstream s;
    // Pours the whole file through its stream buffer; a file that cannot be read inserts nothing
    // and yields an empty string.
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

// One value of a query on a table file opened read-only.
std::string scalar(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    // Stays "(no value)" when the file will not open, the query will not prepare or it returns no
    // row, so a failed lookup shows up as an unequal string in the expectation.
    std::string value = "(no value)";
    // Opened without SQLITE_OPEN_CREATE, so a missing table file makes the open fail instead of
    // creating an empty database in the copy.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // sqlite3_finalize accepts a null statement, so this runs whether or not preparing
        // succeeded.
        sqlite3_finalize(stmt);
    }
    // Closed even when the open failed, because sqlite3_open_v2 may hand back a handle that still
    // has to be released; closing a null handle does nothing.
    sqlite3_close(db);
    return value;
}

std::int64_t openedRows(const std::string& dir, const char* table)
{
    store::Table t(table);
    t.setDirectoryPath(dir);
    if (std::string(table) == "Result.db")
        t.declareFields(store::resultFields());
    t.open();
    return t.recordCount();
}

// Each test gets its own scratch tree: Data holds the tables SetUp creates, and Copy is the backup
// destination, which only the existing-destination test creates beforehand.
class BackupCommand : public ::testing::Test {
protected:
    BackupCommand()
    {
        root_ = scratch_.path();
        dir_ = root_ + "/Data";
        dest_ = root_ + "/Copy";
    }
    // Gives the owner full rights on Data again after WriteProtectedSource removes them. This runs
    // before the member scratch_ is destroyed, and the error_code overload keeps the destructor
    // from throwing.
    ~BackupCommand() override
    {
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, ignored);
    }
    void SetUp() override { ASSERT_EQ(fpiData({"create", q(dir_)}).status, 0); }

    // Names of one directory, sorted so they can be compared with a fixed list whatever order the
    // filesystem yields.
    std::vector<std::string> entries(const std::string& dir) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool temporaryLeft() const
    {
        // Looks only in root_, the parent of Copy, for a name containing fpi-new, so the leftover
        // that ExistingDestinationIsNeverTouched plants inside Copy is not counted here.
        for (const auto& name : entries(root_))
            if (name.find("fpi-new") != std::string::npos)
                return true;
        return false;
    }
    void expectCompleteCopy(std::int64_t results) const
    {
        // Runs SQLite's integrity_check on each copied table, then compares row counts read
        // through store::Table: subjects as in the source, 114 items as create writes them, and
        // results as the caller expects.
        for (const char* name : {"TestFam.DB", "FpiBd.db", "Result.db"})
            EXPECT_EQ(scalar(dest_ + "/" + name, "PRAGMA integrity_check"), "ok") << name;
        EXPECT_EQ(openedRows(dest_, "TestFam.DB"), openedRows(dir_, "TestFam.DB"));
        EXPECT_EQ(openedRows(dest_, "FpiBd.db"), 114);
        EXPECT_EQ(openedRows(dest_, "Result.db"), results);
    }

    testsupport::TempDir scratch_;
    std::string root_;
    std::string dir_;
    std::string dest_;
};

}  // namespace

// A second connection stores results one by one, each durably, while the real
// fpi-data process copies the tables: the copy holds every row stored before
// the copy began, opens as the results table, and the writer never fails.
TEST_F(BackupCommand, CopyTakenWhileResultsAreStoredHoldsEveryEarlierRow)
{
    const std::string results = dir_ + "/Result.db";
    std::vector<std::vector<store::Value>> earlier;
    for (int k = 0; k < 20000; ++k)
        earlier.push_back({std::string("Ранее") + std::to_string(k), store::Date{2020, 1, 2}, std::int64_t{k % 9 + 1}});
    store::replaceRows(results, {"F", "Dat", "Tip1"}, earlier);

    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> stored{0};
    std::string writerError;
    // The writer opens its own store::Table connection, so the backup process copies while a real
    // second writer commits; a StoreError ends the loop and is kept for the check after join.
    std::thread writer([&] {
        try {
            store::Table t("Result.db");
            t.setDirectoryPath(dir_);
            t.declareFields(store::resultFields());
            t.open();
            for (std::int64_t n = 1; !stop; ++n) {
                store::appendResultRow(t, "Писатель", "Пишущий", std::to_string(n), {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3},
                                       store::Date{2024, 5, 6});
                // Raised only after appendResultRow returns, so every row counted here is already
                // stored.
                stored = n;
            }
        } catch (const store::StoreError& e) {
            writerError = e.what();
        }
    });
    // Waits until the writer has stored at least 20 rows, or has failed, so the backup starts
    // while writing is under way.
    while (stored < 20 && writerError.empty())
        std::this_thread::yield();
    // Rows surely present when the backup starts: the earlier 20000 plus what stored counts now,
    // e.g. 20000 + 20 = 20020.
    const std::int64_t before = 20000 + stored;
    const CommandRun run = fpiData({"backup", q(dir_), q(dest_)});
    // Read as soon as the backup process returns. A row being committed at that moment may already
    // be in the copy without being counted, which is why the upper bound below allows one more.
    const std::int64_t after = stored;
    // The writer is stopped only after the backup has finished, so it keeps writing throughout the
    // copy.
    stop = true;
    writer.join();

    EXPECT_EQ(writerError, "");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Result.db: "), std::string::npos) << run.out;
    EXPECT_EQ(entries(dest_), (std::vector<std::string>{"FpiBd.db", "Result.db", "TestFam.DB"}));
    const std::int64_t copied = std::stoll(scalar(dest_ + "/Result.db", "SELECT count(*) FROM Result"));
    expectCompleteCopy(copied);
    EXPECT_GE(copied, before);
    EXPECT_LE(copied, 20000 + after + 1);
    // With before = 20020, exactly 20020 copied rows must have NN up to 20020; any lost earlier
    // row would lower that count.
    EXPECT_EQ(scalar(dest_ + "/Result.db", "SELECT count(*) FROM Result WHERE NN <= " + std::to_string(before)),
              std::to_string(before))
        << "every row stored before the copy began";
    EXPECT_EQ(scalar(dest_ + "/Result.db", "SELECT max(NN) FROM Result"), std::to_string(copied))
        << "the copy is one moment of the table, without gaps";
    EXPECT_FALSE(temporaryLeft());

    struct stat st;
    ASSERT_EQ(stat(dest_.c_str(), &st), 0);
    // The destination directory must come out owner-only, and each table file owner read-write.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char* name : {"TestFam.DB", "FpiBd.db", "Result.db"}) {
        ASSERT_EQ(stat((dest_ + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

// A directory nobody has open is only read: no journal file is left in it.
TEST_F(BackupCommand, ASourceNobodyHasOpenIsLeftExactlyAsItWas)
{
    // Exactly the three tables before the run, so any journal or WAL file the backup created would
    // show in the later listing.
    ASSERT_EQ(entries(dir_), (std::vector<std::string>{"FpiBd.db", "Result.db", "TestFam.DB"}));
    const CommandRun run = fpiData({"backup", q(dir_), q(dest_)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"FpiBd.db", "Result.db", "TestFam.DB"}));
    // 114 is the item count create writes, read here straight from the copied file.
    EXPECT_EQ(scalar(dest_ + "/FpiBd.db", "SELECT count(*) FROM FpiBd"), "114");
}

TEST_F(BackupCommand, ExistingDestinationIsNeverTouched)
{
    fs::create_directory(dest_);
    // An existing file under a table's name, whose bytes must survive the refused run unchanged.
    std::ofstream(dest_ + "/Result.db") << "an older copy";
    // Even what a killed run of another command left inside stays: the destination is not ours.
    const pid_t dead = fork();
    // The child exits at once and is reaped, so its pid belongs to a process that has surely
    // ended.
    if (dead == 0)
        _exit(0);
    waitpid(dead, nullptr, 0);
    // Named like a staging directory of that ended process; the backup must leave it in place
    // because the destination already exists.
    const std::string leftOver = ".fpi-new-" + std::to_string(dead);
    fs::create_directory(dest_ + "/" + leftOver);
    const CommandRun intoDirectory = fpiData({"backup", q(dir_), q(dest_)});
    EXPECT_EQ(intoDirectory.status, 2);
    EXPECT_NE(intoDirectory.err.find("уже существует"), std::string::npos) << intoDirectory.err;
    EXPECT_EQ(entries(dest_), (std::vector<std::string>{leftOver, "Result.db"}));
    EXPECT_EQ(contents(dest_ + "/Result.db"), "an older copy");

    fs::create_directory(root_ + "/Empty");
    // An empty directory is refused just like a full one, and nothing is put into it.
    EXPECT_EQ(fpiData({"backup", q(dir_), q(root_ + "/Empty")}).status, 2) << "an empty directory is no exception";
    EXPECT_TRUE(entries(root_ + "/Empty").empty());

    std::ofstream(root_ + "/file") << "not a directory";
    // A regular file as destination is refused too, and its bytes stay as they were.
    EXPECT_EQ(fpiData({"backup", q(dir_), q(root_ + "/file")}).status, 2);
    EXPECT_EQ(contents(root_ + "/file"), "not a directory");
    EXPECT_FALSE(temporaryLeft());
}

TEST_F(BackupCommand, MissingOrDamagedTableLeavesNoDestination)
{
    // The item table's bytes are kept so the file can be put back unchanged for the next case.
    const std::string items = contents(dir_ + "/FpiBd.db");
    fs::remove(dir_ + "/FpiBd.db");
    const CommandRun missing = fpiData({"backup", q(dir_), q(dest_)});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("нет таблицы FpiBd.db"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(dest_));
    EXPECT_FALSE(temporaryLeft());

    std::ofstream(dir_ + "/FpiBd.db", std::ios::binary) << items;
    // Semicolon-separated text replaces Result.db. SQLite cannot open it as a database, and the
    // refusal must name that file.
    std::ofstream(dir_ + "/Result.db", std::ios::binary | std::ios::trunc) << "NN;F;I;O\n1;Иванов;Иван;Иванович\n";
    const CommandRun notATable = fpiData({"backup", q(dir_), q(dest_)});
    EXPECT_EQ(notATable.status, 2);
    EXPECT_NE(notATable.err.find("Result.db"), std::string::npos) << notATable.err;
    EXPECT_FALSE(fs::exists(dest_));

    // A table whose pages are damaged is copied page by page; the check of the copy refuses it.
    ASSERT_EQ(fpiData({"create", q(root_ + "/Fresh")}).status, 0);
    fs::remove(dir_ + "/Result.db");
    // The text Result.db is swapped for a sound one from a second fresh create, so only TestFam.DB
    // is damaged in the last case.
    fs::copy_file(root_ + "/Fresh/Result.db", dir_ + "/Result.db");
    std::string subjects = contents(dir_ + "/TestFam.DB");
    ASSERT_GE(subjects.size(), 8192u);
    // Overwrites bytes 4104 up to 4295 and leaves the first 4096 intact; the size assertion above
    // keeps the range inside the file.
    for (std::size_t i = 4096 + 8; i < 4096 + 200; ++i)
        subjects[i] = char(0x5A);
    std::ofstream(dir_ + "/TestFam.DB", std::ios::binary | std::ios::trunc) << subjects;
    const CommandRun damaged = fpiData({"backup", q(dir_), q(dest_)});
    EXPECT_EQ(damaged.status, 2);
    EXPECT_NE(damaged.err.find("TestFam.DB"), std::string::npos) << damaged.err;
    EXPECT_FALSE(fs::exists(dest_));
    EXPECT_FALSE(temporaryLeft());
}

TEST_F(BackupCommand, CheckNamesEveryDamagedTableAndTheFirstFindings)
{
    const CommandRun sound = fpiData({"check", q(dir_)});
    EXPECT_EQ(sound.status, 0) << sound.err;
    // A sound directory reports each table in the order TestFam.DB, FpiBd.db, Result.db, with
    // status 0.
    EXPECT_EQ(sound.out, "TestFam.DB: исправна\nFpiBd.db: исправна\nResult.db: исправна\n");

    // Two kinds of damage at once, a repeated row number in FpiBd.db and a text file as Result.db,
    // and both must be named in one run.
    tabledamage::repeatARowNumber(dir_ + "/FpiBd.db");
    std::ofstream(dir_ + "/Result.db", std::ios::binary | std::ios::trunc) << "not a table";
    const std::string before = contents(dir_ + "/FpiBd.db");
    const CommandRun damaged = fpiData({"check", q(dir_)});
    EXPECT_EQ(damaged.status, 1);
    const std::string questionnaire = "FpiBd.db: Таблица «" + dir_ + "/FpiBd.db» повреждена (проверка целостности не "
                                                                   "пройдена); восстановите её из резервной копии, "
                                                                   "снятой командой fpi-data backup\n  SQLite: ";
    // Position 0 means the output starts with the sound TestFam.DB line, followed directly by the
    // FpiBd.db report, whose SQLite findings continue after the prefix.
    EXPECT_EQ(damaged.out.find("TestFam.DB: исправна\n" + questionnaire), 0u) << damaged.out;
    EXPECT_NE(damaged.out.find("Result.db: Таблица «" + dir_ + "/Result.db»: файл не является таблицей"),
              std::string::npos) << damaged.out;
    EXPECT_EQ(contents(dir_ + "/FpiBd.db"), before) << "the check only reads";
    // Without a directory argument, check exits with status 1.
    EXPECT_EQ(fpiData({"check"}).status, 1);
}

// The tables are only read: a write-protected data directory can be copied.
// Run as a user other than root, for whom write protection means nothing.
TEST_F(BackupCommand, WriteProtectedSource)
{
    fpi_data_run::Options options;
    // As root the bits would not bind, so the whole scratch tree is handed to uid and gid 65534
    // and the command runs under setpriv with those ids.
    if (geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "no setpriv to run as another user";
        for (const auto& e : fs::recursive_directory_iterator(root_))
            ASSERT_EQ(chown(e.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(root_.c_str(), 65534, 65534), 0);
        options.runAs = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    for (const auto& name : entries(dir_))
        ASSERT_EQ(name.find("-wal"), std::string::npos) << "the tables were left closed";
    // Read and search rights only: no journal or other file can be created inside Data, so the
    // backup can succeed only by reading.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    // run rather than runArgs, to pass the options that carry the setpriv prefix when one was set.
    const CommandRun run = fpi_data_run::run({"backup", dir_, dest_}, options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(entries(dir_), (std::vector<std::string>{"FpiBd.db", "Result.db", "TestFam.DB"}));
    EXPECT_EQ(entries(dest_), (std::vector<std::string>{"FpiBd.db", "Result.db", "TestFam.DB"}));
    // Write rights return before expectCompleteCopy opens the source through store::Table; if an
    // assertion stops the test earlier, the fixture's destructor restores them instead.
    fs::permissions(dir_, fs::perms::owner_all);
    // Zero results, because the sample Result.db that create makes is empty.
    expectCompleteCopy(0);
}

TEST_F(BackupCommand, HelpAndParameters)
{
    const CommandRun help = fpiData({"backup", "--help"});
    EXPECT_EQ(help.status, 0);
    // Help exits 0 and includes the section on exit codes.
    EXPECT_NE(help.out.find("Код завершения"), std::string::npos);
    // Too few or too many arguments exit with 1 and create no destination.
    EXPECT_EQ(fpiData({"backup"}).status, 1);
    EXPECT_EQ(fpiData({"backup", q(dir_)}).status, 1);
    EXPECT_EQ(fpiData({"backup", q(dir_), q(dest_), q(dest_)}).status, 1);
    EXPECT_FALSE(fs::exists(dest_));
}
