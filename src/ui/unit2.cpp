#include "ui/unit2.h"

#include "toolkit/early_click.h"
#include "toolkit/flat_button.h"
#include "toolkit/operator_box.h"
#include "ui/look.h"
#include "ui/unit1.h"
#include "ui/unit3.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

TForm2* Form2 = nullptr;

namespace {

const QString kItemsChanged = QStringLiteral(
    "Вопросы опросника изменены другой программой во время обследования. Обследование прервано, результат не сохранён.");

// The memo's background: the colour of an active window's border.
const QColor kActiveBorder(180, 180, 180);

enum class AnswerKey { None, Yes, No };

// Qt names a Cyrillic letter's key by its capital letter's code point.
constexpr int kKeyCyrillicDe = 0x0414;   // Д
constexpr int kKeyCyrillicEn = 0x041D;   // Н

// The key of a Russian keyboard that carries Д or Н (L and Y in the Latin
// layout), where the platform tells the physical key: X11 and Wayland give the
// xkb key code (the evdev code plus 8), Windows the set 1 scan code. Any
// layout then answers from those two keys, whatever letter it puts there.
AnswerKey physicalAnswerKey(const QKeyEvent* event)
{
    const quint32 code = event->nativeScanCode();
    if (code == 0)
        return AnswerKey::None;
    static const QString platform = QGuiApplication::platformName();
    quint32 yes = 0, no = 0;
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))
        yes = 46, no = 29;
    else if (platform == QLatin1String("windows"))
        yes = 0x26, no = 0x15;
    return code == yes ? AnswerKey::Yes : code == no ? AnswerKey::No : AnswerKey::None;
}

// «Д» and 1 answer "Да", «Н» and 2 "Нет", in the Russian and the Latin layout
// alike, the digits on the main row or the keypad. The typed letter decides
// first, then the key code, then the physical key.
AnswerKey answerKey(const QKeyEvent* event)
{
    // Shift only makes a capital; with any other modifier the key is a command.
    if (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
        return AnswerKey::None;
    const QString text = event->text().toLower();
    if (text == QStringLiteral("д") || text == QLatin1String("l") || text == QLatin1String("1"))
        return AnswerKey::Yes;
    if (text == QStringLiteral("н") || text == QLatin1String("y") || text == QLatin1String("2"))
        return AnswerKey::No;
    switch (event->key()) {
    case kKeyCyrillicDe:
    case Qt::Key_L:
    case Qt::Key_1:
        return AnswerKey::Yes;
    case kKeyCyrillicEn:
    case Qt::Key_Y:
    case Qt::Key_2:
        return AnswerKey::No;
    default:
        return physicalAnswerKey(event);
    }
}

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
    // The answer keys reach the window through the memo, which has the focus.
    DBMemo1->installEventFilter(this);

    // The buttons take no focus: Enter or Space never answers, only the answer
    // keys the window takes (FormKeyDown) and the mouse.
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
    DBMemo1->setPlainText(run_->itemCount() ? QString::fromStdString(run_->currentItem().text) : QString());
    // A screen reader hears which item of how many it reads, at every new item.
    DBMemo1->setAccessibleName(
        QStringLiteral("Вопрос %1 из %2").arg(run_->position() + 1).arg(run_->itemCount()));
    QAccessibleEvent changed(DBMemo1, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    run_->itemShown();
}

void TForm2::continueExamination()
{
    if (!run_->resultAwaitsStoring()) {
        show();
        return;
    }
    // The operator is at the workstation already: nobody needs calling.
    Form3->showScores(run_->scores());
    Form3->showCompletedExamination();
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

void TForm2::keyPressEvent(QKeyEvent* event)
{
    if (!FormKeyDown(event))
        QWidget::keyPressEvent(event);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBMemo1 && event->type() == QEvent::KeyPress)
        return FormKeyDown(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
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

// A key answers exactly as a click on its button: the same handler, under the
// same guard against answering an item not yet seen.
bool TForm2::FormKeyDown(const QKeyEvent* event)
{
    const AnswerKey key = answerKey(event);
    if (key == AnswerKey::None)
        return false;
    if (answerGuard_->keyCounts(event))
        (key == AnswerKey::Yes ? SpeedButton1 : SpeedButton2)->click();
    return true;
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
    switch (run_->answer(yes)) {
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
    Form3->showScores(run_->scores());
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
