// Start-up as the windows show it: the six windows in their order, and each
// way the data directory can fail.
#include "shell_fixture.h"

#include "toolkit/date_edit.h"
#include "toolkit/operator_box.h"
#include "ui/app_shell.h"
#include "ui/result_keeper.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit3.h"
#include "ui/unit4.h"
#include "ui/unit5.h"
#include "ui/unit6.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>

using namespace uitest;

namespace {

// Every connection failure message starts with this text; the cause follows it.
const QString kConnectionFailed = QStringLiteral("Ошибка при соеденение с БД ");

class StartupTest : public ShellTest {
protected:
    // Expects exactly one message: the prefix, then the text given in naming. An empty naming
    // matches any message, leaving only the prefix and length checks.
    void expectConnectionFailure(const char* naming)
    {
        ASSERT_EQ(box.messages.size(), 1);
        EXPECT_TRUE(box.messages[0].startsWith(kConnectionFailed));
        EXPECT_TRUE(box.messages[0].contains(QLatin1String(naming))) << box.messages[0].toStdString();
        // Longer than the prefix, so some cause is always given after it.
        EXPECT_GT(box.messages[0].size(), kConnectionFailed.size());
        // The date is set only after a successful connection.
        EXPECT_TRUE(MainForm->deDateReg->text().trimmed().isEmpty());
        EXPECT_TRUE(MainForm->isVisible());
    }
};

}  // namespace

TEST_F(StartupTest, CreatesTheSixWindowsAndShowsOnlyTheMainOne)
{
    data.createAll({{2, "Утверждение"}});
    startProgram();
    EXPECT_EQ(toolkit::boxCaption(), QStringLiteral("Опросник FPI"));
    // All five other windows exist after start-up and none is shown.
    for (QWidget* window : std::initializer_list<QWidget*>{Form2, Form3, fmResult, FormDesc, Form6}) {
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->isVisible());
    }
    EXPECT_TRUE(MainForm->tbFamil.active());
    EXPECT_TRUE(MainForm->tbVopros.active());
    EXPECT_TRUE(MainForm->tbResult.active());
    EXPECT_TRUE(box.messages.isEmpty());
    EXPECT_TRUE(box.errors.isEmpty());
}

TEST_F(StartupTest, WindowsAreCentredAgainAtEveryShowing)
{
    data.createAll({{2, "Утверждение"}});
    startProgram();
    const QPoint centre = MainForm->screen()->availableGeometry().center();
    // A two-pixel Manhattan tolerance allows for rounding when centring odd sizes.
    EXPECT_LE((MainForm->frameGeometry().center() - centre).manhattanLength(), 2);
    // Moving the window to the corner proves that the next show centres it again.
    MainForm->move(0, 0);
    MainForm->hide();
    MainForm->show();
    EXPECT_LE((MainForm->frameGeometry().center() - centre).manhattanLength(), 2);
}

TEST_F(StartupTest, MissingDataDirectoryIsReportedAndTheProgramStillRuns)
{
    // The whole data directory is gone before start-up.
    QDir(QString::fromStdString(data.path())).removeRecursively();
    startProgram();
    expectConnectionFailure("");
    // The results summary window cannot open the results table either: told once.
    EXPECT_TRUE(box.errors.isEmpty());

    // "Новое обследование" still leads back although nothing is open.
    click("MainForm", "SpeedButton4");
    EXPECT_TRUE(Form3->isVisible());
    click("Form3", "SpeedButton3");
    EXPECT_TRUE(MainForm->isVisible());
}

TEST_F(StartupTest, MissingSubjectsTableLeavesTheOthersToTheSummaryWindow)
{
    data.createQuestionnaire({{2, "Утверждение"}});
    data.createResults();
    startProgram();
    expectConnectionFailure("TestFam");
    EXPECT_FALSE(MainForm->tbVopros.active());
    EXPECT_TRUE(MainForm->tbResult.active());
    EXPECT_TRUE(box.errors.isEmpty());

    // Once the table is there, the program opens the tables by itself.
    ui::resultKeeper().pass();
    EXPECT_FALSE(MainForm->tbFamil.active());
    data.createSubjects({{"Петров", "Пётр", "Петрович"}});
    // Once the table exists, the next pass opens it and the questionnaire table without a new
    // message.
    ui::resultKeeper().pass();
    EXPECT_TRUE(MainForm->tbFamil.active());
    EXPECT_TRUE(MainForm->tbVopros.active());
    EXPECT_EQ(box.messages.size(), 1);
}

TEST_F(StartupTest, ResultsTableWithoutTip7IsReportedOnce)
{
    data.createSubjects({{"Петров", "Пётр", "Петрович"}});
    data.createQuestionnaire({{2, "Утверждение"}});
    // Results table without the Tip7 column, per the test's name. The error names Tip7 and leaves
    // only that table closed.
    data.createResults(false);
    startProgram();
    expectConnectionFailure("Tip7");
    EXPECT_TRUE(MainForm->tbVopros.active());
    EXPECT_TRUE(box.errors.isEmpty());
    EXPECT_FALSE(MainForm->tbResult.active());
}

// Told when an examination would start, before the subject sees anything.
TEST_F(StartupTest, QuestionnaireWithoutItemTextsIsReportedAtStart)
{
    data.createSubjects({{"Петров", "Пётр", "Петрович"}});
    // The item table has a Tekst column. The start-up says nothing, and the start names the
    // missing Vopros.
    data.exec("FpiBd.db", "CREATE TABLE FpiBd(NumVopros INTEGER, Tekst TEXT); INSERT INTO FpiBd VALUES(2, 'x');");
    data.createResults();
    startProgram();
    // Nothing at all is said at start-up; the problem waits for the start.
    EXPECT_TRUE(box.said.isEmpty());
    typeName(QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"));
    click("MainForm", "SpeedButton1");
    ASSERT_EQ(box.messages.size(), 1);
    EXPECT_TRUE(box.messages[0].startsWith(QStringLiteral("Обследование начать нельзя: ")));
    EXPECT_TRUE(box.messages[0].contains(QLatin1String("Vopros"))) << box.messages[0].toStdString();
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_FALSE(Form2->isVisible());
}
