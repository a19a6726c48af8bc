#include "ui/unit2.h"

#include "engine/scales.h"
#include "engine/test_scores.h"
#include "toolkit/early_click.h"
#include "toolkit/flat_button.h"
#include "toolkit/operator_box.h"
#include "ui/app_shell.h"
#include "ui/unit1.h"
#include "ui/unit3.h"

#include <QCloseEvent>
#include <QPlainTextEdit>

TForm2* Form2 = nullptr;

namespace {

const QString kItemsChanged = QStringLiteral(
    "Вопросы опросника изменены другой программой во время обследования. Обследование прервано, результат не сохранён.");

// The memo's background: the colour of an active window's border.
const QColor kActiveBorder(180, 180, 180);

}  // namespace

TForm2::TForm2(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("FPI"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(636, 220);
    setFont(ui::sansFont(11));

    DBMemo1 = new QPlainTextEdit(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setGeometry(12, 8, 605, 153);
    DBMemo1->setReadOnly(true);
    DBMemo1->setFrameShape(QFrame::NoFrame);
    DBMemo1->setFont(ui::sansFont(19));
    DBMemo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    DBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DBMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette memoPalette = DBMemo1->palette();
    memoPalette.setColor(QPalette::Base, kActiveBorder);
    memoPalette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    DBMemo1->setPalette(memoPalette);
    setFocusProxy(DBMemo1);

    // The subject answers with the mouse only: no focus, no shortcut keys.
    auto answer = [this](const char* name, const QString& caption, int x) {
        auto* button = new toolkit::FlatButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(x, 176, 125, 33);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    SpeedButton1 = answer("SpeedButton1", QStringLiteral("Да"), 292);
    SpeedButton2 = answer("SpeedButton2", QStringLiteral("Нет"), 452);
    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] { toolkit::guarded([this] { SpeedButton1Click(); }); });
    connect(SpeedButton2, &QAbstractButton::clicked, this, [this] { toolkit::guarded([this] { SpeedButton2Click(); }); });
    answerGuard_ = new toolkit::EarlyClickGuard(this);
    answerGuard_->watch(SpeedButton1);
    answerGuard_->watch(SpeedButton2);

}

TForm2::~TForm2() = default;

// The item on screen is the examination's: read whole at its start, so the
// table is not asked again while the subject answers.
void TForm2::showCurrentItem()
{
    answerGuard_->contentShown();
    const exam::Examination& run = MainForm->examination;
    DBMemo1->setPlainText(run.itemCount() ? QString::fromStdString(run.currentItem().text) : QString());
}

void TForm2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    answerGuard_->contentShown();
    if (!event->spontaneous())
        toolkit::guarded([this] { FormShow(); });
}

void TForm2::closeEvent(QCloseEvent* event)
{
    event->accept();
    toolkit::guarded([this] { FormClose(); });
}

// The examination was started by "Старт" on cleared scores.
void TForm2::FormShow()
{
    showCurrentItem();
}

void TForm2::FormClose()
{
    MainForm->close();
}

void TForm2::SpeedButton1Click()
{
    ScoreAnswer(true);
}

void TForm2::SpeedButton2Click()
{
    ScoreAnswer(false);
}

void TForm2::ScoreAnswer(bool yes)
{
    switch (MainForm->examination.answer(yes)) {
    case exam::Answered::NextItem:
        showCurrentItem();
        break;
    case exam::Answered::Completed:
        ShowScores();
        break;
    case exam::Answered::ItemsReplaced:
        AbandonChangedQuestionnaire();
        break;
    }
}

void TForm2::ShowScores()
{
    for (int scale = 1; scale <= engine::kScaleCount; ++scale)
        Form3->showScore(scale, engine::TestScores.stanine(scale));
    hide();
    toolkit::operatorBox().message(QStringLiteral("Позовите обследуемого"));
    Form3->showCompletedExamination();
}

// Nothing of the examination is kept; the next one reads the new items.
void TForm2::AbandonChangedQuestionnaire()
{
    hide();
    toolkit::operatorBox().message(kItemsChanged);
    MainForm->show();
}
