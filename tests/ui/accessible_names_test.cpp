// What a screen reader says of the registration, question and summary windows
// and of the journal's column titles.
#include "shell_fixture.h"

#include "toolkit/date_edit.h"
#include "toolkit/grid_model.h"
#include "toolkit/grid_widget.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit3.h"
#include "ui/unit4.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace uitest;

namespace {

// Qt gives no accessible interface for some objects, and this returns the literal "(none)" in that
// case instead of an empty string, so a missing interface fails the equality checks below rather
// than matching an empty expected name.
QString spokenName(QObject* object)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("(none)");
}

// The widgets of a window that Tab or a click can focus and that have no name to be read.
QStringList unnamedFocusable(QWidget* window)
{
    QStringList unnamed;
    // A widget is reported when its focus policy is anything but NoFocus and it would be shown
    // together with the window. Each entry is its class name and object name, so a failing check
    // points at the widget.
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (widget->focusPolicy() != Qt::NoFocus && widget->isVisibleTo(window) && spokenName(widget).isEmpty())
            unnamed << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
    return unnamed;
}

using AccessibleNamesTest = ShellTest;

}  // namespace

TEST_F(AccessibleNamesTest, EveryFieldTextAndScoreIsNamed)
{
    // Two items make the memo's name read "из 2". Answering Да to item 24 and Нет to item 12 gives
    // the 3 on scale 3 and the 2 on scale 11 that the score labels are checked against.
    data.createAll({{24, "Первое"}, {12, "Второе"}});
    startProgram();
    // The date edit is checked three times: as a whole, through its inner line edit, and through
    // its calendar button. Each of these can take focus and is read on its own.
    const std::pair<QObject*, QString> registration[] = {
        {MainForm->Edit1, QStringLiteral("Фамилия")},
        {MainForm->Edit2, QStringLiteral("Имя")},
        {MainForm->Edit3, QStringLiteral("Отчество")},
        {MainForm->deDateReg, QStringLiteral("Дата тестирования")},
        {MainForm->deDateReg->findChild<QLineEdit*>(), QStringLiteral("Дата тестирования")},
        {MainForm->deDateReg->findChild<QToolButton*>(), QStringLiteral("Календарь")},
        {MainForm->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")), QStringLiteral("Инструкция")},
    };
    // The expected name is streamed into the failure message, so a mismatch says which field is
    // wrong.
    for (const auto& [object, name] : registration)
        EXPECT_EQ(spokenName(object), name) << name.toStdString();
    EXPECT_EQ(unnamedFocusable(MainForm), QStringList());

    typeName(QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"));
    click("MainForm", "SpeedButton1");
    auto* item = Form2->findChild<QPlainTextEdit*>(QStringLiteral("DBMemo1"));
    // The memo's name follows the current item. The check after one answer shows it changes from 1
    // to 2 while the widget stays the same.
    EXPECT_EQ(spokenName(item), QStringLiteral("Вопрос 1 из 2"));
    EXPECT_EQ(unnamedFocusable(Form2), QStringList());
    answer(true);
    EXPECT_EQ(spokenName(item), QStringLiteral("Вопрос 2 из 2"));
    // The last answer ends the examination and brings up the summary window that the next checks
    // need.
    answer(false);

    ASSERT_TRUE(Form3->isVisible());
    EXPECT_EQ(unnamedFocusable(Form3), QStringList());
    // valueLabels is indexed by scale minus one, so entry 2 is scale 3 and entry 10 is scale 11.
    // Each label is read as the scale name, a colon and its score.
    EXPECT_EQ(spokenName(Form3->valueLabels[0]), QStringLiteral("Невротичность: 1"));
    EXPECT_EQ(spokenName(Form3->valueLabels[2]), QStringLiteral("Депресивность: 3"));
    EXPECT_EQ(spokenName(Form3->valueLabels[10]), QStringLiteral("Эмоцианальная лабильность: 2"));

    // Journal titles are said whole, without the hyphens that break them in two lines.
    const toolkit::GridModel* journal = fmResult->grResult->model();
    // The titles come from the model's AccessibleTextRole for horizontal sections 4, 13 and 0.
    EXPECT_EQ(journal->headerData(4, Qt::Horizontal, Qt::AccessibleTextRole).toString(), QStringLiteral("Невротичность"));
    EXPECT_EQ(journal->headerData(13, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
              QStringLiteral("Экстраверсия-интроверсия"));
    EXPECT_EQ(journal->headerData(0, Qt::Horizontal, Qt::AccessibleTextRole).toString(), QStringLiteral("Фамилия"));
}
