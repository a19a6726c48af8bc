// The program through a server that goes away: the subject's examination
// goes on without a box, the result waits on this computer and is stored once
// with exactly the answers' scores; the journal keeps what it read and says
// once that the server cannot be reached.
#include "shell_fixture.h"

#include "engine/conversion.h"
#include "store/result_table.h"
#include "store/server/server.h"
#include "support/pg_server.h"
#include "toolkit/grid_widget.h"
#include "ui/app_shell.h"
#include "ui/result_keeper.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit3.h"
#include "ui/unit4.h"

#include <QCoreApplication>
#include <QTest>

using namespace uitest;

namespace {

// Raw scores of items 1 to 114 all answered "Да".
const std::array<int, 12> kAllYes = {16, 12, 14, 11, 7, 10, 10, 9, 13, 10, 13, 10};

const QString kUnreachable = QStringLiteral("Нет связи с сервером базы данных: показано то, что было прочитано "
                                            "раньше, изменения сейчас не сохраняются. Повторите, когда связь "
                                            "восстановится.");

class OutageTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        if (!testsupport::PgServer::available())
            GTEST_SKIP() << "PostgreSQL 15 is not installed";
        server = &testsupport::PgServer::shared();
        database = server->newDatabase();
        server->writeServiceFile(data.path(), database);
        store::createServerTables(data.path());
        std::string items = "INSERT INTO \"FpiBd\" (\"NumVopros\", \"Vopros\") SELECT n, 'Утверждение ' || n "
                            "FROM generate_series(1, 114) AS n ORDER BY n";
        server->sql(database, items);
        server->sql(database, "INSERT INTO \"TestFam\" (\"F\", \"I\", \"O\") VALUES ('Петров', 'Пётр', 'Петрович')");
    }
    void TearDown() override
    {
        if (server)
            server->start();   // whatever the test left, the next one finds it running
        ShellTest::TearDown();
    }

    void startExamination(const QString& surname)
    {
        typeName(surname, QStringLiteral("Иван"), QStringLiteral("Иванович"));
        click("MainForm", "SpeedButton1");
    }

    // The stored rows as "F|Tip1,...,Tip12".
    std::string storedRows() const
    {
        std::string columns;
        for (int scale = 1; scale <= 12; ++scale)
            columns += (scale > 1 ? " || ',' || " : "") + std::string("\"Tip") + std::to_string(scale) + "\"";
        return server->sql(database, "SELECT \"F\" || '|' || " + columns + " FROM \"Result\" ORDER BY \"NN\"");
    }

    static std::string allYesRow(const std::string& surname)
    {
        std::string row = surname + "|";
        for (int scale = 1; scale <= 12; ++scale)
            row += (scale > 1 ? "," : "") + std::to_string(engine::convertScale(scale, kAllYes[scale - 1]));
        return row;
    }

    testsupport::PgServer* server = nullptr;
    std::string database;
};

}  // namespace

// The server goes away at the first item and again at the last, and the
// program is closed before it comes back: the next start stores the one
// result, with exactly the answers' scores.
TEST_F(OutageTest, ExaminationThroughTwoStopsShowsNoBoxAndStoresOneExactRowAfterTheNextStart)
{
    startProgram();
    startExamination(QStringLiteral("Прерывов"));
    ASSERT_TRUE(Form2->isVisible());
    server->stop();
    answer(true);
    server->start();
    for (int item = 2; item < 114; ++item)
        answer(true);
    server->stop();
    EXPECT_TRUE(box.said.isEmpty()) << "the subject saw: " << box.said.join(QLatin1Char('\n')).toStdString();
    answer(true);
    QCoreApplication::processEvents();

    ASSERT_TRUE(Form3->isVisible());
    EXPECT_EQ(box.said, (QStringList{QStringLiteral("Позовите обследуемого"),
                                     QStringLiteral("Нет связи с сервером базы данных. Результат сохранён на этом "
                                                    "компьютере и будет записан, когда связь восстановится.")}));
    MainForm->close();
    EXPECT_EQ(box.messages.last(), QStringLiteral("На этом компьютере ждут записи результаты обследований (1): они "
                                                  "будут записаны в таблицу результатов при следующем запуске "
                                                  "программы."));
    ui::destroyWindows();

    server->start();
    startProgram();
    ui::resultKeeper().pass();
    EXPECT_EQ(storedRows(), allYesRow("Прерывов"));
    ui::resultKeeper().pass();
    EXPECT_EQ(storedRows(), allYesRow("Прерывов")) << "stored once";
    EXPECT_EQ(MainForm->examination.waitingCount(), 0);
}

// The server goes away between the last answer and the storing, and comes
// back while the program runs: the result is stored in the background, once.
TEST_F(OutageTest, ResultKeptWhileTheServerIsAwayIsStoredOnceWhenItReturns)
{
    startProgram();
    startExamination(QStringLiteral("Ждунов"));
    for (int item = 1; item < 114; ++item)
        answer(true);
    server->stop();
    answer(true);
    EXPECT_EQ(MainForm->examination.waitingCount(), 1);
    EXPECT_TRUE(box.errors.isEmpty()) << box.errors.join(QLatin1Char('\n')).toStdString();

    server->start();
    for (int pass = 0; pass < 50 && MainForm->examination.waitingCount() > 0; ++pass) {
        QTest::qWait(200);   // the connection comes back after its pause
        ui::resultKeeper().pass();
    }
    EXPECT_EQ(storedRows(), allYesRow("Ждунов"));
    EXPECT_EQ(box.messages.last(), QStringLiteral("Результат, сохранённый на этом компьютере, записан в таблицу "
                                                  "результатов."));
}

TEST_F(OutageTest, JournalKeepsWhatItReadAndSaysOnceThatTheServerCannotBeReached)
{
    server->sql(database, "INSERT INTO \"Result\" (\"F\", \"I\", \"O\", \"Dat\") "
                          "SELECT 'Строка' || n, 'Имя', 'Отчество', '2026-12-01' FROM generate_series(1, 3) AS n");
    startProgram();
    click("MainForm", "SpeedButton4");
    fmResult->show();
    ASSERT_EQ(fmResult->grResult->model()->cellText(2, 0), QStringLiteral("Строка3"));
    fmResult->hide();

    server->stop();
    fmResult->show();
    QCoreApplication::processEvents();
    const auto* model = fmResult->grResult->model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->cellText(2, 0), QStringLiteral("Строка3"));
    EXPECT_EQ(model->footerText(1), QStringLiteral("3"));
    QCoreApplication::processEvents();
    EXPECT_EQ(box.errors, QStringList{kUnreachable});
    fmResult->hide();
}
