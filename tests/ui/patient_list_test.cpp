// The patient list window: its grid over the subjects table, Esc closing it
// from anywhere (an edit in progress abandoned first), the close box keeping a
// correction but never a cell still being typed in, Enter picking a row, and
// the current row kept from one opening to the next.
#include "shell_fixture.h"

#include "store/table/table.h"
#include "toolkit/grid_model.h"
#include "toolkit/grid_view.h"
#include "toolkit/grid_widget.h"
#include "ui/unit1.h"
#include "ui/unit6.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <utility>
#include <vector>

using namespace uitest;

namespace {

// Builds on ShellTest: pick opens the patient list modally through withPatientList and notes which
// row was current when it appeared, so tests can check that the current row carries over from one
// opening to the next.
class PatientListTest : public ShellTest {
protected:
    // Three subjects in a fixed order, so rows 0, 1 and 2 are Иванов, Петрова and Сидоров, which
    // the tests then read back by index through storedSurname.
    void startWithSubjects()
    {
        data.createSubjects({
            {"Иванов", "Иван", "Иванович"},
            {"Петрова", "Анна", "Сергеевна"},
            {"Сидоров", "Олег", "Павлович"},
        });
        data.createQuestionnaire({{2, "Утверждение"}});
        data.createResults();
        startProgram();
    }

    toolkit::GridView* view() const { return Form6->DBGrid1->view(); }
    // Tests expect nullptr here once no editor is open on the grid.
    QLineEdit* cellEditor() const { return testsupport::cellEditor(view()); }

    // "Пациент" on the registration window; `inside` runs while the list is
    // shown modally and must close it.
    void pick(const std::function<void()>& inside)
    {
        // The row is read before inside runs, so it is the row current as the list was shown, not
        // the one the test moves to.
        withPatientList([this, inside] {
            shownOnRow = view()->currentIndex().row();
            inside();
        });
        // The list must be hidden once withPatientList returns, so every inside has to end by
        // closing it.
        EXPECT_FALSE(Form6->isVisible());
    }
    // Keys go to the grid's view unless a target is given, not to the focus widget.
    void key(Qt::Key key, QWidget* to = nullptr) { QTest::keyClick(to ? to : view(), key); }
    // Opens the cell editor on the current cell and replaces its text.
    void editCell(const QString& text)
    {
        QLineEdit* editor = testsupport::openCellEditor(view());
        ASSERT_NE(editor, nullptr);
        // Selecting all first makes the typed text replace the cell's old value instead of adding
        // to it.
        editor->selectAll();
        typeText(editor, text);
    }
    // Enter in the cell editor; the editor hands its text over through a queued call.
    void commitCell()
    {
        key(Qt::Key_Return, cellEditor());
        // Processing events lets the queued handover run, after which the editor is expected to be
        // gone.
        QApplication::processEvents();
        EXPECT_EQ(cellEditor(), nullptr);
    }
    std::string storedSurname(int row) const
    {
        // Field 0 of a subjects row is the surname; std::get throws std::bad_variant_access if
        // that field does not hold a string.
        return std::get<std::string>(MainForm->tbFamil.rowAt(row).at(0));
    }

    // Starts at -2 because an invalid index reports row -1, so a value left at -2 means the list
    // was never shown.
    int shownOnRow = -2;
};

}  // namespace

TEST_F(PatientListTest, GridOfSurnameNameAndPatronymicWithTheFieldsWidths)
{
    // The table is declared here with lengths 20, 10 and 15, and the grid's column widths and
    // editor limits are expected to follow them.
    data.exec("TestFam.DB", "CREATE TABLE TestFam(F VARCHAR(20), I VARCHAR(10), O VARCHAR(15));"
                            "INSERT INTO TestFam VALUES('Иванов', 'Иван', 'Иванович');");
    data.createQuestionnaire({{2, "Утверждение"}});
    data.createResults();
    startProgram();

    EXPECT_EQ(Form6->windowTitle(), "Сведения о ранее зарегестрированых пациентах");
    EXPECT_EQ(Form6->size(), QSize(433, 452));
    Form6->show();
    EXPECT_EQ(Form6->DBGrid1->geometry(), Form6->rect());
    const QAbstractItemModel* model = view()->model();
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal), "Фамилия");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal), "Имя");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal), "Отчество");
    EXPECT_EQ(model->data(model->index(0, 2)), "Иванович");

    // Each width is the field length times the width of the digit '0', plus 4: with a 7-pixel
    // digit the surname column is 20 × 7 + 4 = 144.
    const int digit = view()->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    EXPECT_EQ(view()->columnWidth(0), 20 * digit + 4);
    EXPECT_EQ(view()->columnWidth(1), 10 * digit + 4);
    EXPECT_EQ(view()->columnWidth(2), 15 * digit + 4);
    EXPECT_EQ(view()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    Form6->hide();
}

TEST_F(PatientListTest, TheCellEditorTakesAsManyCharactersAsTheSubjectsFieldHolds)
{
    data.exec("TestFam.DB", "CREATE TABLE TestFam(F VARCHAR(20), I VARCHAR(10), O VARCHAR(15));"
                            "INSERT INTO TestFam VALUES('Иванов', 'Иван', 'Иванович');");
    data.createQuestionnaire({{2, "Утверждение"}});
    data.createResults();
    startProgram();
    QString surnameTyped, firstNameTyped;
    pick([&] {
        // The editor keeps only the first 20 characters the surname field holds, so the longer
        // typed text is cut to "Римский-Корсаковаааа".
        editCell(QStringLiteral("Римский-Корсаковааааааа"));
        surnameTyped = cellEditor()->text();
        commitCell();
        // Right moves from the surname column to the first-name column, where the 12 typed letters
        // are cut to 10.
        key(Qt::Key_Right);
        editCell(QStringLiteral("Александрина"));
        firstNameTyped = cellEditor()->text();
        commitCell();
        Form6->close();
    });
    EXPECT_EQ(surnameTyped, QStringLiteral("Римский-Корсаковаааа"));
    EXPECT_EQ(firstNameTyped, QStringLiteral("Александри"));
    EXPECT_TRUE(box.errors.isEmpty()) << box.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(storedSurname(0), "Римский-Корсаковаааа");
    // Closing the list hands the current row's fields to the registration window, so Edit2 shows
    // the cut first name.
    EXPECT_EQ(MainForm->Edit2->text(), QStringLiteral("Александри"));
}

TEST_F(PatientListTest, ARefusedNameIsReportedUnderTheColumnsTitle)
{
    startWithSubjects();
    // Goes straight to the grid's source, past the editor's length limit, so the 17-character
    // patronymic reaches the field's own check for 15 characters.
    toolkit::GridSource* source = Form6->DBGrid1->model()->source();
    ASSERT_NE(source, nullptr);
    source->edit();
    QString message;
    try {
        source->setText(source->fieldIndex(QStringLiteral("O")), QStringLiteral("Александровичевич"));
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    // Cancelling the started edit is what leaves the table in Browse, as checked below.
    source->cancel();
    EXPECT_EQ(message, QStringLiteral("«Отчество»: допустим текст не длиннее 15 символов; введено «Александровичевич»"));
    EXPECT_EQ(MainForm->tbFamil.state(), store::Table::State::Browse);
}

TEST_F(PatientListTest, TheRowLeftCurrentIsPickedAndKeptForTheNextOpening)
{
    startWithSubjects();
    pick([this] {
        // Two Downs from row 0 make Сидоров current; Esc closes the list and that row is still
        // picked.
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Escape);
    });
    EXPECT_EQ(shownOnRow, 0);   // the first row after start-up
    EXPECT_EQ(MainForm->Edit1->text(), "Сидоров");
    EXPECT_EQ(MainForm->Edit3->text(), "Павлович");

    // Reopened without moving, the list shows row 2, the row left current last time.
    pick([this] { key(Qt::Key_Escape); });
    EXPECT_EQ(shownOnRow, 2);
    EXPECT_EQ(MainForm->Edit1->text(), "Сидоров");
    EXPECT_TRUE(box.messages.isEmpty());
}

TEST_F(PatientListTest, EscInAnOpenCellEditorAbandonsTheEditAndCloses)
{
    startWithSubjects();
    pick([this] {
        key(Qt::Key_Down);
        editCell(QStringLiteral("Кузнецова"));
        // Esc is sent to the open cell editor itself, not to the grid.
        key(Qt::Key_Escape, cellEditor());
    });
    EXPECT_EQ(storedSurname(1), "Петрова");
    EXPECT_EQ(MainForm->Edit1->text(), "Петрова");
    EXPECT_EQ(MainForm->tbFamil.state(), store::Table::State::Browse);
    EXPECT_TRUE(box.messages.isEmpty());
    EXPECT_TRUE(box.errors.isEmpty());
}

TEST_F(PatientListTest, EscAbandonsARowWithAChangedCellAndANewRow)
{
    startWithSubjects();
    pick([this] {
        editCell(QStringLiteral("Кузнецов"));
        commitCell();   // the cell is taken; the row is still being edited
        EXPECT_EQ(MainForm->tbFamil.state(), store::Table::State::Edit);
        // Esc on the grid abandons the whole row being edited, so the committed cell is not
        // stored.
        key(Qt::Key_Escape);
    });
    EXPECT_EQ(storedSurname(0), "Иванов");
    EXPECT_EQ(MainForm->Edit1->text(), "Иванов");

    pick([this] {
        // Insert starts a new row; Esc in its editor drops that row, so the record count stays at
        // 3.
        key(Qt::Key_Insert);
        editCell(QStringLiteral("Новиков"));
        key(Qt::Key_Escape, cellEditor());
    });
    EXPECT_EQ(MainForm->tbFamil.recordCount(), 3);
    EXPECT_EQ(MainForm->tbFamil.state(), store::Table::State::Browse);
    EXPECT_TRUE(box.errors.isEmpty());
}

// Tab past the last cell of a new row stores it and starts the next new row
// below it, as Down does on the last row.
TEST_F(PatientListTest, TabPastTheLastCellOfANewRowAppendsTheNext)
{
    startWithSubjects();
    pick([this] {
        for (int row = 0; row < 3; ++row)
            key(Qt::Key_Down);   // the third Down leaves the last row for a new one
        ASSERT_EQ(view()->currentIndex().row(), 3);
        for (const char* part : {"Новиков", "Пётр", "Ильич"}) {
            editCell(QString::fromUtf8(part));
            key(Qt::Key_Tab, cellEditor());   // straight from the open editor
            // Lets the queued handover of each cell's text run before the next cell is edited.
            QApplication::processEvents();
        }
        EXPECT_EQ(MainForm->tbFamil.state(), store::Table::State::Insert);
        // After the third Tab the new row is stored and another new row starts at row 4, column 0;
        // the Esc below drops it, leaving 4 records.
        EXPECT_EQ(view()->currentIndex().row(), 4);
        EXPECT_EQ(view()->currentIndex().column(), 0);
        key(Qt::Key_Escape);
    });
    EXPECT_EQ(MainForm->tbFamil.recordCount(), 4);
    EXPECT_EQ(storedSurname(3), "Новиков");
}

TEST_F(PatientListTest, TheCloseBoxKeepsACorrection)
{
    startWithSubjects();
    pick([this] {
        key(Qt::Key_Down);
        editCell(QStringLiteral("Кузнецова"));
        commitCell();
        // The close box stores the committed cell, unlike Esc, and picks the corrected row.
        Form6->close();
    });
    EXPECT_EQ(storedSurname(1), "Кузнецова");
    EXPECT_EQ(MainForm->Edit1->text(), "Кузнецова");
    EXPECT_EQ(MainForm->Edit2->text(), "Анна");
}

// A letter typed on the grid opens the surname's editor with that letter; the
// list closed before the cell was confirmed stores nothing of it.
TEST_F(PatientListTest, AStrayKeyStoresNothingWhicheverWayTheListCloses)
{
    startWithSubjects();
    // Leaves row 1 current, so every opening in the loop below starts there, as its first
    // assertion checks.
    pick([this] {
        key(Qt::Key_Down);
        key(Qt::Key_Escape);
    });
    const std::vector<std::pair<const char*, std::function<void()>>> closings = {
        {"close box", [] { Form6->close(); }},
        {"Esc", [this] { key(Qt::Key_Escape, cellEditor()); }},
    };
    for (const auto& [way, close] : closings) {
        // The init-capture gives the lambda its own copy of the closing function taken from the
        // structured binding.
        pick([this, close = close] {
            ASSERT_EQ(view()->currentIndex().row(), 1);
            // A letter typed on the grid opens the surname editor holding just that letter.
            typeText(view(), QStringLiteral("К"));
            ASSERT_NE(cellEditor(), nullptr);
            ASSERT_EQ(cellEditor()->text(), QStringLiteral("К"));
            close();
        });
        EXPECT_EQ(storedSurname(1), "Петрова") << way;
        EXPECT_EQ(MainForm->Edit1->text(), QStringLiteral("Петрова")) << way;
        EXPECT_EQ(MainForm->Edit2->text(), QStringLiteral("Анна")) << way;
        EXPECT_EQ(MainForm->tbFamil.state(), store::Table::State::Browse) << way;
    }

    // Also on a new row: it is dropped, and the row it came from is picked.
    pick([this] {
        // The new row and its letter are dropped on close, and row 1, where Insert was pressed, is
        // the one picked.
        key(Qt::Key_Insert);
        typeText(view(), QStringLiteral("Н"));
        ASSERT_NE(cellEditor(), nullptr);
        Form6->close();
    });
    EXPECT_EQ(MainForm->tbFamil.recordCount(), 3);
    EXPECT_EQ(storedSurname(1), "Петрова");
    EXPECT_TRUE(box.messages.isEmpty());
    EXPECT_TRUE(box.errors.isEmpty()) << box.errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PatientListTest, EnterOnARowPicksItsSubjectAndKeepsAConfirmedCorrection)
{
    startWithSubjects();
    pick([this] {
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        // Return on the grid picks the row without opening an editor.
        key(Qt::Key_Return);
    });
    EXPECT_EQ(cellEditor(), nullptr);
    EXPECT_EQ(MainForm->Edit1->text(), QStringLiteral("Сидоров"));
    EXPECT_EQ(MainForm->Edit2->text(), QStringLiteral("Олег"));
    EXPECT_EQ(MainForm->Edit3->text(), QStringLiteral("Павлович"));

    // Enter in the cell editor confirms the cell; Enter on the row then picks it.
    pick([this] {
        // Up from the kept row 2 reaches Петрова on row 1.
        key(Qt::Key_Up);
        editCell(QStringLiteral("Кузнецова"));
        commitCell();
        EXPECT_TRUE(Form6->isVisible());
        // Key_Enter, the keypad key, picks the row as Return does.
        key(Qt::Key_Enter);
    });
    EXPECT_EQ(storedSurname(1), "Кузнецова");
    EXPECT_EQ(MainForm->Edit1->text(), QStringLiteral("Кузнецова"));
    EXPECT_TRUE(box.messages.isEmpty());
    EXPECT_TRUE(box.errors.isEmpty());
}

TEST_F(PatientListTest, ACorrectionThatCannotBeStoredKeepsTheWindowOpen)
{
    startWithSubjects();
    // The trigger aborts any update that sets the surname to 'Запрет', so the commit fails when
    // the close box tries to store it.
    data.exec("TestFam.DB", "CREATE TRIGGER refuse BEFORE UPDATE ON TestFam WHEN NEW.F = 'Запрет' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    pick([this] {
        editCell(QStringLiteral("Запрет"));
        commitCell();
        Form6->close();
        // The refused store keeps the list open with one error; Esc then abandons the row, leaving
        // Иванов stored.
        EXPECT_TRUE(Form6->isVisible());
        EXPECT_EQ(box.errors.size(), 1);
        key(Qt::Key_Escape);
    });
    EXPECT_EQ(storedSurname(0), "Иванов");
    EXPECT_EQ(MainForm->Edit1->text(), "Иванов");
}

TEST_F(PatientListTest, WithoutTheSubjectsTableTheListIsEmptyAndEscStillCloses)
{
    // No subjects table is created, yet the grid still shows its three columns with no rows.
    data.createQuestionnaire({{2, "Утверждение"}});
    data.createResults();
    startProgram();
    // Start-up messages are cleared before the list opens.
    box.messages.clear();
    pick([this] {
        EXPECT_EQ(view()->model()->rowCount(), 0);
        EXPECT_EQ(view()->model()->columnCount(), 3);
        key(Qt::Key_Escape);
    });
}
