// Examinations over a real server that goes away: at any moment of the run,
// between the last answer and the storing, and for one of two workstations.
// Every result ends in the table once, with exactly the answers' scores.
#include "../store/store_test_util.h"

#include "engine/conversion.h"
#include "exam/examination.h"
#include "store/server/server.h"
#include "support/pg_server.h"

#include <libpq-fe.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <thread>

using namespace storetest;

namespace {

const store::Date kDate{2026, 12, 13};

// Raw scores of items 1 to 114 all answered "Да", and all "Нет".
const std::array<int, 12> kAllYes = {16, 12, 14, 11, 7, 10, 10, 9, 13, 10, 13, 10};
const std::array<int, 12> kAllNo = {1, 1, 0, 0, 8, 0, 0, 1, 0, 2, 1, 5};

std::string scoresText(const std::array<int, 12>& raw)
{
    std::string text;
    for (int scale = 1; scale <= 12; ++scale)
        text += (scale > 1 ? "," : "") + std::to_string(engine::convertScale(scale, raw[scale - 1]));
    return text;
}

// One workstation: its own data directory naming the shared database, its
// tables, its outbox and its examination.
struct Workstation {
    Workstation(testsupport::PgServer& server, const std::string& database, const std::string& name)
    {
        server.writeServiceFile(dir.path(), database);
        std::ofstream(dir.file("pg_service.conf"), std::ios::app) << "application_name=" << name << "\n";
        questionnaire.setDirectoryPath(dir.path());
        questionnaire.open();
        results.setDirectoryPath(dir.path());
        results.declareFields(store::resultFields());
        results.open();
    }

    // Answers all 114 items, running `during(item)` before each answer.
    void answerAll(bool yes, const std::function<void(int)>& during = {})
    {
        run.start();
        for (int item = 1; item <= 114; ++item) {
            if (during)
                during(item);
            ASSERT_EQ(run.answer(yes), item == 114 ? exam::Answered::Completed : exam::Answered::NextItem);
        }
    }

    // Delivers what waits, giving the connection time to come back.
    void deliverAll()
    {
        for (int tries = 0; tries < 100 && run.waitingCount() > 0; ++tries) {
            run.deliverWaiting();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(run.waitingCount(), 0);
    }

    TempDir dir;
    store::Table questionnaire{"FpiBd.db"};
    store::Table results{"Result.db"};
    store::Outbox outbox{dir.path()};
    exam::Examination run{questionnaire, results, outbox};
};

class ExaminationServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::PgServer::available())
            GTEST_SKIP() << "PostgreSQL 15 is not installed";
        server = &testsupport::PgServer::shared();
        database = server->newDatabase();
        TempDir setup;
        server->writeServiceFile(setup.path(), database);
        store::createServerTables(setup.path());
        server->sql(database, "INSERT INTO \"FpiBd\" (\"NumVopros\", \"Vopros\") SELECT n, 'Утверждение' "
                              "FROM generate_series(1, 114) AS n ORDER BY n");
    }
    void TearDown() override
    {
        if (server)
            server->start();
    }

    // The stored rows as "F|Tip1,...,Tip12", in table order.
    std::string storedRows() const
    {
        std::string columns;
        for (int scale = 1; scale <= 12; ++scale)
            columns += (scale > 1 ? " || ',' || " : "") + std::string("\"Tip") + std::to_string(scale) + "\"";
        return server->sql(database, "SELECT \"F\" || '|' || " + columns + " FROM \"Result\" ORDER BY row_order");
    }

    testsupport::PgServer* server = nullptr;
    std::string database;
};

}  // namespace

TEST_F(ExaminationServerTest, ServerStoppedAtAnyMomentLeavesOneExactRow)
{
    Workstation here(*server, database, "fpi");
    // Stopped before the first, a middle and the last answer, and after the last.
    for (const int stopAt : {1, 57, 114, 115}) {
        SCOPED_TRACE(stopAt);
        here.answerAll(true, [&](int item) {
            if (item == stopAt)
                server->stop();
            if (item == stopAt + 1)
                server->start();
        });
        if (stopAt == 115)
            server->stop();
        const exam::StoreOutcome outcome = here.run.storeResult({"Стоп" + std::to_string(stopAt), "", ""}, kDate);
        if (stopAt >= 114) {
            EXPECT_EQ(outcome.kind, exam::StoreOutcome::Kept);
            EXPECT_EQ(outcome.cause, store::StoreError::Cause::Unreachable);
        }
        server->start();
        here.deliverAll();
    }
    const std::string row = "|" + scoresText(kAllYes);
    EXPECT_EQ(storedRows(), "Стоп1" + row + "\nСтоп57" + row + "\nСтоп114" + row + "\nСтоп115" + row);
}

// Another program holds the results table on the server through two, then
// ten stores in a row: each result waits here, and all are stored once, in
// order, when the lock goes.
TEST_F(ExaminationServerTest, ResultsMeetingAServerLockAreKeptAndStoredOnceInOrder)
{
    Workstation here(*server, database, "fpi");
    here.results.setBusyTimeout(50);
    std::string expected;
    for (const int inARow : {2, 10}) {
        SCOPED_TRACE(inARow);
        const std::string conninfo = "host=" + server->socketDirectory() + " port=" + std::to_string(server->port()) +
                                     " dbname=" + database + " user=" + server->superuser();
        PGconn* holder = PQconnectdb(conninfo.c_str());
        ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
        PQclear(PQexec(holder, "BEGIN; LOCK TABLE \"Result\" IN EXCLUSIVE MODE"));
        for (int i = 0; i < inARow; ++i) {
            here.answerAll(i % 2 == 0);
            const std::string surname = "Занято" + std::to_string(inARow) + "_" + std::to_string(i);
            const exam::StoreOutcome outcome = here.run.storeResult({surname, "", ""}, kDate);
            EXPECT_EQ(outcome.kind, exam::StoreOutcome::Kept);
            EXPECT_EQ(outcome.cause, store::StoreError::Cause::Busy);
            expected += (expected.empty() ? "" : "\n") + surname + "|" + scoresText(i % 2 == 0 ? kAllYes : kAllNo);
        }
        EXPECT_EQ(here.run.waitingCount(), inARow);
        PQfinish(holder);
        here.deliverAll();
    }
    EXPECT_EQ(storedRows(), expected);
}

// One of two workstations loses its connection as it stores: both results
// end in the table, neither twice.
TEST_F(ExaminationServerTest, TwoWorkstationsOneCutOffBothStoredOnce)
{
    Workstation cut(*server, database, "fpi_cut");
    Workstation other(*server, database, "fpi_other");
    // One after the other: the score sheet is the process's, as in one program.
    cut.answerAll(true);
    server->sql(database, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'fpi_cut'");
    const exam::StoreOutcome kept = cut.run.storeResult({"Отрезанный", "", ""}, kDate);
    other.answerAll(false);
    EXPECT_EQ(other.run.storeResult({"Соседний", "", ""}, kDate).kind, exam::StoreOutcome::Stored);
    cut.deliverAll();
    const std::string rows = storedRows();
    if (kept.kind == exam::StoreOutcome::Stored)   // the connection came back at once
        EXPECT_EQ(rows, "Отрезанный|" + scoresText(kAllYes) + "\nСоседний|" + scoresText(kAllNo));
    else
        EXPECT_EQ(rows, "Соседний|" + scoresText(kAllNo) + "\nОтрезанный|" + scoresText(kAllYes));
}
