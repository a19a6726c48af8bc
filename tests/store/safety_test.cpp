// Data safety of the table engine: what opening checks before it changes
// anything, read-only use, the row number's range, the journal's size.
#include "safety_util.h"

using namespace safetytest;


TEST(OpeningChecks, FieldsNamedLikeTheRowNumberAreRefusedAndTheFileIsLeftAlone)
{
    for (const std::string name : {"rowid", "OID", "_RowID_"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = dir.file("TestFam.DB");
        runSql(path, "CREATE TABLE TestFam (\"F\" TEXT, \"" + name + "\" INTEGER);"
                     "INSERT INTO TestFam VALUES ('Андреев', 1), ('Борисов', 1)");
        // The file's bytes before any opening is tried; they are compared again once both modes
        // have been refused, so any write at all would show, including a change of the journal
        // mode.
        const std::string before = fileBytes(path);
        // Writable and read-only opening must both refuse, with the same message, so the field
        // check has to run before the mode makes any difference.
        for (bool readOnly : {false, true}) {
            Table t("TestFam.DB");
            t.setDirectoryPath(dir.path());
            t.setReadOnly(readOnly);
            // errorOf gives the StoreError text, or an empty string when open raises none, so an
            // opening that wrongly succeeds fails the comparison instead of passing silently.
            const std::string error = errorOf([&] { t.open(); });
            EXPECT_EQ(error, "Таблица «" + path + "»: поле «" + name +
                                 "» называется так же, как скрытый номер строки SQLite, и строки такой таблицы "
                                 "нельзя различить; переименуйте поле");
            EXPECT_FALSE(t.active());
        }
        EXPECT_EQ(fileBytes(path), before) << "the refused file keeps its journal mode and content";
        // A leftover -wal, -shm or -journal file would mean a writing connection was opened on the
        // refused file.
        EXPECT_FALSE(hasSideFiles(path));
    }
}

TEST(OpeningChecks, TablesWithoutRowNumbersOfTheirOwnAreRefused)
{
    // A WITHOUT ROWID table and a view named TestFam both lack a row number of their own; each
    // gets a fresh directory and must leave its file unchanged.
    for (const char* sql : {"CREATE TABLE TestFam (\"F\" TEXT PRIMARY KEY) WITHOUT ROWID",
                            "CREATE TABLE People (\"F\" TEXT); CREATE VIEW TestFam AS SELECT \"F\" FROM People"}) {
        SCOPED_TRACE(sql);
        TempDir dir;
        runSql(dir.file("TestFam.DB"), sql);
        const std::string before = fileBytes(dir.file("TestFam.DB"));
        Table t("TestFam.DB");
        t.setDirectoryPath(dir.path());
        EXPECT_STORE_ERROR(t.open(), "«TestFam» в файле не обычная таблица");
        EXPECT_EQ(fileBytes(dir.file("TestFam.DB")), before);
    }
}

TEST(OpeningChecks, AResultsTableLackingAFieldIsRefusedBeforeTheJournalSwitch)
{
    TempDir dir;
    const std::string path = dir.file("Result.db");
    runSql(path, "CREATE TABLE Result (\"NN\" INTEGER PRIMARY KEY AUTOINCREMENT, \"F\" VARCHAR(15));"
                 "INSERT INTO Result (\"F\") VALUES ('Иванов')");
    const std::string before = fileBytes(path);
    // The file starts in the rollback journal (1); an unchanged file after the refusal therefore
    // also shows that the switch to the write-ahead journal (2) never ran.
    ASSERT_EQ(journalByte(path), 1);
    Table t("Result.db");
    // The schema holds only NN and F, so the first field found missing is reported as I, and this
    // happens before anything is written.
    EXPECT_STORE_ERROR(openResults(t, dir), "нет поля «I»");
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_FALSE(hasSideFiles(path));
}

TEST(OpeningChecks, AFieldNamedRowidAddedWhileOpenStopsChangesToRows)
{
    TempDir dir;
    makeResults(dir);
    const std::string path = dir.file("Result.db");
    Table t("Result.db");
    openResults(t, dir, {"Андреев", "Борисов", "Воронов"});
    t.first();
    // Another connection adds the column while t is open, so the field check at opening cannot
    // catch it; the fields must be checked again before each change to rows.
    runSql(path, "ALTER TABLE Result ADD COLUMN \"rowid\" INTEGER DEFAULT 1");
    const std::string changed = "поля таблицы изменила другая программа; закройте таблицу и откройте её снова";
    // Both a delete and an edit that is posted are refused with the same message.
    EXPECT_STORE_ERROR(t.deleteCurrent(), changed);
    t.edit();
    t.setField("F", std::string("Яковлев"));
    EXPECT_STORE_ERROR(t.post(), changed);
    // The refused edit is dropped before the file is counted and the table is closed.
    t.cancel();
    EXPECT_EQ(queryNumber(path, "SELECT count(*) FROM Result"), 3) << "no row was deleted";
    EXPECT_EQ(queryNumber(path, "SELECT count(*) FROM Result WHERE \"F\"='Яковлев'"), 0) << "no row was changed";
    t.close();
    // Once reopened, the opening check of the first test catches the added column.
    EXPECT_STORE_ERROR(t.open(), "поле «rowid» называется так же");
}

// The table file deleted or replaced by another program while open: nothing
// is written where nobody would read it, nor into the file that took its place.
TEST(OpeningChecks, ATableFileDeletedOrReplacedWhileOpenTakesNoRow)
{
    TempDir dir;
    makeResults(dir);
    const std::string path = dir.file("Result.db");
    Table t("Result.db");
    openResults(t, dir, {"Андреев"});

    TempDir other;
    makeResults(other);
    // The file under the open table's path is swapped for another results file; the table must
    // tell that it is no longer the file it opened.
    ASSERT_EQ(std::rename(other.file("Result.db").c_str(), path.c_str()), 0);
    EXPECT_STORE_ERROR(appendResultRow(t, "Борисов", "", "", scores(1), Date{2024, 1, 1}),
                       "файл таблицы заменила другая программа, пока таблица была открыта; изменения не сохранены");
    t.cancel();
    // Counting through path reads the replacement file, so this shows that the refused row was not
    // written into it.
    EXPECT_EQ(queryNumber(path, "SELECT count(*) FROM Result WHERE \"F\"='Борисов'"), 0)
        << "the refused row reached neither file";

    // With the path now empty, a delete must report the deletion rather than act on a file that
    // nobody would read.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    t.first();
    EXPECT_STORE_ERROR(t.deleteCurrent(), "файл таблицы удалили, пока она была открыта; изменения не сохранены");
}

TEST(RowNumber, ANewRowBeyondTheFieldsRangeIsRefusedAndNothingIsStored)
{
    TempDir dir;
    makeResults(dir);
    const std::string path = dir.file("Result.db");
    // With NN seeded at 2147483646, the next AUTOINCREMENT row takes 2147483647, which is 2^31 −
    // 1, the largest signed 32-bit value.
    runSql(path, "INSERT INTO Result (\"NN\", \"F\") VALUES (2147483646, 'Предпоследний')");
    Table t("Result.db");
    openResults(t, dir);
    appendResultRow(t, "Последний", "", "", scores(1), Date{2024, 1, 1});
    EXPECT_EQ(t.fieldInt("NN"), 2147483647) << "the largest 32-bit number is taken";

    // The row after that would be 2147483648, which is 2^31 and one past the range, so it is
    // refused before it is stored.
    EXPECT_STORE_ERROR(appendResultRow(t, "Лишний", "", "", scores(2), Date{2024, 1, 2}),
                       "«" + path + "», поле «NN»: номер новой строки 2147483648 не помещается в 32 бита; "
                                    "строка не сохранена");
    EXPECT_TRUE(t.hasPending()) << "the refused row is kept for the caller to decide";
    t.cancel();
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(queryNumber(path, "SELECT count(*) FROM Result"), 2) << "nothing was stored";
    // sqlite_sequence still holds 2147483647, so the refusal happens before the insert; otherwise
    // the counter would have moved even though no row was kept.
    EXPECT_EQ(queryNumber(path, "SELECT seq FROM sqlite_sequence WHERE name='Result'"), 2147483647)
        << "the row number counter is not advanced either";
    t.first();
    t.edit();
    t.setField("F", std::string("Первый"));
    t.post();
    EXPECT_EQ(t.fieldText("F"), "Первый") << "the table stays usable";
}

TEST(ReadOnly, ReadsWithoutChangingTheFileAndRefusesEdits)
{
    TempDir dir;
    const std::string path = dir.file("Result.db");
    // Made with raw SQL, so the file stays in the rollback journal and any switch made by the
    // read-only open would change its bytes.
    runSql(path, "CREATE TABLE Result (" + resultColumnsSql() + "); INSERT INTO Result (\"F\") VALUES ('А'), ('Б')");
    const std::string before = fileBytes(path);
    Table t("Result.db");
    openResultsReadOnly(t, dir.path());
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.fieldText("F"), "А");
    t.next();
    // rowAt reads by position, so row 0 is still Андреев after next has moved the current row.
    EXPECT_EQ(toText(t.rowAt(0)[0], "F"), "А");
    // All four ways of starting a change (append, insert, edit, delete) must be refused with the
    // same read-only message.
    for (const auto& edit : std::vector<std::function<void()>>{[&] { t.append(); }, [&] { t.insert(); },
                                                               [&] { t.edit(); }, [&] { t.deleteCurrent(); }})
        EXPECT_EQ(errorOf(edit), "Таблица «" + path + "»: таблица открыта только для чтения, изменять её нельзя");
    // None of the refused calls may leave the table in an editing state.
    EXPECT_EQ(t.state(), Table::State::Browse);
    EXPECT_STORE_ERROR(t.setReadOnly(false), "нельзя сменить режим открытой таблицы");
    t.close();
    EXPECT_EQ(fileBytes(path), before) << "the journal mode is not switched";

    // The mode can be changed once the table is closed.
    t.setReadOnly(false);
    t.open();
    EXPECT_EQ(journalByte(path), 2) << "opening for writing switches to the write-ahead journal";
    t.close();
    // The last connection to close removes the -wal and -shm files.
    EXPECT_FALSE(hasSideFiles(path));

    Table reader("Result.db");
    openResultsReadOnly(reader, dir.path());
    EXPECT_EQ(reader.recordCount(), 2);
    reader.close();
    // A read-only reader opened on a file already in the write-ahead journal must not leave the
    // journal's side files behind either.
    EXPECT_FALSE(hasSideFiles(path)) << "a reader leaves no journal files behind";
}

TEST(ReadOnly, ReadsATableInADirectoryItCannotWriteTo)
{
    TempDir dir;
    // With true, the child drops root's rights, so the chmod calls below really restrict it; the
    // report is empty when every check held.
    const std::string report = inChild(dir.path(), true, [&] {
        Report r;
        const std::string data = dir.file("Data");
        const std::string path = data + "/Result.db";
        mkdir(data.c_str(), 0700);
        createTableFile(path, resultColumnsSql());
        {
            Table writer("Result.db");
            writer.setDirectoryPath(data);
            writer.declareFields(resultFields());
            writer.open();
            appendResultRow(writer, "Андреев", "", "", scores(1), Date{2024, 1, 1});
            appendResultRow(writer, "Борисов", "", "", scores(2), Date{2024, 1, 2});
        }
        r.check(!hasSideFiles(path), "the last connection leaves no journal files");
        // Mode 0500 takes away write permission on the directory only, so no journal file can be
        // created beside the table.
        chmod(data.c_str(), 0500);

        Table reader("Result.db");
        // Read-only opening must still succeed, even though no journal file can be made beside the
        // table.
        const std::string opening = errorOf([&] { openResultsReadOnly(reader, data); });
        r.check(opening.empty(), "read-only opening fails: «" + opening + "»");
        // Rows are checked only if the table opened; a failed opening is already in the report.
        if (reader.active()) {
            r.check(reader.recordCount() == 2, "both rows are read");
            r.check(reader.fieldText("F") == "Андреев", "the first row is current");
            r.check(toText(reader.rowAt(1)[0], "F") == "Борисов", "the second row is read by position");
            reader.close();
        }

        // Writing needs a journal beside the file: the directory is named as the cause.
        Table writer("Result.db");
        writer.setDirectoryPath(data);
        writer.declareFields(resultFields());
        // A writable opening needs journal files beside the table, so it must fail and name the
        // directory as the cause.
        const std::string error = errorOf([&] { writer.open(); });
        r.check(error == "Каталог «" + data + "»: нет права записи в каталог; файлы журнала таблицы «Result.db» "
                                              "создать в нём нельзя",
                "the directory is named: «" + error + "»");
        // russianOnly strips the named paths and "SQLite", then fails on any run of two or more
        // Latin letters.
        r.check(russianOnly(error, {data, "Result.db"}), "English words in «" + error + "»");
        r.check(!hasSideFiles(path), "nothing is left beside the table");
        chmod(data.c_str(), 0700);
        return r.text;
    });
    EXPECT_EQ(report, "");
}

TEST(ReadOnly, AWriteProtectedTableLeavesNothingThatBlocksLaterWrites)
{
    // The file is made writable again both after the refused table is closed and while it is still
    // open.
    for (bool firstStaysOpen : {false, true}) {
        SCOPED_TRACE(firstStaysOpen ? "the first table stays open" : "the first table is closed");
        TempDir dir;
        const std::string report = inChild(dir.path(), true, [&] {
            Report r;
            const std::string path = dir.file("Result.db");
            makeResults(dir);
            {
                Table t("Result.db");
                openResults(t, dir, {"Андреев"});
            }
            // Mode 0400 makes the table file read-only while its directory stays writable.
            chmod(path.c_str(), 0400);
            auto first = std::make_unique<Table>("Result.db");
            openResults(*first, dir);
            r.check(first->recordCount() == 1, "a write-protected table is read");
            const std::string refused =
                errorOf([&] { appendResultRow(*first, "Борисов", "", "", scores(1), Date{2024, 1, 1}); });
            r.check(refused == "Таблица «" + path + "»: файл доступен только для чтения, записать в него нельзя",
                    "a write-protected file says so: «" + refused + "»");
            r.check(russianOnly(refused, {path}), "English words in «" + refused + "»");
            first->cancel();
            if (!firstStaysOpen)
                first.reset();

            // With write permission restored, a second table must store a row, so the refused
            // append left nothing behind that blocks writing.
            chmod(path.c_str(), 0600);
            Table second("Result.db");
            openResults(second, dir);
            const std::string error =
                errorOf([&] { appendResultRow(second, "Воронов", "", "", scores(2), Date{2024, 1, 2}); });
            r.check(error.empty(), "the writable file takes a row again: «" + error + "»");
            r.check(second.recordCount() == 2, "the row is stored");
            // first is still set only when firstStaysOpen is true.
            if (first) {
                first->close();
                first->open();
                r.check(first->recordCount() == 2, "the first table sees it after reopening");
            }
            return r.text;
        });
        EXPECT_EQ(report, "");
    }
}

TEST(Journal, StaysBoundedWhileGridsReadAndResultsAreStored)
{
    // Each post is synchronous: on a memory file system that costs nothing.
    TempDir dir(fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
    makeResults(dir);
    Table grid("Result.db");
    openResults(grid, dir, {"Андреев", "Борисов", "Воронов"});
    Table other("Result.db");
    openResults(other, dir);
    const auto surname = [](const Value& v) { return toText(v, "F"); };
    const std::string wal = dir.file("Result.db-wal");
    std::uintmax_t largest = 0;
    for (std::int64_t i = 0; i < 10000; ++i) {
        // The grid and a second window read rows all over the table, as scrolling does.
        const std::int64_t count = grid.recordCount();
        // i·7919 modulo the count spreads reads over the table; for example, i = 1 with count 3
        // gives 7919 = 3·2639 + 2, so row 2 is read.
        grid.rowAt(i * 7919 % count);
        grid.rowAt(count - 1);
        other.rowAt(i * 104729 % other.recordCount());
        // Every 100 steps the grid searches, the second table reopens and the journal's size is
        // sampled.
        if (i % 100 == 0) {
            // However many rows have been appended, a search from the last row with step −1 must
            // reach row 0.
            EXPECT_EQ(grid.findRow("F", count - 1, -1, "А", surname), 0);
            other.close();
            // Reopening makes the second table count the rows again.
            other.open();
            other.moveTo(i);
            largest = std::max(largest, fs::file_size(wal));
        }
        appendResultRow(grid, "Результат", std::to_string(i), "", scores(static_cast<std::int32_t>(i % 9)),
                        Date{2024, 1, 1});
    }
    largest = std::max(largest, fs::file_size(wal));
    // 8u << 20 is 8 MiB.
    EXPECT_LT(largest, 8u << 20) << "checkpoints keep the journal small";
    // Three starting rows plus 10000 appended rows gives 10003.
    EXPECT_EQ(grid.recordCount(), 10003);
    // The last reopening is at i = 9900, before that step's append, so 3 + 9900 = 9903.
    EXPECT_EQ(other.recordCount(), 9903) << "the second table counted when it last opened";
}

TEST(NewTables, AJournalLeftByAnEarlierFileIsKept)
{
    TempDir dir;
    const std::string path = dir.file("Result.db");
    makeResults(dir);
    Table t("Result.db");
    openResults(t, dir, {"Андреев"});
    const std::string wal = fileBytes(path + "-wal");
    t.close();
    std::filesystem::remove(path);
    // Only the journal is put back, so it sits beside a path that now has no table file.
    writeBytes(path + "-wal", wal);   // as if the table file alone had been deleted while open
    // Creating the table is refused while a journal left by the earlier file lies beside the path,
    // so no new table file is made.
    EXPECT_STORE_ERROR(makeResults(dir), "рядом остался журнал прежней таблицы «" + path + "-wal»");
    EXPECT_FALSE(fs::exists(path));
    // The journal must stay byte for byte as it was.
    EXPECT_EQ(fileBytes(path + "-wal"), wal) << "the journal is left for whoever looks into it";
}
