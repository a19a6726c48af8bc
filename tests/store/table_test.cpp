// The table engine: moving, reading, editing, filtering, pending rows, sharing.
// Every suite but the file-only ones runs on table files and on the server.
#include "engine_test_util.h"

#include <sys/stat.h>

using namespace store;
using namespace storetest;

namespace {

// Reads the surname column (column 0, which the pending-row test shows to be F) at each position
// from 0 to recordCount()-1. The result therefore follows table order and honours an active
// filter. The "F" argument only labels toText's error message, so a null surname makes this throw.
std::vector<std::string> surnamesByPosition(const Table& t)
{
    std::vector<std::string> names;
    for (std::int64_t k = 0; k < t.recordCount(); ++k)
        names.push_back(toText(t.rowAt(k)[0], "F"));
    return names;
}

using TableNavigation = EngineTest;
using ResultRows = EngineTest;
using TablePositions = EngineTest;
using TableFilter = EngineTest;
using PendingRow = EngineTest;
using Listeners = EngineTest;
using TableCopying = EngineTest;

}  // namespace

// Each alias above needs its own instantiation, because a TEST_P suite that is never instantiated
// runs no tests.
INSTANTIATE_ENGINE_SUITE(TableNavigation);
INSTANTIATE_ENGINE_SUITE(ResultRows);
INSTANTIATE_ENGINE_SUITE(TablePositions);
INSTANTIATE_ENGINE_SUITE(TableFilter);
INSTANTIATE_ENGINE_SUITE(PendingRow);
INSTANTIATE_ENGINE_SUITE(Listeners);
INSTANTIATE_ENGINE_SUITE(TableCopying);

// eof() turns true only after a next() that tries to go past the last row. The cursor itself never
// leaves that row. first() clears the flag and returns to position 0.
TEST_P(TableNavigation, FirstNextAndTheEndFlag)
{
    DataDir dir(engine());
    makeQuestionnaire(dir, {std::int64_t{5}, std::int64_t{7}, std::int64_t{9}});
    Table t("FpiBd.db");
    t.setDirectoryPath(dir.path());
    t.open();
    EXPECT_EQ(itemNumber(t), 5);
    EXPECT_FALSE(t.eof());
    // Two moves from item 5 skip 7 and land on 9, the last of the three rows.
    t.next();
    t.next();
    EXPECT_EQ(itemNumber(t), 9);
    EXPECT_FALSE(t.eof()) << "reaching the last row is not yet the end";
    t.next();
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(itemNumber(t), 9) << "Next on the last row stays there";
    t.first();
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(itemNumber(t), 5);
    EXPECT_EQ(t.recNo(), 0);
}

// Before open(), moves and reads throw an error saying the table is not open, while eof() and
// recordCount() answer without throwing. After opening an empty table, reads give null, itemNumber
// refuses because there are no rows, and recNo() reports -1.
TEST_P(TableNavigation, EmptyAndClosedTables)
{
    DataDir dir(engine());
    makeQuestionnaire(dir, {});
    Table t("FpiBd.db");
    t.setDirectoryPath(dir.path());
    EXPECT_STORE_ERROR(t.first(), "не открыта");
    EXPECT_STORE_ERROR(itemNumber(t), "не открыта");
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recordCount(), 0);

    t.open();
    EXPECT_TRUE(t.eof()) << "an empty table is at its end";
    EXPECT_TRUE(isNull(t.field("NumVopros")));
    EXPECT_STORE_ERROR(itemNumber(t), "нет строк");
    t.next();
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recNo(), -1);
    // An unknown column name throws an error that quotes the name, here «Nope».
    EXPECT_STORE_ERROR(t.fieldIndex("Nope"), "нет поля «Nope»");
}

// Table files only: a file's column keeps whatever it is given (a fraction, a
// text), a server column only values of its kind.
TEST(TableReading, ItemNumberConversions)
{
    // One row for each case: halves on both sides of zero, text holding a whole number, text that
    // is not a number, a null, and two values past the signed 32-bit range (1e12 as a fraction,
    // 3000000000 as an integer).
    TempDir dir;
    makeQuestionnaire(dir, {2.5, 3.5, -2.5, std::string("17"), std::string("1x"), Value{}, 1e12, std::int64_t{3000000000}});
    Table t("FpiBd.db");
    t.setDirectoryPath(dir.path());
    t.open();
    EXPECT_EQ(itemNumber(t), 2) << "half rounds to even";
    t.next();
    // 3.5 lies halfway between 3 and 4, and rounding to even picks 4. In the same way -2.5 gives
    // -2 on the next row.
    EXPECT_EQ(itemNumber(t), 4);
    t.next();
    EXPECT_EQ(itemNumber(t), -2);
    t.next();
    EXPECT_EQ(itemNumber(t), 17) << "text holding a whole number is parsed";
    t.next();
    EXPECT_STORE_ERROR(itemNumber(t), "«1x»");
    t.next();
    EXPECT_STORE_ERROR(itemNumber(t), "пусто");
    t.next();
    // 1e12 and 3000000000 are both above 2147483647, so both fail with the same 32-bit message.
    EXPECT_STORE_ERROR(itemNumber(t), "32 бита");
    t.next();
    EXPECT_STORE_ERROR(itemNumber(t), "32 бита");
}

// Appends through the helper and then checks how each value was stored. Names are cut by
// characters, not bytes: the 18-letter name keeps its first 15 letters. Leading spaces survive,
// and an empty text becomes null. NN is assigned by the table, and a later row only has to get a
// larger NN.
TEST_P(ResultRows, AppendStoresInOrderAndCutsNames)
{
    DataDir dir(engine());
    makeResults(dir);
    Table t("Result.db");
    openResults(t, dir);
    const std::string longName = "Александропольская";   // 18 characters, 2 bytes each
    appendResultRow(t, "  Иванов", longName, "", scores(1), Date{2024, 2, 29});
    EXPECT_EQ(t.state(), Table::State::Browse);
    EXPECT_EQ(t.fieldText("F"), "  Иванов") << "names are stored untrimmed";
    EXPECT_EQ(t.fieldText("I"), "Александропольс");
    EXPECT_TRUE(isNull(t.field("O"))) << "an empty text stores a blank field";
    EXPECT_EQ(std::get<Date>(t.field("Dat")), (Date{2024, 2, 29}));
    // With scores(1) the test expects each TipN field to hold N.
    for (int s = 1; s <= 12; ++s)
        EXPECT_EQ(t.fieldInt("Tip" + std::to_string(s)), s);
    const std::int32_t firstNN = t.fieldInt("NN");

    appendResultRow(t, "Петров", "Пётр", "Петрович", scores(2), Date{2024, 3, 1});
    EXPECT_EQ(t.fieldText("F"), "Петров") << "the stored row becomes current";
    EXPECT_GT(t.fieldInt("NN"), firstNN);
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(surnamesByPosition(t), (std::vector<std::string>{"  Иванов", "Петров"}));
}

// Probes the limits each field enforces. Tip1 takes -32768 but refuses 32768, so its range is
// signed 16-bit. F refuses 16 characters. NN refuses any value you set yourself. Dat accepts ISO
// text only for real days, so 30 February fails while 29 February 2024, a leap year, is kept and
// read back as dd.mm.yyyy.
TEST_P(ResultRows, FieldsRefuseValuesThatDoNotFit)
{
    DataDir dir(engine());
    makeResults(dir);
    Table t("Result.db");
    openResults(t, dir);
    // Before append() starts a row, setField is refused outright.
    EXPECT_STORE_ERROR(t.setField("F", std::string("x")), "только при добавлении");
    t.append();
    EXPECT_STORE_ERROR(t.setField("Tip1", std::int64_t{32768}), "поле «Tip1»");
    t.setField("Tip1", std::int64_t{-32768});
    EXPECT_STORE_ERROR(t.setField("F", std::string(16, 'a')), "длиннее 15");
    EXPECT_STORE_ERROR(t.setField("NN", std::int64_t{5}), "автоматически");
    EXPECT_STORE_ERROR(t.setField("Dat", std::string("2024-02-30")), "ожидается дата");
    t.setField("Dat", std::string("2024-02-29"));
    t.post();
    EXPECT_EQ(t.fieldInt("Tip1"), -32768);
    EXPECT_EQ(t.fieldText("Dat"), "29.02.2024");
}

// Trace with rows А,Б,В,Г. The edit of row 1 is undone by cancel() and kept by post(). A row
// inserted at position 2 is posted to the end, index 4. Deleting at 1 removes Бб. moveTo(99)
// clamps to the last of the four rows, and deleting that row leaves Г current.
TEST_P(ResultRows, GridEditingInsertingAndDeleting)
{
    DataDir dir(engine());
    makeResults(dir);
    Table t("Result.db");
    openResults(t, dir, {"А", "Б", "В", "Г"});
    t.moveTo(1);
    t.edit();
    t.setField("F", std::string("Бб"));
    EXPECT_EQ(t.fieldText("F"), "Бб");
    // cancel() throws away the unposted change, so the row shows its stored surname again.
    t.cancel();
    EXPECT_EQ(t.fieldText("F"), "Б");
    t.edit();
    t.setField("F", std::string("Бб"));
    t.post();
    EXPECT_EQ(surnamesByPosition(t), (std::vector<std::string>{"А", "Бб", "В", "Г"}));

    t.moveTo(2);
    t.insert();
    EXPECT_EQ(t.recNo(), 2) << "an inserted row shows at the cursor";
    t.setField("F", std::string("Д"));
    t.post();
    EXPECT_EQ(t.recNo(), 4) << "once posted it takes its place at the end";
    EXPECT_EQ(t.fieldText("F"), "Д");

    t.moveTo(1);
    t.deleteCurrent();
    EXPECT_EQ(t.fieldText("F"), "В") << "the next row becomes current";
    // Four rows remain (А, В, Г, Д), so the request for 99 is clamped to index 3.
    t.moveTo(99);
    EXPECT_EQ(t.recNo(), 3);
    t.deleteCurrent();
    EXPECT_EQ(t.fieldText("F"), "Г") << "after the last row goes, the new last row is current";
    EXPECT_EQ(surnamesByPosition(t), (std::vector<std::string>{"А", "В", "Г"}));
    EXPECT_EQ(t.recordCount(), 3);
}

// Rows are Орлов(0), Иванов(1), Осипов(2), Петров(3), and only rows 0 and 2 match "О". The start
// row is tested itself, the step sets the direction, and the search returns -1 once it runs off
// either end. A start beyond the table, such as 7, also gives -1.
TEST_P(TablePositions, FindRowScansBothWaysAndLocateMoves)
{
    DataDir dir(engine());
    makeResults(dir);
    Table t("Result.db");
    openResults(t, dir, {"Орлов", "Иванов", "Осипов", "Петров"});
    const auto surname = [](const Value& v) { return toText(v, "F"); };
    EXPECT_EQ(t.findRow("F", 0, 1, "О", surname), 0);
    EXPECT_EQ(t.findRow("F", 1, 1, "О", surname), 2);
    EXPECT_EQ(t.findRow("F", 3, 1, "О", surname), -1);
    EXPECT_EQ(t.findRow("F", 3, -1, "О", surname), 2);
    EXPECT_EQ(t.findRow("F", 1, -1, "О", surname), 0);
    EXPECT_EQ(t.findRow("F", 7, 1, "О", surname), -1);
    EXPECT_EQ(t.recNo(), 3) << "searching does not move the cursor";

    // locate moves the cursor only on a match. A miss returns false and leaves the cursor on row
    // 2.
    EXPECT_TRUE(t.locate("F", std::string("Осипов")));
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_FALSE(t.locate("F", std::string("Сидоров")));
    EXPECT_EQ(t.recNo(), 2);
}

// setFilter accepts only the exact form NN=<integer>, with an optional minus and nothing else: no
// spaces, no plus sign, no hex and no trailing text. The column must exist and must be an integer
// column. Storing an expression does not filter anything until setFiltered(true) applies it.
TEST_P(TableFilter, OnlyTheRowNumberFormIsAccepted)
{
    DataDir dir(engine());
    makeResults(dir);
    Table t("Result.db");
    openResults(t, dir, {"А", "Б", "В"});
    for (const char* bad : {"NN = 2", "N-N=2", "NN=2 ", "NN=2 OR 1=1", "NN=", "=2", "F='А'", "NN=2;", "NN=+2", "NN=0x2"})
        EXPECT_STORE_ERROR(t.setFilter(bad), "условие отбора «" + std::string(bad) + "»");
    EXPECT_STORE_ERROR(t.setFilter("F=2"), "поле «F» не целое");
    EXPECT_STORE_ERROR(t.setFilter("Nomer=2"), "нет поля «Nomer»");
    // A negative number passes the syntax check even though no row can match it.
    t.setFilter("NN=-3");
    EXPECT_EQ(t.filter(), "NN=-3");
    t.setFilter("NN=2");
    EXPECT_EQ(t.fieldText("F"), "В") << "recording the expression while filtering is off does not move";

    // Rows were stored as А, Б, В, so NN=2 leaves only Б, and next() then reaches the end at once.
    t.setFiltered(true);
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.fieldText("F"), "Б");
    t.next();
    EXPECT_TRUE(t.eof());
    t.setFiltered(false);
    EXPECT_EQ(t.recordCount(), 3);
    EXPECT_EQ(t.fieldText("F"), "А") << "switching off makes the first row current";

    Table q("FpiBd.db");
    makeQuestionnaire(dir, {std::int64_t{1}});
    q.setDirectoryPath(dir.path());
    q.open();
    // The questionnaire table has no NN column, so the same valid form is refused there.
    EXPECT_STORE_ERROR(q.setFilter("NN=1"), "нет поля «NN»");
}

// withOneRowFilter narrows the table to the current row's NN and runs the callback. It switches
// filtering off again whether the callback returns or throws, and the printed row stays current
// afterwards.
TEST_P(TableFilter, OneRowFilterAlwaysEndsSwitchedOff)
{
    DataDir dir(engine());
    makeResults(dir);
    Table t("Result.db");
    openResults(t, dir, {"А", "Б", "В"});
    t.moveTo(1);
    std::vector<std::string> seen;
    withOneRowFilter(t, [&] { seen = surnamesByPosition(t); });
    EXPECT_EQ(seen, std::vector<std::string>{"Б"});
    EXPECT_FALSE(t.filtered());
    EXPECT_EQ(t.fieldText("F"), "Б") << "the printed row stays current";

    // The callback's exception reaches the caller unchanged. Filtering is still off, and all three
    // rows are visible again.
    EXPECT_THROW(withOneRowFilter(t, [] { throw std::runtime_error("report failed"); }), std::runtime_error);
    EXPECT_FALSE(t.filtered());
    EXPECT_EQ(t.recordCount(), 3);

    t.append();
    EXPECT_STORE_ERROR(withOneRowFilter(t, [] {}), "пусто");   // a pending row has no number yet
    // cancel() drops the unposted row so the table is back to its three stored rows.
    t.cancel();

    // A separate directory guarantees a table with no rows. The ADD_FAILURE inside the callback
    // proves the callback is never reached.
    Table empty("Result.db");
    DataDir other(engine());
    makeResults(other);
    openResults(empty, other);
    EXPECT_STORE_ERROR(withOneRowFilter(empty, [] { ADD_FAILURE(); }), "нет строк");
    EXPECT_FALSE(empty.filtered());
}

// A short busy timeout and a held write lock make the append fail with the engine's busy text. The
// row is not lost: the table stays in Insert state and keeps its values. Each later move, append
// or filter switch first tries to store the row again, and fails while the lock is held.
TEST_P(PendingRow, AFailedPostIsKeptAndRetried)
{
    DataDir dir(engine());
    makeResults(dir);
    Table t("Result.db");
    openResults(t, dir, {"А"});
    t.setBusyTimeout(50);
    TableBusy lock(dir, "Result.db");
    EXPECT_STORE_ERROR(appendResultRow(t, "Сидоров", "Иван", "Ильич", scores(3), Date{2024, 5, 6}),
                       busyText(engine()));
    EXPECT_EQ(t.state(), Table::State::Insert);
    ASSERT_TRUE(t.hasPending());
    const auto pending = t.pendingValues();
    // There is one name/value pair per field, in column order: F comes first and the date sits at
    // index 3.
    ASSERT_EQ(pending.size(), 17u);
    EXPECT_EQ(pending[0].first, "F");
    EXPECT_EQ(std::get<std::string>(pending[0].second), "Сидоров");
    EXPECT_EQ(std::get<Date>(pending[3].second), (Date{2024, 5, 6}));

    EXPECT_STORE_ERROR(t.first(), busyText(engine()));   // a move first retries the pending row
    EXPECT_STORE_ERROR(t.append(), busyText(engine()));
    EXPECT_STORE_ERROR(t.setFiltered(true), busyText(engine()));
    // The failed retry comes before the filter switch, so the table stays unfiltered.
    EXPECT_FALSE(t.filtered());
    EXPECT_TRUE(t.hasPending());

    lock.release();
    // Once the lock is gone, storePending() stores the row, which then becomes current and takes
    // its place at the end.
    t.storePending();
    EXPECT_FALSE(t.hasPending());
    EXPECT_EQ(t.fieldText("F"), "Сидоров");
    EXPECT_EQ(surnamesByPosition(t), (std::vector<std::string>{"А", "Сидоров"}));
}

TEST_P(PendingRow, TheNextMoveStoresIt)
{
    DataDir dir(engine());
    makeResults(dir);
    Table t("Result.db");
    openResults(t, dir, {"А"});
    t.setBusyTimeout(50);
    {
        // The lock only lives inside this block, so the append fails and the row is kept, and then
        // the lock is released before first().
        TableBusy lock(dir, "Result.db");
        EXPECT_THROW(appendResultRow(t, "Б", "", "", scores(1), Date{2024, 1, 1}), StoreError);
    }
    // first() stores the kept row before it moves, which is why the count becomes 2 while the
    // cursor lands on А.
    t.first();
    EXPECT_EQ(t.state(), Table::State::Browse);
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.fieldText("F"), "А");
}

// Table files only: their permissions, their journal and their write lock
// (the server's counterpart, a row another workstation holds, is in
// table_sharing_test.cpp).
TEST(Sharing, ABusyTableFailsClearlyAndANewFileIsPrivate)
{
    // A new table file is created with mode 0600. A second Table on the same file shares its rows,
    // and the journal beside it is just as private. While another copy holds the write lock, an
    // append fails with a message naming the file, but reading goes on. createTableFile refuses to
    // overwrite a file that already exists.
    DataDir dir(Engine::Files);
    makeResults(dir);
    struct stat info {};
    ASSERT_EQ(stat(dir.file("Result.db").c_str(), &info), 0);
    // Masking with 0777 keeps only the permission bits of st_mode and drops the file-type bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    Table first("Result.db");
    openResults(first, dir, {"А"});
    Table second("Result.db");
    openResults(second, dir);
    second.setBusyTimeout(100);
    EXPECT_EQ(second.recordCount(), 1) << "two copies read the same table";
    ASSERT_EQ(stat(dir.file("Result.db-wal").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the journal is as private as the table";

    TableBusy lock(dir, "Result.db");
    EXPECT_STORE_ERROR(appendResultRow(second, "Б", "", "", scores(1), Date{2024, 1, 1}),
                       "«" + dir.file("Result.db") + "»: таблица занята другой копией программы");
    EXPECT_EQ(first.recordCount(), 1) << "reading goes on while another copy writes";
    EXPECT_STORE_ERROR(createTableFile(dir.file("Result.db"), resultColumnsSql()), "уже существует");
}

// The listener is subscribed before open(), so it also sees the opening, and only the first
// notice, Reset, is checked. After that, a move sends one Cursor notice, while edit, setField and
// post send one Row notice each. After unsubscribe, close() sends nothing to the callback.
TEST_P(Listeners, AreToldOfEveryChange)
{
    DataDir dir(engine());
    makeResults(dir);
    Table t("Result.db");
    std::vector<Table::Change> changes;
    const int id = t.subscribe([&](Table::Change c) { changes.push_back(c); });
    openResults(t, dir, {"А", "Б"});
    EXPECT_EQ(changes.front(), Table::Change::Reset);
    changes.clear();
    t.first();
    EXPECT_EQ(changes, std::vector<Table::Change>{Table::Change::Cursor});
    changes.clear();
    t.edit();
    t.setField("F", std::string("В"));
    t.post();
    EXPECT_EQ(changes, std::vector<Table::Change>(3, Table::Change::Row));
    changes.clear();
    t.unsubscribe(id);
    t.close();
    EXPECT_TRUE(changes.empty());
}

// appendRows pulls rows from a source through a sink and stores them all or none. A throwing
// source and a repeated NN each leave the table empty. A successful copy keeps the given NN
// values, and later appends continue numbering after the highest of them. Copying into a table
// that already has rows is refused.
TEST_P(TableCopying, RowsAreStoredWithTheirOwnNumbersAllOrNone)
{
    DataDir dir(engine());
    makeResults(dir);
    Table t("Result.db");
    openResults(t, dir);
    // Every field not set here stays a default-constructed Value, which is null, so forEachRow
    // must give those nulls back unchanged.
    const auto row = [&t](const std::string& surname, std::int64_t nn) {
        std::vector<Value> values(t.fields().size());
        values[static_cast<size_t>(t.fieldIndex("F"))] = surname;
        values[static_cast<size_t>(t.fieldIndex("Dat"))] = Date{2023, 12, 31};
        values[static_cast<size_t>(t.fieldIndex("Tip1"))] = std::int64_t{3};
        values[static_cast<size_t>(t.fieldIndex("NN"))] = nn;
        return values;
    };
    // A fresh Table on the same directory counts what was actually stored, not what t holds.
    const auto storedCount = [&dir] {
        Table fresh("Result.db");
        openResults(fresh, dir);
        return fresh.recordCount();
    };

    EXPECT_THROW(t.appendRows([&](const Table::RowSink& sink) {
        sink(row("А", 5));
        throw StoreError("источник повреждён");
    }),
                 StoreError);
    EXPECT_THROW(t.appendRows([&](const Table::RowSink& sink) {
        sink(row("А", 5));
        sink(row("Б", 5));
    }),
                 StoreError)
        << "a row number given twice";
    // Both failed copies, the throwing source and the repeated 5, left no rows behind.
    EXPECT_EQ(storedCount(), 0) << "a copy that fails stores nothing";
    EXPECT_EQ(t.recordCount(), 0);

    // Ascending numbers: a file's table order is its row numbers', the server's the order of storing.
    t.appendRows([&](const Table::RowSink& sink) {
        sink(row("А", 5));
        sink(row("Б", 9));
        sink(row("В", 12));
    });
    EXPECT_EQ(surnamesByPosition(t), (std::vector<std::string>{"А", "Б", "В"}));
    EXPECT_EQ(t.fieldText("F"), "А") << "the first row is current";
    std::vector<std::vector<Value>> copied;
    t.forEachRow([&](std::vector<Value>&& values) { copied.push_back(std::move(values)); });
    EXPECT_EQ(copied, (std::vector<std::vector<Value>>{row("А", 5), row("Б", 9), row("В", 12)}));

    appendResultRow(t, "Г", "", "", scores(1), Date{2024, 1, 1});
    // The highest copied number is 12, so the next appended row gets 12+1 = 13.
    EXPECT_EQ(t.fieldInt("NN"), 13) << "numbering goes on after the highest number copied";
    EXPECT_STORE_ERROR(t.appendRows([&](const Table::RowSink& sink) { sink(row("Д", 20)); }),
                       "в таблице уже есть строки, копировать в неё нельзя");
    // The refused copy added nothing: three copied rows plus Г make 4.
    EXPECT_EQ(storedCount(), 4);
}
