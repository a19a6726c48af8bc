// The one connection a program holds to the server: shared by the three
// tables of a data directory, each hearing only of its own table's changes,
// each keeping its own lock timeout; a server out of reach told apart from a
// row held elsewhere, and the tables working again by themselves once the
// server is back; forty workstations on a server of a hundred connections.
#include "engine_test_util.h"
#include "store/server/server_connection.h"

#include <chrono>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace store;
using namespace storetest;
using testsupport::PgServer;

namespace {

class OneServerConnection : public testing::Test {
protected:
    void SetUp() override { SKIP_WITHOUT_POSTGRESQL(); }
};

// The three tables of a data directory, open, as a workstation holds them.
struct Workstation {
    Table subjects{"TestFam.DB"};
    Table items{"FpiBd.db"};
    Table results{"Result.db"};

    explicit Workstation(const TempDir& dir)
    {
        subjects.setDirectoryPath(dir.path());
        subjects.open();
        items.setDirectoryPath(dir.path());
        items.open();
        openResults(results, dir);
    }
};

// The StoreError `action` raises.
StoreError failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const StoreError& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return StoreError("(no error)");
}

bool startsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// The program's connections to the database, as the server lists them.
std::string programConnectionsWhere(const std::string& database)
{
    return " FROM pg_stat_activity WHERE datname = '" + database + "' AND application_name = 'fpi'";
}

std::string programConnections(const PgServer& server, const std::string& database)
{
    return server.sql("postgres", "SELECT count(*)" + programConnectionsWhere(database));
}

// Ends them on the server, returning once they have ended.
void endProgramConnections(const PgServer& server, const std::string& database)
{
    server.sql("postgres", "SELECT pg_terminate_backend(pid, 10000)" + programConnectionsWhere(database));
}

// Stores the table's pending row, trying again for up to ten seconds while
// the server cannot be reached (the connection may wait its pause before
// trying again); true once it is stored.
bool storedOnceReachable(Table& t)
{
    for (int tries = 0; tries < 200; ++tries) {
        try {
            t.storePending();
            return true;
        } catch (const StoreError& e) {
            if (e.cause() != StoreError::Cause::Unreachable)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

TEST_F(OneServerConnection, TheTablesOfADirectoryShareOneConnectionAndHearOnlyOfTheirOwnTable)
{
    DataDir dir(Engine::Server);
    Workstation w(dir);
    Table sameSubjects("TestFam.DB");
    sameSubjects.setDirectoryPath(dir.path());
    sameSubjects.open();
    EXPECT_EQ(programConnections(PgServer::shared(), dir.database()), "1");

    const std::int64_t subjects = w.subjects.dataVersion();
    const std::int64_t items = w.items.dataVersion();
    const std::int64_t results = w.results.dataVersion();
    const std::int64_t same = sameSubjects.dataVersion();

    // A change through the shared connection, by another table object of this
    // program: the other tables are asked first, and take nothing of it away.
    sameSubjects.append();
    sameSubjects.setField("F", std::string("Соседов"));
    sameSubjects.post();
    EXPECT_EQ(w.results.dataVersion(), results);
    EXPECT_EQ(w.items.dataVersion(), items);
    EXPECT_NE(w.subjects.dataVersion(), subjects) << "another table object's change, though on the same connection";
    EXPECT_EQ(sameSubjects.dataVersion(), same) << "its own change";
    w.subjects.refresh();
    EXPECT_EQ(w.subjects.recordCount(), 1);

    // Another workstation's change.
    changeFromOutside(dir, "FpiBd.db", "INSERT INTO \"FpiBd\" (\"Vopros\") VALUES ('Новый вопрос')");
    EXPECT_TRUE(othersChangeArrives(w.items, items));
    EXPECT_EQ(w.results.dataVersion(), results);
    EXPECT_EQ(sameSubjects.dataVersion(), same);
}

TEST_F(OneServerConnection, EachUserOfTheSharedConnectionRunsWithItsOwnLockTimeout)
{
    DataDir dir(Engine::Server);
    detail::ServerConnection quick(dir.path(), "Быстрая");
    detail::ServerConnection patient(dir.path(), "Терпеливая");
    detail::ServerConnection plain(dir.path(), "Без настроек");
    quick.setSession("lock_timeout", "100");
    patient.setSession("lock_timeout", "2500");
    const auto shown = [](detail::ServerConnection& c) {
        return std::string(PQgetvalue(c.run("SHOW lock_timeout").get(), 0, 0));
    };
    EXPECT_EQ(shown(quick), "100ms");
    EXPECT_EQ(shown(patient), "2500ms");
    EXPECT_EQ(shown(plain), "0") << "the server's own";
    quick.inTransaction([&] { EXPECT_EQ(shown(quick), "100ms"); });
    EXPECT_EQ(programConnections(PgServer::shared(), dir.database()), "1");

    // No other user may run a statement inside one's transaction.
    quick.inTransaction([&] {
        const StoreError e = failureOf([&] { shown(patient); });
        EXPECT_TRUE(startsWith(e.what(), "Терпеливая: ")) << e.what();
    });
    EXPECT_EQ(shown(patient), "2500ms");
}

// Each table names itself in its messages; a server out of reach is told
// apart from a row another workstation holds, and the tables work again
// without being opened again: after a restart, after the connection was
// ended, and after the server refused a new connection for a while.
TEST_F(OneServerConnection, FailuresTellTheirCauseAndTheTablesComeBackByThemselves)
{
    PgServer server(false);
    TempDir dir;
    const std::string database = server.newDatabase();
    server.writeServiceFile(dir.path(), database);
    createServerTables(dir.path());
    Workstation w(dir);
    const std::string where = " (сервер «" + server.socketDirectory() + ":" + std::to_string(server.port()) +
                              "», база «" + database + "»): ";

    for (Table* t : {&w.subjects, &w.items, &w.results})
        t->append();
    w.subjects.setField("F", std::string("Первый"));
    w.items.setField("Vopros", std::string("Первый вопрос"));
    w.results.setField("F", std::string("Первый"));
    server.stop();
    const StoreError subjects = failureOf([&] { w.subjects.post(); });
    const StoreError items = failureOf([&] { w.items.post(); });
    const StoreError results = failureOf([&] { w.results.post(); });
    EXPECT_TRUE(startsWith(subjects.what(), "Таблица «TestFam»" + where + "сервер базы данных не отвечает"))
        << subjects.what();
    EXPECT_TRUE(startsWith(items.what(), "Таблица «FpiBd»" + where)) << items.what();
    EXPECT_TRUE(startsWith(results.what(), "Таблица «Result»" + where)) << results.what();
    for (const StoreError* e : {&subjects, &items, &results})
        EXPECT_EQ(e->cause(), StoreError::Cause::Unreachable) << e->what();

    server.start();
    w.subjects.storePending();
    w.items.storePending();
    w.results.storePending();
    EXPECT_EQ(w.subjects.fieldText("F"), "Первый");
    EXPECT_EQ(w.items.fieldText("Vopros"), "Первый вопрос");
    EXPECT_EQ(w.results.fieldText("F"), "Первый");
    EXPECT_EQ(programConnections(server, database), "1");

    // A row another workstation holds.
    w.results.setBusyTimeout(100);
    OtherConnection holder(server, database);
    holder.run("BEGIN; SELECT * FROM \"Result\" FOR UPDATE");
    w.results.edit();
    w.results.setField("F", std::string("Второй"));
    const StoreError held = failureOf([&] { w.results.post(); });
    EXPECT_EQ(held.cause(), StoreError::Cause::Busy) << held.what();
    EXPECT_TRUE(startsWith(held.what(), "Таблица «Result»" + where)) << held.what();
    holder.run("ROLLBACK");
    w.results.storePending();

    // The connection ended by the server: the next statement connects again
    // at once, listening again, and what changed meanwhile is seen.
    const std::int64_t version = w.subjects.dataVersion();
    endProgramConnections(server, database);
    OtherConnection(server, database).run("INSERT INTO \"TestFam\" (\"F\") VALUES ('Без связи')");
    EXPECT_NE(w.subjects.dataVersion(), version);
    const std::int64_t heard = w.subjects.dataVersion();
    OtherConnection(server, database).run("INSERT INTO \"TestFam\" (\"F\") VALUES ('После')");
    EXPECT_TRUE(othersChangeArrives(w.subjects, heard)) << "listening again after connecting again";

    // A server that refuses new connections for a while.
    w.results.append();
    w.results.setField("F", std::string("Третий"));
    server.sql("postgres", "ALTER DATABASE " + database + " ALLOW_CONNECTIONS false");
    endProgramConnections(server, database);
    const StoreError refused = failureOf([&] { w.results.post(); });
    EXPECT_EQ(refused.cause(), StoreError::Cause::Unreachable) << refused.what();
    server.sql("postgres", "ALTER DATABASE " + database + " ALLOW_CONNECTIONS true");
    EXPECT_TRUE(storedOnceReachable(w.results));
    EXPECT_EQ(w.results.fieldText("F"), "Третий");
    EXPECT_EQ(programConnections(server, database), "1");
}

// Forty programs started at once on a server of a hundred connections (three
// of them kept for its administrators) each open their three tables.
TEST_F(OneServerConnection, FortyWorkstationsFitAServerOfAHundredConnections)
{
    PgServer server(false);
    server.restartWith("max_connections", "100");
    const std::string role = server.newRole();
    const std::string database = server.newDatabaseOwnedBy(role);
    TempDir dir;
    server.writeServiceFile(dir.path(), database, role);
    createServerTables(dir.path());

    int opened[2] = {-1, -1};
    int released[2] = {-1, -1};
    ASSERT_EQ(pipe(opened), 0);
    ASSERT_EQ(pipe(released), 0);
    std::vector<std::unique_ptr<ChildProcess>> workstations;
    for (int i = 0; i < 40; ++i)
        workstations.push_back(std::make_unique<ChildProcess>([&] {
            close(opened[0]);
            close(released[1]);
            Workstation w(dir);
            if (write(opened[1], "+", 1) != 1)
                throw std::runtime_error("cannot tell the test that the tables are open");
            close(opened[1]);
            for (char end = 0; read(released[0], &end, 1) > 0;) {
            }   // until the test closes its end
        }));
    close(opened[1]);
    close(released[0]);
    int open = 0;
    for (char c = 0; read(opened[0], &c, 1) == 1;)
        ++open;
    close(opened[0]);
    EXPECT_EQ(open, 40);
    EXPECT_EQ(programConnections(server, database), "40");
    close(released[1]);
    for (const auto& w : workstations)
        EXPECT_TRUE(w->succeeded());
}
