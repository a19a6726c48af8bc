// Table files as every system keeps them: a data directory on a Cyrillic
// path, new tables put in place together, and a table another connection is
// writing, refused in the same plain words. Built for Windows too (tests/core), where it runs under Wine.
#include "store_test_util.h"

#include "base/platform/files.h"
#include "store/directory/new_directory.h"

#include <sqlite3.h>

namespace {

using storetest::scores;
using storetest::TempDir;

TEST(FilesEverywhere, ADataDirectoryOnACyrillicPathKeepsItsRows)
{
    const TempDir scratch;
    const std::string directory = scratch.file("Документы/Данные Иванова");
    ASSERT_EQ(platform::createPrivateDirectory(scratch.file("Документы")), 0);
    ASSERT_EQ(platform::createPrivateDirectory(directory), 0);
    store::createTableFile(directory + "/Result.db", store::resultColumnsSql());
    {
        store::Table results("Result.db");
        results.setDirectoryPath(directory);
        results.declareFields(store::resultFields());
        results.open();
        store::appendResultRow(results, "Иванов", "Пётр", "Ильич", scores(3), store::Date{2024, 3, 15});
    }
    store::Table again("Result.db");
    again.setDirectoryPath(directory);
    again.declareFields(store::resultFields());
    again.open();
    again.first();
    EXPECT_EQ(again.recordCount(), 1);
    EXPECT_EQ(again.fieldText("F"), "Иванов");
    EXPECT_EQ(again.fieldText("I"), "Пётр");
    EXPECT_EQ(again.fieldText("Tip12"), "14");
}

TEST(FilesEverywhere, NewTablesAppearTogetherInAFolderOnACyrillicPath)
{
    const TempDir scratch;
    // Written as the system writes paths: with backslashes on Windows.
    const std::string directory =
        (std::filesystem::u8path(scratch.path()) / std::filesystem::u8path("Новые данные")).make_preferred().u8string();
    {
        store::NewTables tables(directory, {"Result.db", "TestFam.DB"}, store::NewTables::Target::NewDirectory);
        store::createTableFile(tables.path("Result.db"), store::resultColumnsSql());
        store::createTableFile(tables.path("TestFam.DB"), store::fileColumnsSql(store::subjectsTable()));
        tables.place();
    }
    EXPECT_EQ(testsupport::filesIn(scratch.path()), std::vector<std::string>{"Новые данные"});
    EXPECT_EQ(testsupport::filesIn(directory), (std::vector<std::string>{"Result.db", "TestFam.DB"}));

    // One more table into the folder that is there now, never over one it holds.
    EXPECT_STORE_ERROR(store::NewTables(directory, {"Result.db"}, store::NewTables::Target::NewOrExistingDirectory),
                       "уже существует");
    {
        store::NewTables more(directory, {"FpiBd.db"}, store::NewTables::Target::NewOrExistingDirectory);
        store::createTableFile(more.path("FpiBd.db"), "\"NumVopros\", \"Vopros\" TEXT");
        more.place();
    }
    EXPECT_EQ(testsupport::filesIn(directory), (std::vector<std::string>{"FpiBd.db", "Result.db", "TestFam.DB"}));
}

TEST(FilesEverywhere, ATableAnotherCopyWritesIsBusyInPlainWords)
{
    const TempDir dir;
    store::createTableFile(dir.file("Result.db"), store::resultColumnsSql());
    store::Table results("Result.db");
    results.setDirectoryPath(dir.path());
    results.declareFields(store::resultFields());
    results.open();
    results.setBusyTimeout(100);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("Result.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_STORE_ERROR(
        store::appendResultRow(results, "Петров", "", "", scores(1), store::Date{2024, 1, 1}),
        "«" + dir.file("Result.db") + "»: таблица занята другой копией программы; повторите действие позже");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // The row the operator was entering waits to be stored again.
    EXPECT_EQ(results.state(), store::Table::State::Insert);
    results.post();
    results.first();
    EXPECT_EQ(results.recordCount(), 1);
    EXPECT_EQ(results.fieldText("F"), "Петров");
}

}  // namespace
