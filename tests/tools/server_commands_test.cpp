// fpi-data server-init and copy on a real server, and the other commands on a
// data directory whose tables are on a server.
#include "store/result_table.h"
#include "store/server/server.h"
#include "store/table/table.h"
#include "support/fpi_data_run.h"
#include "support/pg_server.h"
#include "support/raw_sql.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using testsupport::PgServer;
using testsupport::TempDir;

// The three table files that copy moves and that expectSameTables compares.
const char* const kTables[] = {"TestFam.DB", "FpiBd.db", "Result.db"};

class ServerCommands : public ::testing::Test {
protected:
    // Each test gets a new database and a pg_service.conf written into serverDir_, which makes
    // serverDir_ a data directory whose tables live on that server. Without PostgreSQL the test is
    // skipped.
    void SetUp() override
    {
        if (!PgServer::available())
            GTEST_SKIP() << "PostgreSQL 15 is not installed";
        database_ = server().newDatabase();
        server().writeServiceFile(serverDir_.path(), database_);
    }
    // One server serves every test, so the test that stops it must start it again before any check
    // can end that test.
    static PgServer& server() { return PgServer::shared(); }

    TempDir serverDir_;
    std::string database_;
};

// Every row of a table, every field, in table order.
std::vector<std::vector<store::Value>> rowsOf(const std::string& directory, const std::string& name)
{
    // Opens the table read-only and collects every row. Only Result.db gets the declared result
    // fields. The same code reads a directory of files or a server directory.
    store::Table table(name);
    table.setDirectoryPath(directory);
    if (name == std::string("Result.db"))
        table.declareFields(store::resultFields());
    table.setReadOnly(true);
    table.open();
    std::vector<std::vector<store::Value>> rows;
    table.forEachRow([&](std::vector<store::Value>&& row) { rows.push_back(std::move(row)); });
    return rows;
}

// Compares the row count and then each row, for every table in kTables. The ASSERTs stop at the
// first difference, and SCOPED_TRACE names the table it was in.
void expectSameTables(const std::string& a, const std::string& b)
{
    for (const char* name : kTables) {
        SCOPED_TRACE(name);
        const auto left = rowsOf(a, name);
        const auto right = rowsOf(b, name);
        ASSERT_EQ(left.size(), right.size());
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE(left[i] == right[i]) << "row " << i;
    }
}

// A results table file of `count` rows whose numbers have gaps (every
// seventh left out) and whose names and dates vary.
void makeResultsWithGaps(const std::string& directory, int count)
{
    // create first makes all the tables, then replaceRows overwrites Result.db with the generated
    // rows.
    ASSERT_EQ(fpi_data_run::runLong({"create", directory}).status, 0);
    std::vector<std::string> columns = {"NN", "F", "I", "O", "Dat"};
    for (int k = 1; k <= 12; ++k)
        columns.push_back("Tip" + std::to_string(k));
    std::vector<std::vector<store::Value>> rows;
    std::int64_t nn = 0;
    for (int i = 0; i < count; ++i) {
        // The number grows by 2 whenever i % 7 == 6, so i 0 to 6 get 1, 2, 3, 4, 5, 6, 8, and 7 is
        // skipped.
        nn += i % 7 == 6 ? 2 : 1;
        std::vector<store::Value> row(columns.size());
        row[0] = nn;
        row[1] = "Фамилия" + std::to_string(i % 997);
        // Every fifth first name (i % 5 == 0) holds a tab and a backslash. O stays null whenever i
        // % 11 == 0.
        row[2] = std::string(i % 5 ? "Анна" : "Ёж\t\\");
        if (i % 11)
            row[3] = std::string("Отчество");
        row[4] = store::Date{2000 + i % 25, 1 + i % 12, 1 + i % 28};
        // Fields 5 to 16 take Tip1 to Tip12, with scores cycling through 1 to 9.
        for (int k = 1; k <= 12; ++k)
            row[static_cast<size_t>(4 + k)] = std::int64_t{1 + (i + k) % 9};
        rows.push_back(std::move(row));
    }
    store::replaceRows((fs::path(directory) / "Result.db").string(), columns, rows);
}

TEST_F(ServerCommands, ServerInitMakesTheTablesOnceAndItsGrantsAreAllTheProgramNeeds)
{
    const auto made = fpi_data_run::runLong({"server-init", serverDir_.path(), "clinic"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.err.find("Таблицы созданы"), std::string::npos) << made.err;
    // Status messages go to standard error. Standard output carries only the grant statements for
    // the named role, so they can be piped on as they are.
    EXPECT_EQ(made.out, store::serverGrants("clinic"));

    // A second server-init on the same database is refused with status 2 rather than recreating
    // the tables.
    const auto again = fpi_data_run::runLong({"server-init", serverDir_.path()});
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("уже есть"), std::string::npos) << again.err;

    // A role with exactly the printed rights stores, corrects and deletes results.
    const std::string role = server().newRole();
    // A fresh role gets exactly the printed grants and its own service file, so the steps below
    // show those grants are enough for the program.
    server().sql(database_, store::serverGrants(role));
    TempDir workstation;
    server().writeServiceFile(workstation.path(), database_, role);
    {
        store::Table results("Result.db");
        results.setDirectoryPath(workstation.path());
        results.declareFields(store::resultFields());
        results.open();
        store::appendResultRow(results, "Иванов", "Иван", "Иванович", {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3},
                               store::Date{2026, 12, 9});
        // The first row in a fresh table gets number 1.
        EXPECT_EQ(results.fieldInt("NN"), 1);
        store::appendResultRow(results, "Петров", "Пётр", "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3},
                               store::Date{2026, 12, 9});
        results.edit();
        results.setField("Tip1", std::int64_t{9});
        results.post();
        // first() goes back to Иванов and deletes him, leaving only the edited Петров row.
        results.first();
        results.deleteCurrent();
        EXPECT_EQ(results.recordCount(), 1);
    }
    const auto psql = PgServer::psqlWithServiceFile((fs::path(workstation.path()) / "pg_service.conf").string(),
                                                    "CREATE TABLE intruder (x int);");
    // The same role must be refused any change to the schema.
    EXPECT_NE(psql.status, 0) << "the program's role cannot create tables";
    EXPECT_NE(psql.output.find("denied"), std::string::npos) << psql.output;

    TempDir files;
    // A directory without pg_service.conf is refused with status 2, and the message names that
    // file.
    const auto noService = fpi_data_run::runLong({"server-init", files.path()});
    EXPECT_EQ(noService.status, 2);
    EXPECT_NE(noService.err.find("pg_service.conf"), std::string::npos) << noService.err;
}

TEST_F(ServerCommands, CopyMovesTheSampleTablesToTheServerAndBackUnchanged)
{
    TempDir work;
    const std::string sample = work.file("sample");
    ASSERT_EQ(fpi_data_run::runLong({"create", sample}).status, 0);
    ASSERT_EQ(fpi_data_run::runLong({"server-init", serverDir_.path()}).status, 0);

    const auto up = fpi_data_run::runLong({"copy", sample, serverDir_.path()});
    ASSERT_EQ(up.status, 0) << up.err;
    // FpiBd.db carries the 114 questionnaire items into the server.
    EXPECT_NE(up.out.find("FpiBd.db: 114 зап."), std::string::npos) << up.out;
    const std::string back = work.file("back");
    const auto down = fpi_data_run::runLong({"copy", serverDir_.path(), back});
    ASSERT_EQ(down.status, 0) << down.err;
    expectSameTables(sample, serverDir_.path());
    expectSameTables(sample, back);
    // The directory that copy creates is readable and writable by its owner only.
    EXPECT_EQ(fs::status(back).permissions() & fs::perms::all, fs::perms::owner_all);

    // Tables that hold rows are never written into, on either side.
    const auto onto = fpi_data_run::runLong({"copy", sample, serverDir_.path()});
    EXPECT_EQ(onto.status, 2);
    EXPECT_NE(onto.err.find("уже есть строки"), std::string::npos) << onto.err;
    const auto ontoFiles = fpi_data_run::runLong({"copy", serverDir_.path(), back});
    EXPECT_EQ(ontoFiles.status, 2);
    expectSameTables(sample, serverDir_.path());
    expectSameTables(sample, back);
}

TEST_F(ServerCommands, ARowTheServerCannotHoldIsNamedAndNothingIsCopied)
{
    TempDir work;
    const std::string sample = work.file("sample");
    ASSERT_EQ(fpi_data_run::runLong({"create", sample}).status, 0);
    ASSERT_EQ(fpi_data_run::runLong({"server-init", serverDir_.path()}).status, 0);
    const std::string results = sample + "/Result.db";
    // Row 7 starts with Tip1 = 99, which the server accepts. Each change below makes one field
    // unfit for the server's column.
    runSql(results, "INSERT INTO Result (NN, F, Dat, Tip1) VALUES (7, 'Иванов', '2024-03-05', 99)");
    const std::pair<const char*, const char*> unfit[] = {
        {"F = 'Константинопольская'", "Result.db», строка NN 7, поле «F»: текст длиннее 15 символов"},
        {"Tip2 = 40000", "Result.db», строка NN 7, поле «Tip2»: число 40000 не помещается в 16 бит"},
        {"I = 'Ив' || char(0) || 'н'", "Result.db», строка NN 7, поле «I»: в тексте нулевой байт"},
        {"Dat = 'вчера'", "Result.db», строка NN 7, поле «Dat»: ожидается дата"},
    };
    for (const auto& [change, named] : unfit) {
        runSql(results, std::string("UPDATE Result SET ") + change + " WHERE NN = 7");
        const auto refused = fpi_data_run::runLong({"copy", sample, serverDir_.path()});
        EXPECT_EQ(refused.status, 2) << change;
        EXPECT_NE(refused.err.find(std::string(named) + "; ничего не скопировано"), std::string::npos) << refused.err;
        runSql(results, "UPDATE Result SET F = 'Иванов', I = NULL, Dat = '2024-03-05', Tip2 = NULL WHERE NN = 7");
    }
    // Nothing was copied, so the tables are still empty; a score out of 1-9 is copied as stored.
    const auto copied = fpi_data_run::runLong({"copy", sample, serverDir_.path()});
    ASSERT_EQ(copied.status, 0) << copied.err;
    expectSameTables(sample, serverDir_.path());
}

TEST_F(ServerCommands, CopyOfAHundredThousandResultsKeepsNumbersOrderAndValues)
{
    TempDir work;
    const std::string files = work.file("files");
    makeResultsWithGaps(files, 100000);
    ASSERT_EQ(fpi_data_run::runLong({"server-init", serverDir_.path()}).status, 0);
    const auto up = fpi_data_run::runLong({"copy", files, serverDir_.path()});
    ASSERT_EQ(up.status, 0) << up.err;
    const std::string back = work.file("back");
    const auto down = fpi_data_run::runLong({"copy", serverDir_.path(), back});
    ASSERT_EQ(down.status, 0) << down.err;
    expectSameTables(files, serverDir_.path());
    expectSameTables(files, back);

    // The server numbers the next result after the highest one copied in, never reusing one.
    const auto last = rowsOf(files, "Result.db").back();
    store::Table results("Result.db");
    results.setDirectoryPath(serverDir_.path());
    results.declareFields(store::resultFields());
    results.open();
    store::appendResultRow(results, "Новый", "", "", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, store::Date{2026, 1, 1});
    EXPECT_EQ(results.fieldInt("NN"), std::get<std::int64_t>(last[16]) + 1);
}

TEST_F(ServerCommands, DataCommandsWorkOnAServerDirectoryAndFileCommandsRefuseIt)
{
    ASSERT_EQ(fpi_data_run::runLong({"server-init", serverDir_.path()}).status, 0);
    TempDir work;
    const std::string items = work.file("items.txt");
    std::ofstream(items) << "1\tПервый вопрос\n2\tВторой вопрос\n";
    const auto imported = fpi_data_run::runLong({"import-items", serverDir_.path(), items, "--any-items"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // Importing the same items a second time still leaves exactly 2 questionnaire rows.
    const auto importedAgain = fpi_data_run::runLong({"import-items", serverDir_.path(), items, "--any-items"});
    ASSERT_EQ(importedAgain.status, 0) << importedAgain.err;
    EXPECT_EQ(rowsOf(serverDir_.path(), "FpiBd.db").size(), 2u) << "the questionnaire is replaced, not added to";

    {
        store::Table results("Result.db");
        results.setDirectoryPath(serverDir_.path());
        results.declareFields(store::resultFields());
        results.open();
        store::appendResultRow(results, "=Формула", "Анна", "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3},
                               store::Date{2026, 12, 9});
    }
    const auto exported = fpi_data_run::runLong({"export", serverDir_.path()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // Export writes ';'-separated rows with ISO dates. A formula-like surname gets an apostrophe
    // and quotes, as in the score test.
    EXPECT_NE(exported.out.find("1;\"'=Формула\";Анна;;2026-12-09;1;2;3"), std::string::npos) << exported.out;
    const auto report = fpi_data_run::runLong({"report", serverDir_.path(), "1", work.file("r.pdf")});
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_TRUE(fs::exists(work.file("r.pdf")));

    // Backup, create and import-paradox would work on the table files. On a server directory each
    // is refused with status 2, and the message points to fpi-data copy.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"backup", serverDir_.path(), work.file("copy")},
          std::vector<std::string>{"create", serverDir_.path()},
          std::vector<std::string>{"import-paradox", work.path(), serverDir_.path()}}) {
        SCOPED_TRACE(args[0]);
        const auto refused = fpi_data_run::runLong(args);
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find("хранит таблицы на сервере"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("fpi-data copy"), std::string::npos) << refused.err;
    }
    // The refused commands created no backup folder and no table file in the server directory.
    EXPECT_FALSE(fs::exists(work.file("copy")));
    EXPECT_FALSE(fs::exists(fs::path(serverDir_.path()) / "Result.db"));
}

TEST_F(ServerCommands, AServerThatIsDownOrAServiceFileWithAPasswordIsRefusedInRussian)
{
    // A password line added to the service file makes even a read-only export fail with status 2.
    std::ofstream(fs::path(serverDir_.path()) / "pg_service.conf", std::ios::app) << "password=secret\n";
    const auto withPassword = fpi_data_run::runLong({"export", serverDir_.path()});
    EXPECT_EQ(withPassword.status, 2);
    EXPECT_NE(withPassword.err.find("Пароль в каталоге данных не хранится"), std::string::npos) << withPassword.err;

    // The service file is rewritten before server-init, and the server is stopped only around the
    // export. It is started again before the checks, so the shared server is up for the tests that
    // follow.
    server().writeServiceFile(serverDir_.path(), database_);
    ASSERT_EQ(fpi_data_run::runLong({"server-init", serverDir_.path()}).status, 0);
    server().stop();
    const auto down = fpi_data_run::runLong({"export", serverDir_.path()});
    server().start();
    EXPECT_EQ(down.status, 2);
    EXPECT_NE(down.err.find("сервер базы данных не отвечает"), std::string::npos) << down.err;
}

}  // namespace
