// fpi-data outbox: listing the results waiting in a data directory's outbox
// and storing them in its results table, a file or a server's.
#include "store/outbox.h"
#include "store/result_table.h"
#include "store/table/table.h"
#include "support/fpi_data_run.h"
#include "support/pg_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using testsupport::TempDir;

// Fixed labels for the two results. They appear in the listing, and the server test keeps the
// first one a second time.
const std::string kFirst = "0d6f3c2a-5b1e-4c7d-9a8b-1e2f3a4b5c6d";
const std::string kSecond = "9e8d7c6b-5a4f-4e3d-8c2b-1a0f9e8d7c6b";

fpi_data_run::Run fpiData(const std::vector<std::string>& args)
{
    fpi_data_run::Options options;
    // Every run in this file uses a 60-second watchdog option.
    options.watchdogSeconds = 60;
    return fpi_data_run::run(args, options);
}

// Two results waiting in the directory's outbox, the second without a patronymic.
void keepTwo(const std::string& directory)
{
    store::Outbox outbox(directory);
    // Twelve scores per result; the last ones, 7 and 1, are what storedRows reports as Tip12.
    outbox.keep(
        {kFirst, "Иванова", "Мария", "Сергеевна", store::Date{2024, 2, 29}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8, 7}});
    outbox.keep({kSecond, "Петров", "Пётр", "", store::Date{2023, 12, 1}, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 1}});
}

// Surname, date and the last score of every row in table order.
std::vector<std::string> storedRows(const std::string& directory)
{
    store::Table results("Result.db");
    results.setDirectoryPath(directory);
    results.declareFields(store::resultFields());
    // Opened read-only, so the check itself does not write to the table it inspects.
    results.setReadOnly(true);
    results.open();
    std::vector<std::string> rows;
    // Each row becomes "F Dat Tip12", in the order the table yields them.
    for (results.first(); !results.eof(); results.next())
        rows.push_back(results.fieldText("F") + " " + results.fieldText("Dat") + " " + results.fieldText("Tip12"));
    return rows;
}

}  // namespace

TEST(OutboxCommand, ListsTheWaitingResultsAndStoresThemInTheResultsFile)
{
    TempDir dir;
    ASSERT_EQ(fpiData({"create", dir.path()}).status, 0);
    // An empty outbox is listed with just this message before anything is kept.
    EXPECT_EQ(fpiData({"outbox", dir.path()}).out, "Результатов, ожидающих записи, нет.\n");
    keepTwo(dir.path());

    const fpi_data_run::Run list = fpiData({"outbox", dir.path()});
    EXPECT_EQ(list.status, 0) << list.err;
    // The save time differs on every run, so each dd.mm.yyyy hh:mm:ss is replaced by a fixed word
    // before the comparison.
    const std::string time = R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)";
    // A header, one tab-separated line per result in the order kept (the missing patronymic is an
    // empty field), then the count.
    EXPECT_EQ(std::regex_replace(list.out, std::regex(time), "ВРЕМЯ"),
              "Сохранён\tМетка\tФамилия\tИмя\tОтчество\tДата\tTip1\tTip2\tTip3\tTip4\tTip5\tTip6\tTip7\tTip8\tTip9\t"
              "Tip10\tTip11\tTip12\n"
              "ВРЕМЯ\t0d6f3c2a-5b1e-4c7d-9a8b-1e2f3a4b5c6d\tИванова\tМария\tСергеевна\t29.02.2024\t"
              "1\t2\t3\t4\t5\t6\t7\t8\t9\t9\t8\t7\n"
              "ВРЕМЯ\t9e8d7c6b-5a4f-4e3d-8c2b-1a0f9e8d7c6b\tПетров\tПётр\t\t01.12.2023\t"
              "5\t5\t5\t5\t5\t5\t5\t5\t5\t5\t5\t1\n"
              "Ожидают записи: 2\n");

    const fpi_data_run::Run sent = fpiData({"outbox", dir.path(), "--send"});
    EXPECT_EQ(sent.status, 0) << sent.err;
    // The report names the table file that the rows went to.
    EXPECT_EQ(sent.out, "Записано результатов: 2 (таблица «" + dir.path() + "/Result.db»).\n");
    EXPECT_EQ(storedRows(dir.path()), (std::vector<std::string>{"Иванова 29.02.2024 7", "Петров 01.12.2023 1"}));
    // A second send finds nothing waiting and adds nothing, so the table still holds two rows.
    EXPECT_EQ(fpiData({"outbox", dir.path(), "--send"}).out, "Результатов, ожидающих записи, нет.\n");
    EXPECT_EQ(storedRows(dir.path()).size(), 2u);
}

TEST(OutboxCommand, WhatCannotBeStoredStaysAndIsReportedInRussian)
{
    TempDir dir;   // no tables at all
    keepTwo(dir.path());
    const fpi_data_run::Run sent = fpiData({"outbox", dir.path(), "--send"});
    // A failed store exits with 2 and leaves both results in the outbox.
    EXPECT_EQ(sent.status, 2);
    EXPECT_EQ(sent.err, "Таблица «" + dir.path() + "/Result.db»: файл не найден\n");
    EXPECT_EQ(store::Outbox(dir.path()).count(), 2);


    // A misspelt option and a missing directory both give 1, unlike the 2 of a failed store.
    EXPECT_EQ(fpiData({"outbox", dir.path(), "--sned"}).status, 1);
    EXPECT_EQ(fpiData({"outbox"}).status, 1);
    const fpi_data_run::Run help = fpiData({"outbox", "--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 returning 0 means the help text begins with the usage line.
    EXPECT_EQ(help.out.rfind("Использование: fpi-data outbox КАТАЛОГ [--send]\n", 0), 0u) << help.out;
}

TEST(OutboxCommand, SendsToTheServerAndAResultSentTwiceIsStoredOnce)
{
    // Without a server the test is skipped rather than failed.
    if (!testsupport::PgServer::available())
        GTEST_SKIP() << "PostgreSQL 15 is not installed";
    testsupport::PgServer& server = testsupport::PgServer::shared();
    TempDir dir;
    // The service file in the directory points fpi-data at a fresh database, which server-init
    // prepares before anything is kept.
    server.writeServiceFile(dir.path(), server.newDatabase());
    ASSERT_EQ(fpiData({"server-init", dir.path()}).status, 0);
    keepTwo(dir.path());

    const fpi_data_run::Run sent = fpiData({"outbox", dir.path(), "--send"});
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.out.rfind("Записано результатов: 2 (сервер «", 0), 0u) << sent.out;
    // Kept again, as when the answer to the first store was lost.
    store::Outbox(dir.path()).keep({kFirst, "Иванова", "Мария", "Сергеевна", store::Date{2024, 2, 29}, {}});
    EXPECT_EQ(fpiData({"outbox", dir.path(), "--send"}).status, 0);
    EXPECT_EQ(storedRows(dir.path()), (std::vector<std::string>{"Иванова 29.02.2024 7", "Петров 01.12.2023 1"}));
    // The outbox is emptied even though the repeated result added no row.
    EXPECT_EQ(store::Outbox(dir.path()).count(), 0);
}
