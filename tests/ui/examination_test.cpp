// A whole examination driven through the windows' buttons, from "Старт" to the
// stored row, and the failures of the run.
#include "shell_fixture.h"
#include "support/fpi_data_run.h"
#include "ui/app_shell.h"

#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit3.h"

#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace uitest;

namespace {

// There are four items, numbered 12, 16, 24 and 113. Their order here is the order they are asked
// in, as the memo checks show.
const std::vector<Item> kItems = {{12, "Первое утверждение"}, {16, "Второе утверждение"},
                                  {24, "Третье утверждение"}, {113, "Четвёртое утверждение"}};
// Scale scores for those items answered Да, Нет, Да, Нет: item 24 scores on
// scales 3 and 11, whose single point is a 3 and a 2.
const std::vector<int> kYesNoYesNo = {1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 2, 1};
// All twelve scales at 1 is the row expected when none of the answers given scores, as in the
// all-Нет run on these items.
const std::vector<int> kOnlyOnes = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// Builds the expected Result row as name fields, today's ISO date and the scores, joined by "|"
// with commas between scores. For example, name "A|B|C" with scores {1, 3} gives "A|B|C|" then the
// date, then "|1,3".
std::string row(const std::string& name, const std::vector<int>& scores)
{
    std::string text = name + "|" + QDate::currentDate().toString(Qt::ISODate).toStdString() + "|";
    for (size_t i = 0; i < scores.size(); ++i)
        text += (i ? "," : "") + std::to_string(scores[i]);
    return text;
}

class ExaminationTest : public ShellTest {
protected:
    QString memoText() { return Form2->findChild<QPlainTextEdit*>(QStringLiteral("DBMemo1"))->toPlainText(); }

    // The surname has a leading space and the patronymic a trailing one, so the tests can check
    // that the name is stored exactly as typed.
    void startExamination()
    {
        typeName(QStringLiteral(" Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович "));
        click("MainForm", "SpeedButton1");
    }

    // Each answer goes through the fixture's answer(), one item at a time, in order.
    void answerAll(const std::vector<bool>& answers)
    {
        for (bool yes : answers)
            answer(yes);
    }

    // Runs the real data command, a program of its own, on the data directory.
    void importItems(const std::vector<Item>& items)
    {
        // The temporary folder and its items.txt are removed when this returns, after the command
        // has already finished with them.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        QFile file(folder.filePath(QStringLiteral("items.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const Item& item : items)
            file.write(QByteArray::number(item.number) + '\t' + QByteArray(item.text) + '\n');
        file.close();
        // --any-items is passed along with the import-items command.
        const fpi_data_run::Run import = fpi_data_run::run({"import-items", data.path(), file.fileName().toStdString(), "--any-items"});
        // An ASSERT only leaves this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
        // to stop the test too.
        ASSERT_EQ(import.status, 0) << import.err;
    }
};

// There are five replacement items. With the answers given in the two tests that use them, the
// expected rows show that Да on items 2 and 40 gives kYesNoYesNo, while Да on 3, 14 and 77 gives
// all ones.
const std::vector<Item> kNewItems = {{2, "Новое первое"}, {3, "Новое второе"}, {14, "Новое третье"},
                                     {40, "Новое четвёртое"}, {77, "Новое пятое"}};

}  // namespace

TEST_F(ExaminationTest, RunsFromStartToOneStoredRowAndTheScoreLabels)
{
    data.createAll(kItems);
    startProgram();
    startExamination();
    ASSERT_TRUE(Form2->isVisible());
    EXPECT_FALSE(MainForm->isVisible());
    EXPECT_EQ(memoText(), QStringLiteral("Первое утверждение"));

    // The hook runs while a message is shown. It records whether any of the three windows is
    // visible at that moment, and the check expects every one of them hidden.
    bool primaryVisibleDuringMessage = true;
    box.onMessage = [&] {
        primaryVisibleDuringMessage = MainForm->isVisible() || Form2->isVisible() || Form3->isVisible();
    };
    const std::vector<bool> answers = {true, false, true, false};
    answer(answers[0]);
    EXPECT_EQ(memoText(), QStringLiteral("Второе утверждение"));
    answerAll({answers[1], answers[2]});
    EXPECT_EQ(memoText(), QStringLiteral("Четвёртое утверждение"));
    EXPECT_TRUE(box.messages.isEmpty());
    answer(answers[3]);

    EXPECT_EQ(box.messages, QStringList{QStringLiteral("Позовите обследуемого")});
    EXPECT_FALSE(primaryVisibleDuringMessage);
    EXPECT_TRUE(box.errors.isEmpty()) << box.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_TRUE(Form3->isVisible());
    // The same scores are checked twice: in the stored row, and in each summary label at index
    // scale minus one.
    const std::vector<int>& scores = kYesNoYesNo;
    // The name is stored exactly as typed, spaces included.
    EXPECT_EQ(data.resultRows(), std::vector<std::string>{row(" Иванов|Иван|Иванович ", scores)});
    for (int scale = 1; scale <= 12; ++scale)
        EXPECT_EQ(Form3->valueLabels[scale - 1]->text(), QString::number(scores[scale - 1])) << "scale " << scale;
}

TEST_F(ExaminationTest, NewExaminationStartsAtTheFirstItemWithClearedScores)
{
    data.createAll(kItems);
    startProgram();
    startExamination();
    answerAll({true, true, true, true});
    // The summary's button leads back to registration with the surname field empty.
    click("Form3", "SpeedButton3");

    EXPECT_FALSE(Form3->isVisible());
    ASSERT_TRUE(MainForm->isVisible());
    EXPECT_TRUE(MainForm->Edit1->text().isEmpty());
    startExamination();
    EXPECT_EQ(memoText(), QStringLiteral("Первое утверждение"));
    answerAll({false, false, false, false});

    const auto rows = data.resultRows();
    ASSERT_EQ(rows.size(), 2u);
    // The second row being all ones after an all-Да first run shows the scores were cleared.
    // Scores carried over from the first examination would make it differ.
    EXPECT_EQ(rows[1], row(" Иванов|Иван|Иванович ", kOnlyOnes));
}

TEST_F(ExaminationTest, OneItemQuestionnaireEndsAfterTheFirstAnswer)
{
    // The single item, number 9, answered Да gives the 3 on scale 8 in the expected row.
    data.createAll({{9, "Единственное утверждение"}});
    startProgram();
    startExamination();
    answer(true);
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_EQ(data.resultRows(), std::vector<std::string>{row(" Иванов|Иван|Иванович ", {1, 1, 1, 1, 1, 1, 1, 3, 1, 1, 1, 1})});
}

// Whichever way the summary was left, the next examination is a whole one.
TEST_F(ExaminationTest, SummaryClosedBySystemCommandStillStartsTheNextAtTheFirstItem)
{
    data.createAll(kItems);
    startProgram();
    startExamination();
    answerAll({false, false, false, false});
    // The summary is closed by the system command instead of its button, and the next examination
    // must still start at the first item.
    pressAltF4(Form3);
    EXPECT_FALSE(Form3->isVisible());
    ASSERT_TRUE(MainForm->isVisible());

    startExamination();
    EXPECT_EQ(memoText(), QStringLiteral("Первое утверждение"));
    answerAll({true, false, true, false});
    EXPECT_TRUE(Form3->isVisible());
    const auto rows = data.resultRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], row(" Иванов|Иван|Иванович ", kYesNoYesNo));
}

// A questionnaire that could not be answered to its end is refused before the
// subject sees it: the operator is told why, and the registration window stays.
TEST_F(ExaminationTest, QuestionnaireThatCannotBeAskedIsRefusedAtStart)
{
    // Each case pairs a questionnaire with the ending its refusal message must have.
    struct Case {
        std::vector<Item> items;
        const char* told;
    };
    const Case cases[] = {
        {{}, "Обследование начать нельзя: в опроснике нет вопросов."},
        {{{5, "С номером"}, {0, "Без номера"}}, "вопрос 2 по порядку: поле пусто, его нельзя преобразовать в число."},
    };
    // The data is created once. Each case then drops and recreates only FpiBd, starts fresh
    // windows, and destroys them at the end.
    data.createAll({});
    for (const Case& c : cases) {
        data.exec("FpiBd.db", "DROP TABLE FpiBd;");
        data.createQuestionnaire(c.items);
        startProgram();
        box.messages.clear();
        startExamination();
        // Exactly one message is expected, and it is matched by its ending only.
        ASSERT_EQ(box.messages.size(), 1);
        EXPECT_TRUE(box.messages[0].endsWith(QString::fromUtf8(c.told))) << box.messages[0].toStdString();
        EXPECT_TRUE(box.errors.isEmpty());
        EXPECT_FALSE(Form2->isVisible());
        EXPECT_TRUE(MainForm->isVisible());
        EXPECT_TRUE(data.resultRows().empty());
        ui::destroyWindows();
    }
}

TEST_F(ExaminationTest, ClosingTheQuestionWindowEndsTheProgramWithoutARow)
{
    data.createAll(kItems);
    startProgram();
    startExamination();
    answer(true);
    // Closing the question window mid-run ends the program once, stores no row and shows no
    // message.
    Form2->close();
    EXPECT_EQ(programEnds, 1);
    EXPECT_TRUE(data.resultRows().empty());
    EXPECT_TRUE(box.messages.isEmpty());
}

TEST_F(ExaminationTest, ItemsReplacedByAnotherProgramMidRunEndTheRunWithoutARow)
{
    data.createAll(kItems);
    startProgram();
    startExamination();
    answerAll({true, false});
    // Items 12 and 16 have been answered, so item 24 is on screen when the items are replaced.
    ASSERT_EQ(memoText(), QStringLiteral("Третье утверждение"));

    // The operator's other program loads new items into the same data directory.
    ASSERT_NO_FATAL_FAILURE(importItems(kNewItems));

    // This answer is where the change is noticed. The run is stopped and nothing is stored.
    answer(true);
    EXPECT_EQ(box.messages, QStringList{QStringLiteral("Вопросы опросника изменены другой программой во время "
                                                       "обследования. Обследование прервано, результат не сохранён.")});
    EXPECT_TRUE(box.errors.isEmpty()) << box.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(data.resultRows().empty());
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_FALSE(Form3->isVisible());
    ASSERT_TRUE(MainForm->isVisible());

    // The next examination goes through the new items from the first, on cleared scores.
    box.messages.clear();
    startExamination();
    const std::vector<bool> answers = {true, true, false, true, false};
    answerAll(answers);
    EXPECT_EQ(box.messages, QStringList{QStringLiteral("Позовите обследуемого")});
    EXPECT_TRUE(Form3->isVisible());
    // On the new items, answers Да, Да, Нет, Да, Нет score only through items 2 and 40, and that
    // gives the same row as kYesNoYesNo.
    EXPECT_EQ(data.resultRows(),
              std::vector<std::string>{row(" Иванов|Иван|Иванович ", kYesNoYesNo)}) << "items 2 and 40 score";
}

TEST_F(ExaminationTest, ItemsReplacedBetweenExaminationsAreAskedFromTheFirstNewItem)
{
    data.createAll(kItems);
    startProgram();
    startExamination();
    answerAll({true, true, true, true});
    click("Form3", "SpeedButton3");
    ASSERT_TRUE(MainForm->isVisible());

    ASSERT_NO_FATAL_FAILURE(importItems(kNewItems));
    startExamination();
    EXPECT_EQ(memoText(), QStringLiteral("Новое первое"));
    const std::vector<bool> answers = {false, true, true, false, true};
    answerAll(answers);
    // There are two messages, one for each finished examination.
    EXPECT_EQ(box.messages, QStringList(2, QStringLiteral("Позовите обследуемого")));
    const auto rows = data.resultRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], row(" Иванов|Иван|Иванович ", kOnlyOnes)) << "items 14 and 77 score a 1";
}

// The program ends in the middle of an examination (its windows go, as when
// it is closed or killed); at the next start the operator is asked once,
// continues it from the next item, and the one row has the scores of all four
// answers. Declined, it is not asked again and nothing is stored.
TEST_F(ExaminationTest, InterruptedExaminationIsOfferedAtTheNextStart)
{
    data.createAll(kItems);
    // Both passes share one data directory. The declining pass therefore still finds the single
    // row stored by the resuming pass, hence "only the continued one".
    for (const bool resume : {true, false}) {
        SCOPED_TRACE(resume);
        startProgram();
        startExamination();
        answerAll({true, false});
        // Destroying the windows after two answers stands for the program ending, leaving the
        // examination stopped at question 3 of 4.
        ui::destroyWindows();

        // box.answer is the reply the fixture's box gives to the question.
        box.answer = resume;
        startProgram();
        MainForm->OfferInterrupted();
        // The question uses a dd.MM.yyyy date, unlike the ISO date in stored rows. It shows the
        // surname without its leading space, followed by initials.
        const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        EXPECT_EQ(box.questions, QStringList{QStringLiteral("Обследование Иванов И. И. от %1 прервано на вопросе 3 "
                                                            "из 4. Продолжить?")
                                                 .arg(today)});
        box.questions.clear();
        if (resume) {
            ASSERT_TRUE(Form2->isVisible());
            EXPECT_FALSE(MainForm->isVisible());
            EXPECT_EQ(memoText(), QStringLiteral("Третье утверждение"));
            answerAll({true, false});
            EXPECT_TRUE(Form3->isVisible());
            EXPECT_EQ(data.resultRows(), std::vector<std::string>{row(" Иванов|Иван|Иванович ", kYesNoYesNo)});
        } else {
            EXPECT_TRUE(MainForm->isVisible());
            EXPECT_FALSE(Form2->isVisible());
            // When declined, nothing new is stored: the one row is the one from the resuming pass.
            EXPECT_EQ(data.resultRows().size(), 1u) << "only the continued one";
        }
        ui::destroyWindows();
        startProgram();
        MainForm->OfferInterrupted();
        // At the next start nothing is asked, whether the offer was accepted or declined.
        EXPECT_TRUE(box.questions.isEmpty()) << "asked once";
        EXPECT_TRUE(box.errors.isEmpty()) << box.errors.join(QLatin1Char('\n')).toStdString();
        ui::destroyWindows();
    }
}

// The questions replaced between the interruption and the next start: the
// operator is told why it cannot go on, and is not asked about it again.
TEST_F(ExaminationTest, InterruptedExaminationOnReplacedQuestionsIsRefused)
{
    data.createAll(kItems);
    startProgram();
    startExamination();
    answerAll({true, false});
    ui::destroyWindows();
    // Only the text of item 24 changes, not its number, and that is enough for the interrupted
    // examination to be refused.
    data.exec("FpiBd.db", "UPDATE FpiBd SET Vopros = 'Другое утверждение' WHERE NumVopros = 24");

    startProgram();
    MainForm->OfferInterrupted();
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    // said holds the question and the notice that follows it, in order. The operator is first
    // asked and then told why continuing is not possible.
    EXPECT_EQ(box.said, (QStringList{QStringLiteral("Обследование Иванов И. И. от %1 прервано на вопросе 3 из 4. "
                                                    "Продолжить?")
                                         .arg(today),
                                     QStringLiteral("Обследование Иванов И. И. от %1 продолжить нельзя: вопросы "
                                                    "опросника изменились после его начала. Оно сохранено как "
                                                    "прерванное и не оценивается.")
                                         .arg(today)}));
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_FALSE(Form2->isVisible());
    // The refused examination adds no result row.
    EXPECT_TRUE(data.resultRows().empty());
    ui::destroyWindows();

    box.said.clear();
    startProgram();
    // The refusal is final: a later start says nothing about it.
    MainForm->OfferInterrupted();
    EXPECT_TRUE(box.said.isEmpty());
}
