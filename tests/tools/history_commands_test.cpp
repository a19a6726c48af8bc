// fpi-data history, restore and erase as the operator runs them, on table
// files and on a server with the program's least-privileged role.
#include "store/result_table.h"
#include "store/server/server.h"
#include "store/table/table.h"
#include "support/fpi_data_run.h"
#include "support/pg_server.h"
#include "support/raw_sql.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testsupport::PgServer;
using testsupport::TempDir;

// Runs fpi-data's history, restore, erase, backup and copy commands on a table-file directory and,
// when PostgreSQL is available, on a server database reached through service files. Changes are
// made both by the program and behind its back with raw SQL or psql. The tests then search the
// history output for each change and drive restore with the change name that changeNamed picks
// from it. entriesOf strips those names so that logs carried between directories and servers can
// be compared entry for entry. The server fixture makes a fresh database per test, initialises it
// through the owner's service file, and gives a separate workstation role only what
// store::serverGrants grants.
bool holds(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// Appends one result per surname through store::Table, all with the same name, patronymic, scores
// and date, so the surnames alone tell the rows apart.
void storeResults(const std::string& directory, const std::vector<std::string>& surnames)
{
    store::Table t("Result.db");
    t.setDirectoryPath(directory);
    t.declareFields(store::resultFields());
    t.open();
    for (const std::string& surname : surnames)
        store::appendResultRow(t, surname, "Иван", "Петрович", {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3},
                               store::Date{2026, 12, 9});
}

// The change's name in the first history line that holds `piece`.
std::string changeNamed(const std::string& history, const std::string& piece)
{
    std::istringstream lines(history);
    // Returns the text up to the first space of the first matching line, or "(none)" when no line
    // matches.
    for (std::string line; std::getline(lines, line);)
        if (holds(line, piece))
            return line.substr(0, line.find(' '));
    return "(none)";
}

// The CSV history without the changes' names, which each log numbers its own way, in a fixed order.
std::vector<std::string> entriesOf(const std::string& directory)
{
    const auto run = fpi_data_run::runLong({"history", directory, "--csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> entries;
    std::istringstream lines(run.out);
    // Each line keeps its text from the first comma on; sorting makes the order in which a log
    // lists its entries irrelevant.
    for (std::string line; std::getline(lines, line);)
        entries.push_back(line.substr(line.find(',')));
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(HistoryCommands, OnFilesEveryChangeIsListedRestoredCarriedByBackupAndCopyAndErasedWithoutTrace)
{
    TempDir work;
    const std::string data = work.file("Data");
    ASSERT_EQ(fpi_data_run::runLong({"create", data}).status, 0);
    storeResults(data, {"Алексеев", "Бобров", "Волков"});
    // Raw SQL changes the table as another program would. The history must label these changes
    // that way, listing the deleted row's values and the changed field as old → new.
    runSql(data + "/Result.db", "DELETE FROM Result WHERE NN = 2; UPDATE Result SET Tip1 = 9 WHERE NN = 3");

    const auto history = fpi_data_run::runLong({"history", data});
    ASSERT_EQ(history.status, 0) << history.err;
    EXPECT_TRUE(holds(history.out, "удаление  Result, NN 2  другая программа\n    F=Бобров, I=Иван, O=Петрович, "
                                   "Dat=2026-12-09, Tip1=1, Tip2=2"))
        << history.out;
    EXPECT_TRUE(holds(history.out, "изменение  Result, NN 3  другая программа\n    Tip1: 1 → 9\n")) << history.out;
    // --row 3 limits the CSV history to result NN 3, and its output must have exactly three lines.
    const auto row = fpi_data_run::runLong({"history", data, "--row", "3", "--csv"});
    EXPECT_EQ(std::count(row.out.begin(), row.out.end(), '\n'), 3) << row.out;

    const std::string deletion = changeNamed(history.out, "удаление  Result, NN 2");
    const auto restored = fpi_data_run::runLong({"restore", data, deletion});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(restored.out, "Изменение " + deletion + " отменено: удалённая строка 2 восстановлена.\n");
    // Restoring the same deletion again is refused with status 2, because the restoration itself
    // is now a later change to the row.
    const auto again = fpi_data_run::runLong({"restore", data, deletion});
    EXPECT_EQ(again.status, 2);
    EXPECT_TRUE(holds(again.err, "строку изменили позже")) << again.err;
    EXPECT_TRUE(holds(fpi_data_run::runLong({"history", data}).out, "восстановление изменения " + deletion));

    ASSERT_EQ(fpi_data_run::runLong({"backup", data, work.file("Backup")}).status, 0);
    ASSERT_EQ(fpi_data_run::runLong({"copy", data, work.file("Copy")}).status, 0);
    // Both the backup and the copy must carry the whole log, with entries equal to the source's.
    EXPECT_EQ(entriesOf(work.file("Backup")), entriesOf(data));
    EXPECT_EQ(entriesOf(work.file("Copy")), entriesOf(data));

    const auto erased = fpi_data_run::runLong({"erase", data, "--subject", "Бобров Иван Петрович", "--act", work.file("act.pdf")});
    ASSERT_EQ(erased.status, 0) << erased.err;
    EXPECT_TRUE(holds(erased.out, "Уничтожено: результатов 1, строк списка обследуемых 0, записей журнала изменений 3"))
        << erased.out;
    EXPECT_EQ(bytesOf(work.file("act.pdf")).substr(0, 5), "%PDF-");
    // No file in Data may still hold the surname's bytes; Backup and Copy lie outside Data and are
    // not scanned.
    for (const auto& file : fs::directory_iterator(data))
        EXPECT_FALSE(holds(bytesOf(file.path()), "Бобров")) << file.path();
    // The other surname is still found in Result.db, which shows that the byte scan does see
    // stored names.
    EXPECT_TRUE(holds(bytesOf(fs::path(data) / "Result.db"), "Алексеев"));
}

class HistoryOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipped unless PgServer reports a server. Each test gets a new database initialised with
        // server-init through the owner's service file, then a new role with the program's grants
        // and a workstation service file that uses that role.
        if (!PgServer::available())
            GTEST_SKIP() << "PostgreSQL 15 is not installed";
        database_ = server().newDatabase();
        server().writeServiceFile(owner_.path(), database_);
        ASSERT_EQ(fpi_data_run::runLong({"server-init", owner_.path()}).status, 0);
        role_ = server().newRole();
        server().sql(database_, store::serverGrants(role_));
        server().writeServiceFile(workstation_.path(), database_, role_);
    }
    static PgServer& server() { return PgServer::shared(); }
    PgServer::ClientRun asWorkstation(const std::string& sql) const
    {
        // Runs SQL through psql with the workstation's service file, that is, as the granted role.
        return PgServer::psqlWithServiceFile(workstation_.file("pg_service.conf"), sql);
    }

    TempDir owner_;
    TempDir workstation_;
    std::string database_;
    std::string role_;
};

TEST_F(HistoryOnServer, TheWorkstationRolesChangesAreOnRecordAndItCannotTouchTheLog)
{
    // The results go to the server through the workstation's service file, and psql as the same
    // role then deletes NN 2.
    storeResults(workstation_.path(), {"Алексеев", "Бобров"});
    ASSERT_EQ(asWorkstation("DELETE FROM \"Result\" WHERE \"NN\" = 2").status, 0);

    const auto history = fpi_data_run::runLong({"history", workstation_.path()});
    ASSERT_EQ(history.status, 0) << history.err;
    // The history names the role as the one that made the deletion.
    EXPECT_TRUE(holds(history.out, "удаление  Result, NN 2  " + role_)) << history.out;
    EXPECT_TRUE(holds(history.out, "F=Бобров, I=Иван, O=Петрович, Dat=2026-12-09, Tip1=1")) << history.out;
    const auto restored = fpi_data_run::runLong({"restore", workstation_.path(), changeNamed(history.out, "удаление")});
    EXPECT_EQ(restored.status, 0) << restored.err;
    // Both rows are back, the restored one with its Tip12 score of 3.
    EXPECT_EQ(server().sql(database_, "SELECT \"NN\", \"F\", \"Tip12\" FROM \"Result\" ORDER BY \"NN\""),
              "1|Алексеев|3\n2|Бобров|3");

    // Rewriting, emptying, truncating or adding to the log, and switching off its trigger on
    // Result, must all be refused to the role.
    for (const char* statement : {"UPDATE fpi_change_log SET who = 'x'", "DELETE FROM fpi_change_log",
                                  "TRUNCATE fpi_change_log", "ALTER TABLE \"Result\" DISABLE TRIGGER fpi_log",
                                  "INSERT INTO fpi_change_log (at, tbl, op, who) VALUES ('', '', '', '')"}) {
        const PgServer::ClientRun run = asWorkstation(statement);
        EXPECT_NE(run.status, 0) << statement << " was allowed";
        EXPECT_TRUE(holds(run.output, "permission denied") || holds(run.output, "must be owner"))
            << statement << ": " << run.output;
    }
    // Four entries: two stored results, the deletion and the restoration; none of the refused
    // statements changed the count.
    EXPECT_EQ(server().sql(database_, "SELECT count(*) FROM fpi_change_log"), "4");

    const auto refused = fpi_data_run::runLong({"erase", workstation_.path(), "--subject", "Бобров Иван Петрович", "--act",
                                  owner_.file("act.pdf")});
    // Erase through the workstation is refused with status 2. Through the owner it succeeds, and
    // afterwards no row of Result, TestFam or the log, cast to text, contains the surname.
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(holds(refused.err, "только владелец таблиц")) << refused.err;
    const auto erased = fpi_data_run::runLong({"erase", owner_.path(), "--subject", "Бобров Иван Петрович", "--act",
                                 owner_.file("act.pdf")});
    ASSERT_EQ(erased.status, 0) << erased.err;
    EXPECT_EQ(server().sql(database_, "SELECT count(*) FROM (SELECT t::text FROM \"Result\" t UNION ALL SELECT "
                                      "t::text FROM \"TestFam\" t UNION ALL SELECT t::text FROM fpi_change_log t) "
                                      "r(x) WHERE x LIKE '%Бобров%'"),
              "0");
}

TEST_F(HistoryOnServer, CopyCarriesTheLogToTheServerAndBack)
{
    TempDir work;
    const std::string files = work.file("Data");
    ASSERT_EQ(fpi_data_run::runLong({"create", files}).status, 0);
    storeResults(files, {"Алексеев", "Бобров"});
    runSql(files + "/Result.db", "DELETE FROM Result WHERE NN = 1");
    const std::string emptyServer = owner_.path();
    // The files go to the empty, initialised server through the owner's service file and then back
    // to new files; after each step the log holds the same entries as the source.
    ASSERT_EQ(fpi_data_run::runLong({"copy", files, emptyServer}).status, 0);
    EXPECT_EQ(entriesOf(emptyServer), entriesOf(files));
    const auto back = fpi_data_run::runLong({"copy", emptyServer, work.file("Back")});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(entriesOf(work.file("Back")), entriesOf(files));
}

}  // namespace
