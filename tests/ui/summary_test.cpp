// The results summary window: a result is stored once per completed
// examination, its buttons, and no result lost when the program ends.
#include "shell_fixture.h"

#include "toolkit/flat_button.h"
#include "ui/app_shell.h"
#include "ui/result_keeper.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit3.h"
#include "ui/unit4.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>

using namespace uitest;

namespace {

// Two items, so runExamination's two answers complete one examination.
const std::vector<Item> kItems = {{2, "Одно"}, {3, "Другое"}};

// Counts the times a window is shown while it lives.
class ShowCounter : public QObject {
public:
    // Installs itself as the window's event filter. The counter variable must outlive this object.
    ShowCounter(QWidget* window, int& count) : window_(window), count_(count) { window->installEventFilter(this); }
    // Removes itself so the window no longer calls a destroyed filter.
    ~ShowCounter() override { window_->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++count_;
        // Returning false lets the show event proceed; the filter only counts.
        return false;
    }

private:
    QWidget* window_;
    int& count_;
};

class SummaryTest : public ShellTest {
protected:
    // Gives a fixed first name and patronymic so the surname alone tells rows apart. Two "yes"
    // answers complete the examination.
    void runExamination(const QString& surname)
    {
        typeName(surname, QStringLiteral("Имя"), QStringLiteral("Отчество"));
        click("MainForm", "SpeedButton1");
        answer(true);
        answer(true);
    }
    QStringList labelTexts()
    {
        QStringList texts;
        // Reads the label texts in valueLabels order, so two lists compare score by score.
        for (QLabel* label : Form3->valueLabels)
            texts << label->text();
        return texts;
    }
};

}  // namespace

// Only a surname is typed, which "Результаты" does not check.
TEST_F(SummaryTest, ResultsButtonBeforeAnyTestShowsEmptyLabelsAndStoresNothing)
{
    data.createAll(kItems);
    startProgram();
    typeName(QStringLiteral("Сидоров"), QString(), QString());
    click("MainForm", "SpeedButton4");

    EXPECT_FALSE(MainForm->isVisible());
    EXPECT_TRUE(Form3->isVisible());
    // Twelve labels, each "()", when no examination has run.
    EXPECT_EQ(labelTexts(), QStringList(12, QStringLiteral("()")));
    EXPECT_TRUE(data.resultRows().empty());
    EXPECT_TRUE(box.errors.isEmpty());
}

TEST_F(SummaryTest, LaterShowingsKeepTheScoresButStoreNoSecondRow)
{
    data.createAll(kItems);
    startProgram();
    runExamination(QStringLiteral("Первый"));
    const QStringList scores = labelTexts();
    ASSERT_EQ(data.resultRows().size(), 1u);

    // A new subject's name and "Результаты": the previous scores are shown, not stored again.
    click("Form3", "SpeedButton3");
    typeName(QStringLiteral("Второй"), QStringLiteral("Имя"), QStringLiteral("Отчество"));
    click("MainForm", "SpeedButton4");
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_EQ(labelTexts(), scores);
    // Alt+F4 on the summary returns to the registration window, like its own button.
    pressAltF4(Form3);
    ASSERT_TRUE(MainForm->isVisible());
    // Another visit to the summary still adds no row.
    click("MainForm", "SpeedButton4");
    EXPECT_EQ(data.resultRows().size(), 1u);
}

TEST_F(SummaryTest, ExitEndsTheProgramFromTheHiddenMainWindow)
{
    data.createAll(kItems);
    startProgram();
    runExamination(QStringLiteral("Выходов"));
    // Quitting closes every window still shown, as the end hook does here.
    ui::setProgramEndHook([this] {
        ++programEnds;
        QApplication::closeAllWindows();
    });
    EXPECT_EQ(programEnds, 0);
    int registrationShown = 0;
    ShowCounter counter(MainForm, registrationShown);
    click("Form3", "SpeedButton4");
    EXPECT_EQ(programEnds, 1);
    // The registration window is never shown on the way out.
    EXPECT_EQ(registrationShown, 0) << "the registration window never comes back on the way out";
    // The only message is the call for the subject from the examination itself.
    EXPECT_TRUE(box.messages == QStringList{QStringLiteral("Позовите обследуемого")});
}

TEST_F(SummaryTest, CaptionsTurnRedUnderThePointerAndBlackOverThePanel)
{
    data.createAll(kItems);
    startProgram();
    click("MainForm", "SpeedButton4");
    auto* journal = static_cast<toolkit::FlatButton*>(child(Form3, "SpeedButton1"));
    auto* exit = static_cast<toolkit::FlatButton*>(child(Form3, "SpeedButton4"));
    auto* print = static_cast<toolkit::FlatButton*>(child(Form3, "SpeedButton5"));

    QTest::mouseMove(journal);
    QTest::mouseMove(exit);
    QTest::mouseMove(print);
    EXPECT_EQ(journal->captionColor(), QColor(Qt::red));
    EXPECT_EQ(exit->captionColor(), QColor(Qt::red));
    // The print caption does not turn red under the pointer.
    EXPECT_EQ(print->captionColor(), QColor(Qt::black));

    // A point over the panel returns both captions to black.
    QTest::mouseMove(Form3, QPoint(20, 340));
    EXPECT_EQ(journal->captionColor(), QColor(Qt::black));
    EXPECT_EQ(exit->captionColor(), QColor(Qt::black));
}

// Storing fails while the results table refuses new rows.
class UnsavedResultTest : public SummaryTest {
protected:
    // Another program makes the open results table refuse new rows.
    void refuseRows() const
    {
        // The trigger aborts every insert into Result while the program keeps the table open.
        data.exec("Result.db",
                  "CREATE TRIGGER refuse BEFORE INSERT ON Result BEGIN SELECT RAISE(ABORT, 'диск защищён'); END;");
    }
    // Dropping the trigger lets the waiting result through on the next pass.
    void acceptRows() const { data.exec("Result.db", "DROP TRIGGER refuse;"); }
};

const QString kKeptHere = QStringLiteral("Таблица результатов сейчас недоступна. Результат сохранён на этом "
                                         "компьютере и будет записан, когда она станет доступна.");

// The operator is told once that the result waits here, and again when it has
// been stored; the subject's examination shows no box at all.
TEST_F(UnsavedResultTest, RefusedResultWaitsHereAndIsStoredInTheBackground)
{
    data.createAll(kItems);
    startProgram();
    refuseRows();
    runExamination(QStringLiteral("Несохранёнов"));
    // The notice about the kept result is posted; processing events lets it arrive after the
    // summary is shown.
    QCoreApplication::processEvents();   // the summary is up before it speaks
    EXPECT_EQ(box.messages, (QStringList{QStringLiteral("Позовите обследуемого"), kKeptHere}));
    EXPECT_TRUE(box.errors.isEmpty()) << box.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(data.resultRows().empty());
    const QStringList scores = labelTexts();

    // A pass while inserts are still refused stores nothing and says nothing.
    ui::resultKeeper().pass();
    EXPECT_TRUE(data.resultRows().empty());
    EXPECT_EQ(box.messages.size(), 2) << "nothing new to say while the table still refuses";

    // The journal says why the result is missing from it, once.
    fmResult->show();
    fmResult->hide();
    fmResult->show();
    fmResult->hide();
    EXPECT_EQ(box.messages.mid(2), QStringList{QStringLiteral("Результатов, которые ждут записи на этом компьютере "
                                                              "и пока не видны в журнале: 1.")});
    // Removing the journal's message keeps the later size check at 3: two messages plus the
    // confirmation.
    box.messages.removeLast();

    acceptRows();
    ui::resultKeeper().pass();
    ASSERT_EQ(data.resultRows().size(), 1u);
    // rfind with position 0 is a prefix test: the row starts with the name parts.
    EXPECT_EQ(data.resultRows()[0].rfind("Несохранёнов|Имя|Отчество|", 0), 0u);
    // The twelve scores appear in the row joined by commas, as the summary showed them.
    EXPECT_TRUE(data.resultRows()[0].find("|" + scores.join(QLatin1Char(',')).toStdString()) != std::string::npos);
    EXPECT_EQ(box.messages.last(),
              QStringLiteral("Результат, сохранённый на этом компьютере, записан в таблицу результатов."));
    // A second pass does not store the result again.
    ui::resultKeeper().pass();
    EXPECT_EQ(data.resultRows().size(), 1u);

    click("Form3", "SpeedButton4");
    EXPECT_EQ(programEnds, 1);
    // Nothing is left waiting at the end, so no end message is added.
    EXPECT_EQ(box.messages.size(), 3) << "nothing waits at the end";
}

// Results still waiting at the end are counted in one sentence and delivered
// by the next start, once each.
TEST_F(UnsavedResultTest, ResultsWaitingAtTheEndAreStoredByTheNextStart)
{
    data.createAll(kItems);
    startProgram();
    refuseRows();
    runExamination(QStringLiteral("Первов"));
    click("Form3", "SpeedButton3");
    runExamination(QStringLiteral("Второв"));
    // Two results wait when the window closes. The end message counts them as (2).
    MainForm->close();
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(box.messages.last(), QStringLiteral("На этом компьютере ждут записи результаты обследований (2): они "
                                                  "будут записаны в таблицу результатов при следующем запуске "
                                                  "программы."));
    EXPECT_TRUE(data.resultRows().empty());

    // Destroying the windows and starting again stands for the next run. Rows are accepted before
    // it starts.
    ui::destroyWindows();
    acceptRows();
    startProgram();
    // One pass stores both waiting results in examination order and reports the count, 2.
    ui::resultKeeper().pass();
    const auto rows = data.resultRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].rfind("Первов|", 0), 0u);
    EXPECT_EQ(rows[1].rfind("Второв|", 0), 0u);
    EXPECT_EQ(box.messages.last(),
              QStringLiteral("Результаты, сохранённые на этом компьютере, записаны в таблицу результатов: 2."));
}
