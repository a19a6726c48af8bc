// The operator's way through the windows by keyboard: Tab reaches the buttons
// in order, a focused button shows a frame, and Enter, Return or Space
// press the button as a click does; a click still takes no focus.
#include "shell_fixture.h"

#include "toolkit/date_edit.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit3.h"
#include "ui/unit5.h"

#include "support/modal_dialog.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using namespace uitest;

namespace {

class KeyboardPathTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        data.createAll({{2, "Первое утверждение"}, {3, "Второе утверждение"}});
        startProgram();
        activate(MainForm);
    }

    static void activate(QWidget* window)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // A key pressed and released where the keyboard's keys go.
    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
    }
    static QString focusName()
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QStringLiteral("(none)");
    }
};

}  // namespace

TEST_F(KeyboardPathTest, NamesTypedThenTabToStartAndEnterStartsTheExamination)
{
    ASSERT_TRUE(MainForm->Edit1->hasFocus());
    // A click on "Старт" leaves the focus where it was.
    click("MainForm", "SpeedButton1");
    EXPECT_EQ(box.messages, QStringList{QStringLiteral("Не все данные о тестируемом")});
    EXPECT_TRUE(MainForm->Edit1->hasFocus());

    QWidget* start = child(MainForm, "SpeedButton1");
    const QImage unfocused = start->grab().toImage();
    typeText(QApplication::focusWidget(), QStringLiteral("Иванов"));
    key(Qt::Key_Tab);
    typeText(QApplication::focusWidget(), QStringLiteral("Иван"));
    key(Qt::Key_Tab);
    typeText(QApplication::focusWidget(), QStringLiteral("Иванович"));
    key(Qt::Key_Tab);
    EXPECT_TRUE(MainForm->deDateReg->hasFocus()) << focusName().toStdString();
    key(Qt::Key_Tab);
    ASSERT_TRUE(start->hasFocus()) << focusName().toStdString();
    // The focus frame shows only while the button has the focus.
    EXPECT_NE(start->grab().toImage(), unfocused);
    key(Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("SpeedButton4"));   // "Результаты"
    QWidget* patient = child(MainForm, "SpeedButton3");
    const QImage patientUnfocused = patient->grab().toImage();
    key(Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("SpeedButton3"));   // "Пациент"
    EXPECT_NE(patient->grab().toImage(), patientUnfocused);
    // The instruction reached by Tab shows a frame too; focused by a click, none.
    auto* instruction = static_cast<QAbstractScrollArea*>(child(MainForm, "Memo1"));
    const QImage instructionUnfocused = instruction->grab().toImage();
    key(Qt::Key_Tab);
    ASSERT_EQ(focusName(), QStringLiteral("Memo1"));
    EXPECT_NE(instruction->grab().toImage(), instructionUnfocused);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    QTest::mouseClick(instruction->viewport(), Qt::LeftButton);
    ASSERT_EQ(focusName(), QStringLiteral("Memo1"));
    EXPECT_EQ(instruction->grab().toImage(), instructionUnfocused);
    patient->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(start->hasFocus()) << focusName().toStdString();
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(start->grab().toImage(), unfocused);
    key(Qt::Key_Tab);

    key(Qt::Key_Return);
    EXPECT_FALSE(MainForm->isVisible());
    ASSERT_TRUE(Form2->isVisible());
    EXPECT_EQ(MainForm->examination.position(), 0u);
    EXPECT_EQ(box.messages.size(), 1);
    EXPECT_EQ(MainForm->Edit3->text(), QStringLiteral("Иванович"));
}

TEST_F(KeyboardPathTest, TabReachesTheSummarysFiveButtonsAndSpaceOrEnterPressesThem)
{
    click("MainForm", "SpeedButton4");
    ASSERT_TRUE(Form3->isVisible());
    activate(Form3);
    // Shown, no button has the focus (nor its frame) until Tab gives it one.
    EXPECT_EQ(QApplication::focusWidget(), Form3);
    const QStringList order = {QStringLiteral("SpeedButton1"), QStringLiteral("SpeedButton2"),
                               QStringLiteral("SpeedButton3"), QStringLiteral("SpeedButton5"),
                               QStringLiteral("SpeedButton4"), QStringLiteral("SpeedButton1")};
    QStringList reached;
    for (int i = 0; i < order.size(); ++i) {
        key(Qt::Key_Tab);
        reached << focusName();
    }
    EXPECT_EQ(reached, order);

    // Enter on "Пояснение результатов". The explanation's two switches are one
    // choice: Tab reaches the pressed one after the text, the arrows press the other.
    key(Qt::Key_Tab);
    ASSERT_EQ(focusName(), QStringLiteral("SpeedButton2"));
    QStringList explanation;
    auto state = [] {
        const bool full = FormDesc->RichEdit2->isVisible() && !FormDesc->RichEdit1->isVisible();
        return focusName() + (full ? " full" : " short");
    };
    QImage switchUnfocused, switchFocused;
    auto inside = [&](QWidget* modal) {
        ASSERT_EQ(modal, FormDesc);
        activate(FormDesc);
        explanation << state();
        switchUnfocused = FormDesc->SpeedButton1->grab().toImage();
        for (Qt::Key next : {Qt::Key_Tab, Qt::Key_Right, Qt::Key_Left}) {
            key(next);
            explanation << state();
        }
        switchFocused = FormDesc->SpeedButton1->grab().toImage();
        FormDesc->reject();
    };
    const bool opened = testsupport::closeExpectedModal([] { key(Qt::Key_Return); }, inside);
    EXPECT_TRUE(opened);
    EXPECT_EQ(explanation, (QStringList{QStringLiteral("RichEdit1 short"), QStringLiteral("SpeedButton1 short"),
                                        QStringLiteral("SpeedButton2 full"), QStringLiteral("SpeedButton1 short")}));
    EXPECT_NE(switchFocused, switchUnfocused);

    // Space on "Новое обследование".
    activate(Form3);
    ASSERT_EQ(focusName(), QStringLiteral("SpeedButton2"));
    key(Qt::Key_Tab);
    ASSERT_EQ(focusName(), QStringLiteral("SpeedButton3"));
    key(Qt::Key_Space);
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_TRUE(box.errors.isEmpty());
}
