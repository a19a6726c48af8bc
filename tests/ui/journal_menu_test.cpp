// The journal's context menu, through the window: the right mouse button and
// the menu key open it, «Профиль…» previews the row's profile, «Экспорт…»
// writes the whole journal; the journal's own keys go on as before.
#include "shell_fixture.h"

#include "support/modal_dialog.h"
#include "support/report_windows_recorder.h"
#include "toolkit/grid_view.h"
#include "toolkit/grid_widget.h"
#include "ui/journal_menu.h"
#include "ui/unit1.h"
#include "ui/unit4.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace uitest;

namespace {

class JournalMenuTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        data.createAll({{2, "Утверждение"}});
        data.exec("Result.db",
                  "INSERT INTO Result(F, I, O, Dat, Tip1, Tip2, Tip3, Tip4, Tip5, Tip6, Tip7, Tip8, Tip9, Tip10, "
                  "Tip11, Tip12) VALUES"
                  "('Петров', 'Пётр', 'Петрович', '2022-03-01', 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),"
                  "('Иванова', 'Ольга', '', '2023-02-15', 7, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2),"
                  "('Петров', 'Пётр', 'Петрович', '2024-01-31', 9, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3);");
        startProgram();
        fmResult->show();
        fmResult->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(fmResult));
        view()->setFocus();
    }

    toolkit::GridView* view() const { return fmResult->grResult->view(); }

    // The menu `open` brings up, its actions' texts in `offered`, the one named
    // `action` chosen (none: the menu closed with Esc).
    void choose(const std::function<void()>& open, const QString& action)
    {
        offered.clear();
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !offered.isEmpty())
                return;
            QAction* wanted = nullptr;
            for (QAction* a : menu->actions()) {
                offered << a->text();
                if (a->text() == action)
                    wanted = a;
            }
            if (!wanted) {
                QTest::keyClick(menu, Qt::Key_Escape);
                return;
            }
            menu->setActiveAction(wanted);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        poll.start();
        open();
        poll.stop();
    }

    // A right click on a row, as the window system delivers it: the press, then the request.
    void rightClick(int row)
    {
        const QPoint at = view()->visualRect(view()->model()->index(row, 0)).center();
        QTest::mousePress(view()->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(view()->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, view()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view()->viewport(), &request);
    }

    void menuKey() { QTest::keyClick(view(), Qt::Key_Menu); }

    QStringList offered;
};

QStringList texts(const toolkit::BuiltReport& report)
{
    QStringList out;
    for (const toolkit::TextRun& run : report.pages.at(0).texts)
        out << run.text;
    return out;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST_F(JournalMenuTest, TheRightButtonShowsTheProfileOfTheRowClickedWithItsEarlierResult)
{
    ReportWindowsRecorder windows;
    choose([this] { rightClick(2); }, QStringLiteral("Профиль…"));
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Профиль…"), QStringLiteral("Экспорт…")}));
    ASSERT_EQ(windows.previews.size(), 1u);
    const QStringList page = texts(windows.previews[0]);
    EXPECT_TRUE(page.contains(QStringLiteral("Тестируемый: Петров Пётр Петрович")));
    EXPECT_TRUE(page.contains(QStringLiteral("31.01.2024 (этот результат)")));
    EXPECT_TRUE(page.contains(QStringLiteral("01.03.2022")));
    EXPECT_FALSE(page.contains(QStringLiteral("15.02.2023")));
    EXPECT_TRUE(box.said.isEmpty());

    // The journal's keys are its own still: the menu key is no search, Down moves on.
    choose([this] { menuKey(); }, QString());
    EXPECT_EQ(windows.previews.size(), 1u);
    EXPECT_EQ(offered.size(), 2);
    view()->setCurrentIndex(view()->model()->index(0, 0));
    QTest::keyClick(view(), Qt::Key_Down);
    EXPECT_EQ(MainForm->tbResult.recNo(), 1);
    QTest::keyClick(view(), Qt::Key_Escape);
    EXPECT_TRUE(fmResult->isVisible());
}

TEST_F(JournalMenuTest, TheMenuKeyExportsTheWholeJournalWhereTheFileDialogSays)
{
    QTemporaryDir elsewhere;
    const QString chosen = elsewhere.filePath(QStringLiteral("журнал"));
    const bool dialogShown = testsupport::closeExpectedModal(
        [this] { choose([this] { menuKey(); }, QStringLiteral("Экспорт…")); },
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_TRUE(dialog) << modal->metaObject()->className();
            // The file name box keeps its own text against selectFile while
            // it has the focus, which it may or may not have got by now.
            if (QWidget* focused = dialog->focusWidget())
                focused->clearFocus();
            dialog->selectNameFilter(QStringLiteral("Книга Excel (*.xlsx)"));
            dialog->selectFile(chosen);
            static_cast<QDialog*>(dialog)->accept();   // QFileDialog's own, as its button runs it
        });
    EXPECT_TRUE(dialogShown);
    const QString book = chosen + QStringLiteral(".xlsx");
    EXPECT_EQ(bytesOf(book).left(2), QByteArray("PK"));
    EXPECT_EQ(box.messages, QStringList{QStringLiteral("Журнал выгружен в файл «%1»: результатов 3.").arg(book)});

    // The same checked saving as every file the program writes: never onto its tables.
    box.messages.clear();
    const QByteArray table = bytesOf(data.file("Result.db"));
    EXPECT_FALSE(ui::exportJournal(MainForm->tbResult, data.file("Result.db"), report::ExportFormat::Csv));
    EXPECT_EQ(box.messages, QStringList{QStringLiteral("Журнал не выгружен: Файл «%1» не будет записан: это файл "
                                                       "таблицы каталога данных.")
                                            .arg(data.file("Result.db"))});
    EXPECT_EQ(bytesOf(data.file("Result.db")), table);
}
