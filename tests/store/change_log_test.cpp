// The change log on both engines: every writer's changes on record, put back
// as they were, and a subject erased from tables and log alike.
#include "engine_test_util.h"

#include "store/change_log.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using namespace storetest;
using store::Change;
using store::Value;

// Each test below takes its engine from engine() and passes it to DataDir, and checks the Files or
// the Server engine by name where the two behave differently.
class ChangeLog : public EngineTest {};
INSTANTIATE_ENGINE_SUITE(ChangeLog);

// The three tables, empty: on a server they are made with the directory.
void makeTables(const DataDir& dir)
{
    makeResults(dir);
    makeSubjects(dir);
    // The empty list leaves the questionnaire with no rows; the tests below only need the table to
    // exist.
    makeQuestionnaire(dir, {});
}

std::vector<std::vector<Value>> resultRows(const DataDir& dir)
{
    // A Table of its own, opened read-only, so the rows are read as stored and not through any
    // cursor the test still holds open.
    store::Table t("Result.db");
    t.setDirectoryPath(dir.path());
    t.declareFields(store::resultFields());
    t.setReadOnly(true);
    t.open();
    std::vector<std::vector<Value>> rows;
    t.forEachRow([&](std::vector<Value>&& row) { rows.push_back(std::move(row)); });
    // By NN: a server puts a restored row at the end of its table's order.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        // NN is the last value of a row. Both the rows taken before and the rows after restoring
        // are sorted this way, so a restored row NN 1 that a server keeps after NN 3 still
        // compares equal to the original. std::get throws if that value is not an int64.
        return std::get<std::int64_t>(a.back()) < std::get<std::int64_t>(b.back());
    });
    return rows;
}

// "update 3, delete 2, ...": what the log holds, newest first.
std::string summary(const std::vector<Change>& changes)
{
    std::string s;
    for (const Change& c : changes)
        s += (s.empty() ? "" : ", ") + c.op + " " + (c.row ? std::to_string(*c.row) : "-");
    return s;
}

std::string restoreError(const DataDir& dir, const std::string& name)
{
    try {
        store::restoreChange(dir.path(), name);
    } catch (const store::StoreError& e) {
        return e.what();
    }
    return "restored";
}

TEST_P(ChangeLog, DeletionsAndAnEditByAnyWriterAreListedAndPutBackAsTheyWere)
{
    DataDir dir(engine());
    makeTables(dir);
    std::vector<std::vector<Value>> before;
    {
        store::Table t("Result.db");
        // The three surnames become rows NN 1 to 3, as the three inserts at the end of the log
        // show.
        openResults(t, dir, {"Алексеев", "Борисов", "Васильев"});
        before = resultRows(dir);
        t.first();
        // The first row is NN 1, Алексеев, which log[2].oldValues is checked for below.
        t.deleteCurrent();   // as the journal's grid deletes
        changeFromOutside(dir, "Result.db", "DELETE FROM \"Result\" WHERE \"NN\" = 2");
        // With NN 1 and NN 2 gone, first() lands on NN 3, so the edit is logged as "update 3".
        t.first();
        t.edit();
        t.setField("Tip1", std::int64_t{9});
        t.post();
    }
    // The log is newest first, so log[0] is the edit, log[1] the outside deletion, log[2] this
    // program's deletion and log[5] the insert of row 1.
    const std::vector<Change> log = store::readChanges(dir.path(), {});
    ASSERT_EQ(summary(log), "update 3, delete 2, delete 1, insert 3, insert 2, insert 1");
    EXPECT_NE(log[2].oldValues.find("Алексеев"), std::string::npos) << log[2].oldValues;
    EXPECT_NE(log[1].oldValues.find("Борисов"), std::string::npos) << log[1].oldValues;
    EXPECT_EQ(log[2].newValues, "");
    if (engine() == Engine::Files) {
        EXPECT_EQ(log[2].who, log[0].who) << "both by this program";
        EXPECT_NE(log[2].who.find('@'), std::string::npos) << log[2].who;
        EXPECT_EQ(log[1].who, "другая программа");
    }
    // A row number in the filter keeps only that row's changes: its outside deletion and its
    // insert.
    EXPECT_EQ(summary(store::readChanges(dir.path(), {std::int64_t{2}, std::nullopt})), "delete 2, insert 2");

    // Oldest first: both deleted rows come back, and then the edit of row 3 is undone. Each
    // restore must return a non-empty text.
    for (const Change& c : {log[2], log[1], log[0]})
        EXPECT_NE(store::restoreChange(dir.path(), store::changeName(c)), "");
    EXPECT_TRUE(resultRows(dir) == before) << "every row back, with its own NN and values";

    const std::vector<Change> after = store::readChanges(dir.path(), {});
    // Restoring the edit is logged as an update, and the two deletions as inserts. The 26
    // characters cut off the third entry's row number, so only its operation is checked.
    ASSERT_EQ(summary(after).substr(0, 26), "update 3, insert 2, insert");
    EXPECT_EQ(after[0].note, "восстановление изменения " + store::changeName(log[0]));
    // A change undone already, or one whose row changed since, is refused and the later change named.
    EXPECT_NE(restoreError(dir, store::changeName(log[1])).find("строку изменили позже (изменение " +
                                                               store::changeName(after[1])),
              std::string::npos)
        << restoreError(dir, store::changeName(log[1]));
    // log[5] is an insert, so there is no deleted row for it to give back.
    EXPECT_NE(restoreError(dir, store::changeName(log[5])).find("ничего не удаляло"), std::string::npos);
    EXPECT_NE(restoreError(dir, "999999").find("в журнале нет"), std::string::npos);
    EXPECT_NE(restoreError(dir, "Nobody:1").find("не номер изменения"), std::string::npos);
    EXPECT_TRUE(resultRows(dir) == before) << "a refused restore changes nothing";
}

// Every byte of the directory's files, for files; every row of every table as text, for a server.
bool anywhere(const DataDir& dir, const std::string& text)
{
    if (dir.engine() == Engine::Server) {
        const std::string found = testsupport::PgServer::shared().sql(
            dir.database(), "SELECT count(*) FROM (SELECT t::text FROM \"Result\" t UNION ALL SELECT t::text FROM "
                            "\"TestFam\" t UNION ALL SELECT t::text FROM fpi_change_log t) rows(r) WHERE r LIKE '%" +
                                text + "%'");
        // The query returns the count as text, and "0" means no row of the three tables contains
        // the text.
        return found != "0";
    }
    // Every file the directory holds is read whole as raw bytes, whatever kind of file it is.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(text) != std::string::npos)
            return true;
    }
    return false;
}

TEST_P(ChangeLog, AnErasedSubjectIsInNoTableNoLogEntryAndNoByteOfTheFiles)
{
    DataDir dir(engine());
    makeTables(dir);
    {
        store::Table t("Result.db");
        // Two of the three results belong to Шереметьев, so erasing him must keep the Алексеев row
        // and its history.
        openResults(t, dir, {"Шереметьев", "Алексеев", "Шереметьев"});
        t.edit();
        t.setField("Tip2", std::int64_t{8});
        t.post();
        store::Table subjects("TestFam.DB");
        subjects.setDirectoryPath(dir.path());
        subjects.open();
        for (const char* surname : {"Шереметьев", "Алексеев"}) {
            subjects.append();
            subjects.setField("F", std::string(surname));
            subjects.setField("I", std::string("Имя"));
            subjects.setField("O", std::string("Отчество"));
            subjects.post();
        }
    }
    // The outside deletion leaves one Шереметьев result in the table, but its insert and deletion
    // still in the log.
    changeFromOutside(dir, "Result.db", "DELETE FROM \"Result\" WHERE \"NN\" = 1");
    // Checked first, so the EXPECT_FALSE after erasing shows the name was removed and not that it
    // was never stored.
    ASSERT_TRUE(anywhere(dir, "Шереметьев"));

    const store::Erasure erased = store::eraseSubject(dir.path(), {"Шереметьев", "Имя", "Отчество"}, std::nullopt);
    EXPECT_EQ(erased.results, 1);
    EXPECT_EQ(erased.subjects, 1);
    EXPECT_EQ(erased.entries, 5) << "both results' inserts, the edit, the deletion, the registry row's insert";
    EXPECT_FALSE(anywhere(dir, "Шереметьев"));
    EXPECT_TRUE(anywhere(dir, "Алексеев")) << "nobody else's data goes";
    std::string kept;
    for (const Change& c : store::readChanges(dir.path(), {}))
        if (c.op == "erase")
            kept += c.table + ": " + c.note + "; ";
    EXPECT_NE(kept.find("стёрты данные обследуемого по его запросу"), std::string::npos) << kept;
    // Only the Алексеев result remains.
    EXPECT_EQ(resultRows(dir).size(), 1u);
}

}  // namespace
