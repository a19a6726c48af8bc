// The results journal over a results table of the store: its columns and
// footer, the search by displayed text, corrections refused or stored, and
// the row it leaves current for the print command.
#include "shell_fixture.h"

#include "store/answer_store.h"
#include "store/result_table.h"
#include "toolkit/grid_header.h"
#include "toolkit/grid_view.h"
#include "toolkit/grid_widget.h"
#include "ui/unit1.h"
#include "ui/unit4.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

using namespace uitest;

namespace {

// Tests the results journal window over the store's results table. Each JournalTest starts from
// data files holding three results, starts the program and attaches a model tester to the grid's
// model. The tests then drive the grid with keys and cell editors, and check three things: the
// model's displayed text, the rows the table file holds, and what the message box recorded.
// data.resultRows() returns each stored row as text with fields joined by '|', so startsWith
// compares a row's leading fields. DefaultLocale swaps the program's default QLocale for one
// block, so that date entry can be tried under other locale formats.
bool startsWith(const std::string& text, const std::string& beginning)
{
    return text.compare(0, beginning.size(), beginning) == 0;
}

// Fixture shared by every journal test; openJournal must run before key, goToColumn or editCell,
// because these act on the focused view of the shown window.
class JournalTest : public ShellTest {
protected:
    // The three results keep their insertion order in the grid: Петров is row 0, иванов row 1 and
    // Ивлев row 2, which is what the row numbers in the tests rely on.
    void SetUp() override
    {
        ShellTest::SetUp();
        data.createAll({{2, "Утверждение"}});
        data.exec("Result.db",
                  "INSERT INTO Result(F, I, O, Dat, Tip1, Tip2, Tip3, Tip4, Tip5, Tip6, Tip7, Tip8, Tip9, Tip10, "
                  "Tip11, Tip12) VALUES"
                  "('Петров', 'Пётр', 'Петрович', '2024-03-01', 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),"
                  "('иванов', 'Иван', 'Иванович', '2024-02-15', 7, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2),"
                  "('Ивлев', 'Олег', 'Павлович', '2023-12-31', 9, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3);");
        startProgram();
        // Created after startProgram because the grid and its model exist only then; Warning mode
        // reports broken model rules as warnings instead of stopping the test.
        tester = std::make_unique<QAbstractItemModelTester>(
            grid()->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    }

    toolkit::DataGrid* grid() const { return fmResult->grResult; }
    toolkit::GridView* view() const { return grid()->view(); }
    store::Table& results() const { return MainForm->tbResult; }
    QString footer(int column) const { return grid()->model()->footerText(column); }
    QString cell(int row, int column) const { return grid()->model()->cellText(row, column); }

    // Waits until the window is active so that synthesized keys reach it; an ASSERT failure here
    // returns only from this helper, not from the test.
    void openJournal()
    {
        fmResult->show();
        fmResult->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(fmResult));
        view()->setFocus();
    }
    // Keys go to the view, not to an open editor, so they act as grid navigation and search keys.
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view(), Qt::Key(k), modifiers);
    }
    // Keeps the current row and changes only the column, which decides both the searched column
    // and the edited cell.
    void goToColumn(int column) { view()->setCurrentIndex(grid()->model()->index(view()->currentIndex().row(), column)); }
    // Null when no cell editor is open.
    QLineEdit* editor() const { return testsupport::cellEditor(view()); }
    void editCell(const QString& text) { testsupport::editCell(view(), text); }

    std::unique_ptr<QAbstractItemModelTester> tester;
};

// The default locale for the program's texts while it exists, then the one before.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(saved_); }
    // Copying is deleted so the saved default is restored exactly once.
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    // Default-constructed before the constructor body runs, so it holds the default that was in
    // effect before setDefault.
    QLocale saved_;
};

}  // namespace

TEST_F(JournalTest, ShowsTheColumnsWithTitlesAlignmentsWidthsAndFooter)
{
    openJournal();
    EXPECT_EQ(fmResult->windowTitle(), QStringLiteral("Результаты тестирования"));
    const auto& columns = grid()->model()->columns();
    ASSERT_EQ(columns.size(), 17);
    const QStringList titles{"Фамилия", "Имя", "Отчество", "Дата обсл.", "Неврот- ичность",
                             "Спонтанная агрессивность", "Депресив- ность", "Раздражит- ельность",
                             "Общитель- ность", "Уравнове- шеность", "Реактивная агрессивность",
                             "Застенчи- вость", "Открытость", "Экстраверсия- интроверсия",
                             "Эмоцианальная лабильность", "Маскулизм- феменизьм"};
    // Widths are measured in digit widths of the view's font: if a digit is 7 px wide, a name
    // column is 15*7+4 = 109 px and any other column is 10*7+4 = 74 px.
    const int digit = view()->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(grid()->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), titles.at(c));
        EXPECT_EQ(view()->columnWidth(c), (c < 3 ? 15 : 10) * digit + 4) << c;
        // Only the date and score columns, index 4 onward, are right-aligned; the three name
        // columns and the date column are not.
        EXPECT_EQ(bool(columns.at(c).alignment & Qt::AlignRight), c >= 4) << c;
    }
    EXPECT_EQ(columns.at(15).field, QStringLiteral("Tip12"));
    // The plausibility flags last: blank for results stored without their answers.
    EXPECT_EQ(grid()->model()->headerData(16, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Признаки"));
    EXPECT_TRUE(cell(0, 16).isEmpty());
    EXPECT_EQ(footer(0), QStringLiteral("ВСЕГО:"));
    EXPECT_TRUE(columns.at(0).footerAlignment & Qt::AlignRight);
    // The footer under the second column is the row count of the table.
    EXPECT_EQ(footer(1), QStringLiteral("3"));
    EXPECT_TRUE(footer(2).isEmpty());
    // The stored date 2024-03-01 is displayed in day.month.year form.
    EXPECT_EQ(cell(0, 3), QStringLiteral("01.03.2024"));
    EXPECT_EQ(cell(1, 4), QStringLiteral("7"));
    EXPECT_EQ(fmResult->Panel1->text(),
              QStringLiteral("Для выполнения поиска перместитесь на нужный столбец и набирите первые буквы"));
    EXPECT_EQ(fmResult->Panel1->height(), 29);
    // The columns do not fit: the grid scrolls sideways.
    EXPECT_GT(view()->horizontalHeader()->length(), view()->viewport()->width());
}

// The operator sees the flags of a careless protocol in its row, and none in
// the rows of results stored without answers or of a careful protocol.
TEST_F(JournalTest, FlagsColumnShowsTheFlagsOfTheKeptAnswers)
{
    // Stores one exam of 114 answers through the answer store; every answer takes ms milliseconds,
    // so 300 ms per answer makes all 114 count as very fast and 2500 ms makes none. The test
    // expects the flags completed with nn 2 to appear in row index 1.
    const auto examined = [](const std::string& token, std::int64_t nn, std::int64_t ms) {
        store::ExamRecord exam;
        exam.token = token;
        exam.date = {2024, 3, 1};
        exam.items = 114;
        MainForm->answers.begin(exam);
        for (int item = 1; item <= 114; ++item)
            MainForm->answers.keep(token, {item, item, item % 3 == 0, ms});
        MainForm->answers.complete(token, nn);
    };
    examined("careless", 2, 300);
    examined("careful", 3, 2500);
    // The grid has read its rows already: as when the program starts again.
    results().close();
    results().open();
    openJournal();
    EXPECT_EQ(cell(0, 16), QString());
    EXPECT_EQ(cell(1, 16), QStringLiteral("Много очень быстрых ответов (114 из 114 быстрее 0,8 с)"));
    EXPECT_EQ(cell(2, 16), QString());
}

TEST_F(JournalTest, TheSidewaysScrollBarComesBackWhenTheWindowIsNarrowedAgain)
{
    openJournal();
    const auto sideways = [this] { return grid()->findChild<QScrollBar*>(QStringLiteral("sideways")); };
    ASSERT_TRUE(sideways());
    EXPECT_TRUE(sideways()->isVisible());
    const QSize narrow = fmResult->size();
    // Resized as the window system does it, the way a person drags the border.
    for (int round = 0; round < 2; ++round) {
        // Resizing through the window handle goes the way a user's drag does; the width of all
        // columns plus 200 px leaves nothing to scroll.
        fmResult->windowHandle()->resize(view()->horizontalHeader()->length() + 200, narrow.height());
        // The layout settles asynchronously, so the checks wait for it.
        QTest::qWait(50);
        EXPECT_FALSE(sideways()->isVisible()) << round;
        // With no scroll bar, the footer sits directly under the view.
        EXPECT_EQ(view()->geometry().bottom() + 1, grid()->footer()->geometry().top()) << round;
        fmResult->windowHandle()->resize(narrow);
        QTest::qWait(50);
        EXPECT_TRUE(sideways()->isVisible()) << round;
        // The separate sideways bar mirrors the view's own horizontal range.
        EXPECT_EQ(sideways()->maximum(), view()->horizontalScrollBar()->maximum()) << round;
        EXPECT_GT(sideways()->maximum(), 0) << round;
        // The order from top to bottom is view, then footer, then sideways bar, with no gap
        // between them.
        EXPECT_EQ(grid()->footer()->geometry().bottom() + 1, sideways()->geometry().top()) << round;
        EXPECT_EQ(view()->geometry().bottom() + 1, grid()->footer()->geometry().top()) << round << ": no strip";
    }
}

TEST_F(JournalTest, OpensOnTheTablesCurrentRowAndEscLeavesItOpen)
{
    // The table's current row is set before the window opens; the grid must take it over.
    results().moveTo(2);
    openJournal();
    EXPECT_EQ(view()->currentIndex().row(), 2);
    key(Qt::Key_Escape);
    EXPECT_TRUE(fmResult->isVisible());
}

TEST_F(JournalTest, SearchesNamesInEitherCaseAndDatesAndScoresByTheirDisplayedText)
{
    openJournal();
    // The search ignores case: "ИВ" finds the stored "иванов" in row 1.
    typeText(view(), QStringLiteral("ИВ"));
    EXPECT_EQ(results().recNo(), 1);   // "иванов" is stored in lower case
    // Ending the search makes the next typed text start a new search.
    grid()->search()->end();

    goToColumn(3);
    // "31." matches the displayed text "31.12.2023" of row 2, not the stored "2023-12-31".
    typeText(view(), QStringLiteral("31."));
    EXPECT_EQ(results().recNo(), 2);
    grid()->search()->end();

    goToColumn(4);
    typeText(view(), QStringLiteral("5"));
    EXPECT_EQ(results().recNo(), 0);
    // A typed character that would leave no match is dropped: the search text stays "5" and the
    // current row does not move.
    typeText(view(), QStringLiteral("0"));   // no score begins with 50: dropped
    EXPECT_EQ(results().recNo(), 0);
    EXPECT_EQ(grid()->search()->text(), QStringLiteral("5"));
}

TEST_F(JournalTest, TheFooterCountFollowsARowStoredAndARowDeletedInTheGrid)
{
    openJournal();
    // Ctrl+End goes to the last row, Home to its first column, and Down past the last row appends
    // a new row.
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Home);
    key(Qt::Key_Down);   // a new row after the last
    // The new row counts only once it is stored, which Up does here.
    EXPECT_EQ(footer(1), QStringLiteral("3"));
    editCell(QStringLiteral("Сидоров"));
    key(Qt::Key_Up);
    EXPECT_EQ(footer(1), QStringLiteral("4"));
    ASSERT_EQ(data.resultRows().size(), 4u);
    EXPECT_TRUE(startsWith(data.resultRows().back(), "Сидоров||"));

    // Ctrl+Delete asks first; the box answers the question and the row is deleted from both the
    // grid and the file.
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(box.questions.back(), QStringLiteral("Delete record?"));
    EXPECT_EQ(footer(1), QStringLiteral("3"));
    EXPECT_EQ(data.resultRows().size(), 3u);
}

TEST_F(JournalTest, RefusesValuesThatDoNotFitTheirFieldsAndKeepsTheStoredRow)
{
    openJournal();
    const std::vector<std::string> before = data.resultRows();
    goToColumn(4);
    // Each of the next five entries is refused on its own: a score that is not a number, two
    // scores out of range, a date that does not exist, and a name holding a control character.
    editCell(QStringLiteral("пять"));
    editCell(QStringLiteral("70000"));
    editCell(QStringLiteral("-1"));
    goToColumn(3);
    editCell(QStringLiteral("31.02.2024"));
    goToColumn(0);
    editCell(QStringLiteral("Пет") + QChar(0x07) + QStringLiteral("ров"));
    ASSERT_EQ(box.errors.size(), 5) << box.errors.join(QLatin1Char('\n')).toStdString();
    // The control character is shown as '?' in the message.
    EXPECT_EQ(box.errors.at(4), QStringLiteral("«Фамилия»: управляющие символы в тексте недопустимы; введено «Пет?ров»"));
    EXPECT_TRUE(box.errors.at(0).contains(QStringLiteral("пять")));
    EXPECT_TRUE(fmResult->isVisible());
    // Moving away after only refused entries leaves every stored row as it was.
    key(Qt::Key_Down);
    EXPECT_EQ(data.resultRows(), before);

    goToColumn(3);
    // A valid date on row 1 is stored when Up leaves the row.
    editCell(QStringLiteral("02.01.2025"));
    key(Qt::Key_Up);
    EXPECT_TRUE(startsWith(data.resultRows().at(1), "иванов|Иван|Иванович|2025-01-02|"));
}

TEST_F(JournalTest, ARefusedValueIsReportedUnderTheColumnsTitleWithTheValuesAllowed)
{
    openJournal();
    const std::vector<std::string> before = data.resultRows();
    goToColumn(4);
    editCell(QStringLiteral("пять"));
    goToColumn(13);
    // Column 13 shows the title "Экстраверсия- интроверсия"; the message joins it without the
    // break hyphen's space.
    editCell(QStringLiteral("70000"));
    goToColumn(3);
    editCell(QStringLiteral("31.02.2024"));
    ASSERT_EQ(box.errors.size(), 3) << box.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(box.errors.at(0), QStringLiteral("«Невротичность»: допустимы целые числа от 1 до 9; введено «пять»"));
    EXPECT_EQ(box.errors.at(1),
              QStringLiteral("«Экстраверсия-интроверсия»: допустимы целые числа от 1 до 9; введено «70000»"));
    EXPECT_TRUE(box.errors.at(2).startsWith(QStringLiteral("«Дата обсл.»: допустима дата, например ")));
    for (const QString& error : box.errors) {
        // No file, no internal field name, no storage size.
        for (const char* word : {"/", "Result", "Tip", "Dat»", "поле", "бит"})
            EXPECT_FALSE(error.contains(QLatin1String(word))) << error.toStdString() << " has " << word;
    }
    EXPECT_TRUE(fmResult->isVisible());
    key(Qt::Key_Down);
    EXPECT_EQ(data.resultRows(), before);
}

TEST_F(JournalTest, TheNameEditorsTakeFifteenCharacters)
{
    openJournal();
    // F2 opens the editor on the current cell, row 0 column 0.
    key(Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    editor()->clear();
    // The editor caps its input, so the 19 typed letters leave only the first 15.
    typeText(editor(), QStringLiteral("Оченьдлиннаяфамилия"));
    EXPECT_EQ(editor()->text(), QStringLiteral("Оченьдлиннаяфам"));
    QTest::keyClick(editor(), Qt::Key_Return);
    QCoreApplication::processEvents();
    key(Qt::Key_Down);
    EXPECT_TRUE(box.errors.isEmpty()) << box.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(startsWith(data.resultRows().at(0), "Оченьдлиннаяфам|Пётр|"));
}

TEST_F(JournalTest, ScaleScoresAreOneToNineAndScoresStoredOtherwiseStillShow)
{
    openJournal();
    const std::vector<std::string> before = data.resultRows();
    goToColumn(4);
    // Scores 0, 10 and -3 each fall outside 1 to 9, so there are three refusals.
    for (const char* score : {"0", "10", "-3"})
        editCell(QString::fromLatin1(score));
    ASSERT_EQ(box.errors.size(), 3) << box.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(box.errors.at(1), QStringLiteral("«Невротичность»: допустимы целые числа от 1 до 9; введено «10»"));
    key(Qt::Key_Down);
    EXPECT_EQ(data.resultRows(), before);

    // Column 15 of row 1 is stored by Down, which moves on to row 2; there column 4 is changed and
    // stored by Up.
    goToColumn(15);
    editCell(QStringLiteral("9"));
    key(Qt::Key_Down);
    goToColumn(4);
    editCell(QStringLiteral("1"));
    key(Qt::Key_Up);
    EXPECT_EQ(box.errors.size(), 3);
    EXPECT_TRUE(startsWith(data.resultRows().at(1), "иванов|Иван|Иванович|2024-02-15|7,2,2,2,2,2,2,2,2,2,2,9"));
    EXPECT_TRUE(startsWith(data.resultRows().at(2), "Ивлев|Олег|Павлович|2023-12-31|1,3,"));

    // A row stored earlier with a score outside the range shows it as it is.
    fmResult->close();
    // Written past the grid's checks, straight into the file.
    data.exec("Result.db", "UPDATE Result SET Tip1 = 10 WHERE F = 'Петров'");
    results().close();
    results().open();
    openJournal();
    EXPECT_EQ(cell(0, 4), QStringLiteral("10"));
}

TEST_F(JournalTest, ATypedDateKeepsItsCenturyAndATwoDigitYearIsThisCenturys)
{
    openJournal();
    goToColumn(3);
    // Row 0 gets 2023 from the two-digit year; Down stores it and moves to row 1.
    editCell(QStringLiteral("15.03.23"));
    key(Qt::Key_Down);
    editCell(QStringLiteral("16.04.1923"));
    key(Qt::Key_Down);
    EXPECT_TRUE(startsWith(data.resultRows().at(0), "Петров|Пётр|Петрович|2023-03-15|"));
    EXPECT_TRUE(startsWith(data.resultRows().at(1), "иванов|Иван|Иванович|1923-04-16|"));
    {
        // Under this locale dates are read month first: row 2 gets 2023-03-15, row 1 gets
        // 1999-07-04, and row 0's 30 February is refused.
        const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_EQ(QLocale().dateFormat(QLocale::ShortFormat), QStringLiteral("M/d/yy"));
        editCell(QStringLiteral("3/15/23"));
        key(Qt::Key_Up);
        editCell(QStringLiteral("7/4/1999"));
        key(Qt::Key_Up);
        editCell(QStringLiteral("2/30/24"));
    }
    // Only the impossible date is refused; both two-digit and four-digit years are accepted.
    ASSERT_EQ(box.errors.size(), 1) << box.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(box.errors.at(0).startsWith(QStringLiteral("«Дата обсл.»: допустима дата")));
    // Down from row 0 stores what was accepted and moves to row 1.
    key(Qt::Key_Down);
    EXPECT_TRUE(startsWith(data.resultRows().at(0), "Петров|Пётр|Петрович|2023-03-15|"));
    EXPECT_TRUE(startsWith(data.resultRows().at(1), "иванов|Иван|Иванович|1999-07-04|"));
    EXPECT_TRUE(startsWith(data.resultRows().at(2), "Ивлев|Олег|Павлович|2023-03-15|"));
    // After the block, the earlier default format is back.
    EXPECT_EQ(QLocale().dateFormat(QLocale::ShortFormat), QStringLiteral("dd.MM.yyyy"));

    // A two-digit year still to come in this century is the last century's;
    // a year before 1900 is refused.
    {
        const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
        // Row 1: year 99 has not come yet in this century, so it becomes 1999; Up then moves to
        // row 0, where year 24 with four digits is before 1900 and is refused.
        editCell(QStringLiteral("01.01.99"));
        key(Qt::Key_Up);
        editCell(QStringLiteral("02.02.0024"));
    }
    ASSERT_EQ(box.errors.size(), 2) << box.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(box.errors.at(1).startsWith(QStringLiteral("«Дата обсл.»: допустима дата")));
    // Esc drops the refused edit and leaves row 0's stored date unchanged.
    key(Qt::Key_Escape);
    EXPECT_TRUE(startsWith(data.resultRows().at(1), "иванов|Иван|Иванович|1999-01-01|"));
    EXPECT_TRUE(startsWith(data.resultRows().at(0), "Петров|Пётр|Петрович|2023-03-15|"));
}

TEST_F(JournalTest, TheRowLeftCurrentIsTheOneThePrintFilterPicks)
{
    openJournal();
    // Two Downs from row 0 leave row 2 current once the window is closed.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    fmResult->close();
    EXPECT_FALSE(fmResult->isVisible());
    QString printed;
    // The one-row filter reads the current row, the one a print of a single result takes.
    store::withOneRowFilter(results(), [&] { printed = QString::fromStdString(results().fieldText("F")); });
    EXPECT_EQ(printed, QStringLiteral("Ивлев"));
}

TEST_F(JournalTest, ACorrectionStillOpenIsStoredWhenTheWindowCloses)
{
    openJournal();
    // The edit is left open; closing the window must store it and leave the table browsing.
    editCell(QStringLiteral("Петренко"));
    fmResult->close();
    EXPECT_TRUE(startsWith(data.resultRows().at(0), "Петренко|"));
    EXPECT_EQ(results().state(), store::Table::State::Browse);
}

// Another program deletes the row being corrected: the operator is told, the
// grid shows the rows as they now are, and editing goes on without a crash.
TEST_F(JournalTest, ARowDeletedElsewhereWhileCorrectedIsToldAndEditingGoesOn)
{
    openJournal();
    ASSERT_EQ(cell(0, 0), QStringLiteral("Петров"));
    // The row goes from the file behind the grid's back while the grid still shows it.
    data.exec("Result.db", "DELETE FROM Result WHERE F = 'Петров';");
    editCell(QStringLiteral("Петренко"));
    ASSERT_EQ(box.errors.size(), 1);
    EXPECT_TRUE(box.errors[0].contains(QStringLiteral("строку удалило"))) << box.errors[0].toStdString();
    // The grid reloads, so иванов moves up to row 0.
    EXPECT_EQ(grid()->model()->rowCount(), 2);
    EXPECT_EQ(cell(0, 0), QStringLiteral("иванов"));

    // A later correction on the reloaded rows is stored with no further error.
    editCell(QStringLiteral("Иванова"));
    fmResult->close();
    EXPECT_EQ(box.errors.size(), 1) << box.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(startsWith(data.resultRows().at(0), "Иванова|")) << data.resultRows().at(0);
}

// A correction the table refused waits for the end of the program, and is
// shown there for what it is, with the row it was made to.
TEST_F(JournalTest, ACorrectionThatCannotBeStoredIsShownAtTheEndAsACorrection)
{
    // The trigger aborts every update of the table, so the correction cannot be stored and stays
    // pending.
    data.exec("Result.db", "CREATE TRIGGER refuse BEFORE UPDATE ON Result BEGIN SELECT RAISE(ABORT, 'x'); END;");
    openJournal();
    editCell(QStringLiteral("Петренко"));
    fmResult->close();
    ASSERT_TRUE(results().hasPending());
    // The pending correction is reported when the main window closes, and the file keeps the old
    // row.
    MainForm->close();
    ASSERT_FALSE(box.messages.isEmpty());
    const QString shown = box.messages.last();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Исправление строки № 1 журнала результатов не сохранено. ")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Фамилия: Петренко\n"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("NN"))) << "no internal names: " << shown.toStdString();
    EXPECT_TRUE(startsWith(data.resultRows().at(0), "Петров|"));
}

TEST_F(JournalTest, ANotOpenTableIsAnEmptyGridWithACountOfNoughtAndNoSearch)
{
    // With the table closed, the grid must show no rows, count 0, start no search, and let
    // deletion and insertion keys pass without any message.
    results().close();
    openJournal();
    EXPECT_EQ(grid()->model()->rowCount(), 0);
    EXPECT_EQ(footer(1), QStringLiteral("0"));
    typeText(view(), QStringLiteral("И"));
    EXPECT_FALSE(grid()->search()->active());
    key(Qt::Key_Delete, Qt::ControlModifier);
    key(Qt::Key_Insert);
    EXPECT_TRUE(box.said.isEmpty());
}
