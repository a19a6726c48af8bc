// Table files that are damaged or carry what changes rows behind the program's
// back: refused when opened, or stopped on the first walk that meets the fault.
#include "safety_util.h"
#include "support/table_damage.h"
#include "store/result_table.h"
#include "store/table/table.h"

#include <gtest/gtest.h>

#include <limits>

using namespace store;
using namespace storetest;
using namespace safetytest;
using tabledamage::repeatARowNumber;

namespace {

const char* const kDamaged = "повреждена (номера строк идут не по порядку); восстановите её из резервной копии";

}  // namespace

TEST(DamagedTable, ASmallFileThatFailsTheQuickCheckIsRefusedAtOpening)
{
    TempDir dir;
    makeQuestionnaire(dir, {1, 2, 3});
    repeatARowNumber(dir.file("FpiBd.db"));
    Table t("FpiBd.db");
    t.setDirectoryPath(dir.path());
    t.setReadOnly(true);
    EXPECT_STORE_ERROR(t.open(), "Таблица «" + dir.file("FpiBd.db") +
                                     "» повреждена (проверка целостности не пройдена); восстановите её из "
                                     "резервной копии, снятой командой fpi-data backup");
    EXPECT_FALSE(t.active());
}

// A file too large to check at opening is checked by every walk over it.
TEST(DamagedTable, EveryWalkOverALargeFileStopsWhereARowNumberRepeats)
{
    TempDir dir;
    makeResults(dir);
    const std::string path = dir.file("Result.db");
    runSql(path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120000) "
                 "INSERT INTO Result (F, I, O, Dat, Tip1) SELECT 'Константинопольский', 'Александр', "
                 "'Александрович', '2024-03-05', i % 9 + 1 FROM n");
    repeatARowNumber(path);
    Table t("Result.db");
    openResults(t, dir);

    EXPECT_STORE_ERROR(t.forEachRow([](std::vector<Value>&&) {}), kDamaged);
    // The cursor either passes the repeated row or stops at it; it never goes round.
    int moves = 0;
    const std::string error = errorOf([&] {
        for (t.first(); !t.eof() && moves <= 120000; t.next())
            ++moves;
    });
    EXPECT_LE(moves, 120000);
    EXPECT_TRUE(error.empty() || error.find(kDamaged) != std::string::npos) << error;
}

TEST(DamagedTable, ATriggerInTheFileIsRefusedAndNothingIsStoredThrough)
{
    TempDir dir;
    makeResults(dir);
    const std::string path = dir.file("Result.db");
    runSql(path, "CREATE TRIGGER wipe AFTER INSERT ON Result BEGIN DELETE FROM Result; END");
    const std::string before = fileBytes(path);
    Table t("Result.db");
    EXPECT_STORE_ERROR(openResults(t, dir), "в файле есть триггер «wipe», который меняет строки сам; с такой "
                                            "таблицей программа не работает, удалите триггер");
    EXPECT_FALSE(t.active());
    EXPECT_EQ(fileBytes(path), before);
}

// SQLite answers "disk full" when a numbering field has no number left; that
// is told as the numbering it is, every time it is tried.
TEST(RowNumber, ExhaustedRowNumbersAreNotAFullDisk)
{
    TempDir dir;
    makeResults(dir);
    runSql(dir.file("Result.db"), "INSERT INTO Result (NN, F) VALUES (9223372036854775807, 'Последний')");
    Table results("Result.db");
    openResults(results, dir);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_STORE_ERROR(appendResultRow(results, "Лишний", "", "", scores(1), Date{2024, 1, 1}),
                           "«" + dir.file("Result.db") + "», поле «NN»: номер новой строки 9223372036854775808 не "
                                                         "помещается в 64 бита; строка не сохранена");
        results.cancel();
    }
    EXPECT_EQ(queryNumber(dir.file("Result.db"), "SELECT count(*) FROM Result"), 1);
}
