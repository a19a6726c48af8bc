#include "ui/unit4.h"

#include "binding/table_source.h"
#include "engine/scales.h"
#include "report/answer_notes.h"
#include "store/result_table.h"
#include "toolkit/grid_view.h"
#include "toolkit/grid_widget.h"
#include "toolkit/operator_box.h"
#include "ui/journal_menu.h"
#include "ui/look.h"
#include "ui/unit1.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

TfmResult* fmResult = nullptr;

namespace {

// Client size of a 600 × 400 window with a sizeable frame (4 pixels a side) and a caption.
constexpr int kClientWidth = 592;
constexpr int kClientHeight = 373;
constexpr int kPanelHeight = 29;

QString displayLabel(const char* field)
{
    for (const store::FieldDef& def : store::resultFields()) {
        if (def.name == field)
            return QString::fromStdString(def.displayLabel);
    }
    return QString::fromLatin1(field);
}

toolkit::GridColumn nameColumn(const char* field)
{
    toolkit::GridColumn column;
    column.field = QString::fromLatin1(field);
    column.title = displayLabel(field);
    column.widthDigits = 15;
    return column;
}

QVector<toolkit::GridColumn> journalColumns()
{
    toolkit::GridColumn surname = nameColumn("F");
    surname.footer = toolkit::GridColumn::Footer::Text;
    surname.footerText = QStringLiteral("ВСЕГО:");
    surname.footerAlignment = Qt::AlignRight;
    toolkit::GridColumn firstName = nameColumn("I");
    firstName.footer = toolkit::GridColumn::Footer::Count;
    toolkit::GridColumn date = nameColumn("Dat");
    date.widthDigits = 10;

    QVector<toolkit::GridColumn> columns{surname, firstName, nameColumn("O"), date};
    for (const engine::Scale& scale : engine::kScales) {
        toolkit::GridColumn column;
        column.field = QString::fromLatin1(scale.field);
        column.title = QString::fromUtf8(scale.journalTitle);
        column.spokenTitle = QString::fromUtf8(scale.displayLabel);
        column.widthDigits = 10;
        column.alignment = Qt::AlignRight;
        columns << column;
    }
    // For the operator: the signs of a careless protocol, where the answers were kept.
    toolkit::GridColumn flags;
    flags.field = QStringLiteral("Flags");
    flags.title = QStringLiteral("Признаки");
    flags.spokenTitle = QStringLiteral("Признаки недостоверности");
    flags.widthDigits = 40;
    columns << flags;
    return columns;
}

}  // namespace

TfmResult::TfmResult(QWidget* parent)
    : GridDialog(parent)
{
    setWindowTitle(QStringLiteral("Результаты тестирования"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    setFont(ui::sansFont(11));
    resize(kClientWidth, kClientHeight);

    grResult = new toolkit::DataGrid(this);
    grResult->setObjectName(QStringLiteral("grResult"));
    grResult->setColumns(journalColumns());
    QFont titleFont = ui::sansFont(11);
    titleFont.setUnderline(true);
    grResult->setTitleFont(titleFont, Qt::blue);
    ui::installJournalMenu(grResult, [this] { return source() ? &source()->table() : nullptr; });

    Panel1 = new QLabel(QStringLiteral("Для выполнения поиска перместитесь на нужный столбец и набирите первые буквы"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFont(ui::sansFont(11, QFont::Bold));
    Panel1->setFixedHeight(kPanelHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(grResult);
    layout->addWidget(Panel1);
}

void TfmResult::setTable(store::Table* table)
{
    bind(grResult, table, [this, table](binding::TableSource& source) {
        source.setComputedField(QStringLiteral("Flags"), [this, table](const std::vector<store::Value>& row) {
            const int nn = table->fieldIndex("NN");
            const auto* number = std::get_if<std::int64_t>(&row.at(static_cast<size_t>(nn)));
            return number ? flagsOf(*number) : QString();
        });
    });
}

// Asked for the rows the grid reads, through the connection the answers keep open.
QString TfmResult::flagsOf(std::int64_t nn) const
{
    const store::AnswerStore* answers = run_ ? run_->answerStore() : nullptr;
    const std::vector<std::string> note = answers ? report::reportNote(*answers, nn) : std::vector<std::string>();
    QString text;
    for (size_t i = 1; i < note.size(); ++i)   // the note's title is the column's
        text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + QString::fromStdString(note[i]);
    return text;
}

void TfmResult::showEvent(QShowEvent* event)
{
    GridDialog::showEvent(event);
    toolkit::guarded([this] { tellWaitingResults(); });
}

// A result kept on this computer is not in the table yet: the operator learns
// why it is missing, once for each count.
void TfmResult::tellWaitingResults()
{
    const std::int64_t waiting = run_ ? run_->waitingCount() : 0;
    if (waiting > 0 && waiting != waitingTold_)
        toolkit::operatorBox().message(
            QStringLiteral("Результатов, которые ждут записи на этом компьютере и пока не видны в журнале: %1.")
                .arg(waiting));
    waitingTold_ = waiting;
}

void TfmResult::keyPressEvent(QKeyEvent* event)
{
    // Esc leaves the journal open; only the close box closes it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        return;
    QDialog::keyPressEvent(event);
}

void TfmResult::done(int result)
{
    // A correction still open is stored (or an empty new row dropped) before
    // the window hides, so the row left current is the one printed next.
    finishRow();
    QDialog::done(result);
}
