// Answering by keyboard: the key marked «Д» (L in the Latin layout) or 1 says
// "Да", the key marked «Н» (Y) or 2 says "Нет", under the same rule as a click:
// no answer before the item could be read, and a held key answers once.
#include "shell_fixture.h"

#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit3.h"

#include <QApplication>
#include <QDate>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTest>

#include <string>
#include <vector>

using namespace uitest;

namespace {

// A key as the platform reports it in one layout or the other: Qt names a
// Cyrillic letter's key by its capital's code point, with the typed letter as text.
struct Key {
    int code;
    const char* text;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

const Key kRussianDe{0x0414, "д"};
const Key kRussianEn{0x041D, "н"};

class AnswerKeysTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        interval_ = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(400);
        // The whole questionnaire, items 1 to 114.
        for (int number = 1; number <= 114; ++number)
            texts_.push_back("Утверждение " + std::to_string(number));
        std::vector<Item> items;
        for (int number = 1; number <= 114; ++number)
            items.push_back({number, texts_[number - 1].c_str()});
        data.createAll(items);
        startProgram();
    }
    void TearDown() override
    {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(interval_);
        ShellTest::TearDown();
    }

    void startExamination(const QString& surname)
    {
        typeName(surname, QStringLiteral("Иван"), QStringLiteral("Иванович"));
        click("MainForm", "SpeedButton1");
        ASSERT_TRUE(Form2->isVisible());
        Form2->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form2));
    }

    // A press and its release, delivered where the question window's keys go.
    void press(const Key& key, bool autoRepeat = false)
    {
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != Form2)
            target = Form2;
        const QString text = QString::fromUtf8(key.text);
        QKeyEvent down(QEvent::KeyPress, key.code, key.modifiers, text, autoRepeat);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key.code, key.modifiers, text, autoRepeat);
        QApplication::sendEvent(target, &up);
    }

    int currentItem() { return static_cast<int>(MainForm->examination.position()); }
    QString memoText() { return Form2->findChild<QPlainTextEdit*>(QStringLiteral("DBMemo1"))->toPlainText(); }

    static std::string row(const char* name, const char* scores)
    {
        return std::string(name) + "|" + QDate::currentDate().toString(Qt::ISODate).toStdString() + "|" + scores;
    }

private:
    std::vector<std::string> texts_;
    int interval_ = 0;
};

}  // namespace

TEST_F(AnswerKeysTest, WholeExaminationsByKeysInEitherLayoutStoreTheirRows)
{
    // Every key that means "Да", then every key that means "Нет", taken in turn.
    const std::vector<Key> yesKeys = {kRussianDe,
                                      {0x0414, "Д", Qt::ShiftModifier},
                                      {Qt::Key_L, "l"},
                                      {Qt::Key_L, "L", Qt::ShiftModifier},
                                      {Qt::Key_1, "1"},
                                      {Qt::Key_1, "1", Qt::KeypadModifier}};
    const std::vector<Key> noKeys = {kRussianEn,
                                     {0x041D, "Н", Qt::ShiftModifier},
                                     {Qt::Key_Y, "y"},
                                     {Qt::Key_Y, "Y", Qt::ShiftModifier},
                                     {Qt::Key_2, "2"},
                                     {Qt::Key_2, "2", Qt::KeypadModifier}};

    startExamination(QStringLiteral("Данилов"));
    for (int item = 0; item < 114; ++item) {
        clickTime += 1000;
        press(yesKeys[item % yesKeys.size()]);
        if (item < 113) {
            ASSERT_EQ(currentItem(), item + 1) << "item " << item + 1;
        }
    }
    EXPECT_EQ(box.messages, QStringList{QStringLiteral("Позовите обследуемого")});
    EXPECT_FALSE(Form2->isVisible());
    ASSERT_TRUE(Form3->isVisible());

    click("Form3", "SpeedButton3");
    startExamination(QStringLiteral("Нестеров"));
    for (int item = 0; item < 114; ++item) {
        clickTime += 1000;
        press(noKeys[item % noKeys.size()]);
    }
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_EQ(data.resultRows(), (std::vector<std::string>{
                                     row("Данилов|Иван|Иванович", "9,9,9,9,3,9,9,9,9,8,9,8"),
                                     row("Нестеров|Иван|Иванович", "1,1,1,1,4,1,1,3,1,1,2,2"),
                                 }));
    EXPECT_TRUE(box.errors.isEmpty());
}

TEST_F(AnswerKeysTest, AHeldKeyAnswersOneItemAndOtherKeysNone)
{
    startExamination(QStringLiteral("Иванов"));
    clickTime += 1000;
    press(kRussianDe);
    ASSERT_EQ(currentItem(), 1);
    // The platform repeats a held key long after the next item appeared.
    for (int repeat = 0; repeat < 5; ++repeat) {
        clickTime += 1000;
        press(kRussianDe, true);
    }
    EXPECT_EQ(currentItem(), 1);
    EXPECT_EQ(memoText(), QStringLiteral("Утверждение 2"));

    // Keys that mean neither answer, and answer keys held with a command modifier.
    for (const Key& key : std::vector<Key>{{Qt::Key_Return, "\r"},
                                           {Qt::Key_Space, " "},
                                           {Qt::Key_D, "d"},
                                           {0x0412, "в"},
                                           {Qt::Key_3, "3"},
                                           {Qt::Key_L, "", Qt::ControlModifier},
                                           {0x041D, "", Qt::AltModifier}}) {
        clickTime += 1000;
        press(key);
    }
    EXPECT_EQ(currentItem(), 1);

    // Released and pressed again, the key answers the next item.
    clickTime += 1000;
    press(kRussianEn);
    EXPECT_EQ(currentItem(), 2);
}

TEST_F(AnswerKeysTest, AKeyRightAfterTheItemAppearedIsIgnoredAsAnEarlyClickIs)
{
    clickTime = 10000;
    startExamination(QStringLiteral("Иванов"));
    // Within the double-click interval after "Старт" showed the first item.
    clickTime += 150;
    press(kRussianDe);
    EXPECT_EQ(currentItem(), 0);
    EXPECT_EQ(memoText(), QStringLiteral("Утверждение 1"));
    clickTime += 251;
    press({Qt::Key_1, "1"});
    EXPECT_EQ(currentItem(), 1);

    // And after an answer showed the next one.
    clickTime += 399;
    press({Qt::Key_Y, "y"});
    EXPECT_EQ(currentItem(), 1);
    clickTime += 1;
    press({Qt::Key_Y, "y"});
    EXPECT_EQ(currentItem(), 2);
    EXPECT_EQ(memoText(), QStringLiteral("Утверждение 3"));
}
