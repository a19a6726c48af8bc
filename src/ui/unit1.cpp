/*
 * The registration window's behaviour: it builds its fixed-geometry controls, connects to the
 * store at start-up and reports the outcome to the operator in one message, and hands over to the
 * other windows. "Старт" checks the three name fields, builds a Registration from them and the
 * date, starts the examination and then shows Form2. "Результаты" shows Form3, and the patient
 * pick copies the current record of tbFamil after Form6 closes. Every handler reached from a
 * signal runs inside toolkit::guarded. session() gives the other windows references to this
 * window's members, plus lambdas that read the window's state at the moment they are called.
 */
#include "ui/unit1.h"

#include "store/demonstration_items.h"
#include "store/directory/data_directory.h"
#include "store/result_table.h"
#include "toolkit/date_edit.h"
#include "toolkit/flat_button.h"
#include "toolkit/focus_mark.h"
#include "toolkit/group_box.h"
#include "toolkit/operator_box.h"
#include "toolkit/program_log.h"
#include "toolkit/window_util.h"
#include "ui/app_shell.h"
#include "ui/look.h"
#include "ui/pictures.h"
#include "ui/fault_texts.h"
#include "ui/unit2.h"
#include "ui/unit3.h"
#include "ui/unit6.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include <iterator>

// Starts null; the question window reaches this window through it to close it or show it again.
TMainForm* MainForm = nullptr;

namespace {

// Shown alone for the MissingEngine outcome; '\r' breaks the line before the web page address.
const QString kMissingEngine = QStringLiteral("У Вас не установлен BDE. Работе программы не возможна.") + QChar('\r')
    + QStringLiteral("Данную программу можно скачать по адресу ") + ui::kAuthorWebPage;
// Always followed by something: the fixed sentence below when the server is unreachable, otherwise
// the engine's own message (see FormCreate).
const QString kConnectionFailed = QStringLiteral("Ошибка при соеденение с БД ");
// After the engine's connection message: the server named only in the log.
const QString kServerUnreachable = QStringLiteral(
    "(нет связи с сервером базы данных). Обследования можно проводить: результаты сохранятся на этом компьютере "
    "и будут записаны, когда связь восстановится.");
// In milliseconds, handed to setBusyTimeout on the results table in the constructor.
constexpr int kResultsBusyMs = 500;
const QString kIncompleteName = QStringLiteral("Не все данные о тестируемом");
// Shown at most once while this window lives, guarded by demonstrationTold_.
const QString kDemonstrationItems =
    QStringLiteral("Вопросы опросника пока демонстрационные, поэтому оценки этого обследования ничего не скажут "
                   "об обследуемом: лицензионные тексты вопросов загружает администратор.");
// Shown when reading the picked patient's fields throws; the name fields are then not made
// read-only.
const QString kPickFailed = QStringLiteral("Ошибка присвоения");

// Said once at start-up when the table files lie on a network file system.
QString networkDirectoryText(std::string directory, const std::string& fileSystem)
{
    // Drops one trailing slash but keeps a lone root: "/mnt/data/" becomes "/mnt/data", while "/"
    // stays "/". The parameter is a copy, so the caller's string is untouched.
    if (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    return QStringLiteral("Каталог данных «%1» находится на сетевом диске (%2). Если с ним работают несколько "
                          "рабочих мест одновременно, результаты могут быть повреждены. Таблицы открыты без "
                          "журнала упреждающей записи. Чтобы работать с нескольких рабочих мест, храните таблицы "
                          "на сервере PostgreSQL: положите в каталог данных файл pg_service.conf со службой fpi "
                          "(см. «Руководство администратора», раздел «Несколько рабочих мест»).")
        .arg(QString::fromStdString(directory), QString::fromStdString(fileSystem));
}

// Fragments joined with newlines in buildInstruction; the memo wraps them at its own width. They
// are read with fromUtf8, so the source must stay UTF-8.
const char* const kInstruction[] = {
    "ИНСТРУКЦИЯ: перед Вами ряд ",
    "утверждений, каждое из  которых ",
    "подразумевает  относящийся к ",
    "Вам вопрос о  том, соответствует ",
    "или не  соответствует данное  ",
    "утверждение каким-то  ",
    "особенностям Вашего  поведения, ",
    "отношению к  людям, взглядам на ",
    "жизнь и  т.п. Если Вы считаете, ",
    "что  такое соответствие имеет  ",
    "место, то дайте ответ «да»  ",
    "наведя мыщью на ответ \"Да\"  и ",
    "нажав левую кнопку, в противном ",
    "случае - ответ «нет» ",
    "аналогичным  образом. Ответы ",
    "нужно давать на все вопросы.  ",
    "Помните, что нет  правильных или ",
    " неправильных ответов.  ",
    "Отвечайте предельно  честно и ",
    "не задумываясь.     ",
};

// Blank after trimming spaces and control characters at both ends.
bool blank(const QString& text)
{
    // Any character above U+0020 counts as content, so "" and " \t" are blank while a non-breaking
    // space (U+00A0) is not.
    for (const QChar c : text)
        if (c > QLatin1Char(' '))
            return false;
    return true;
}

// adjustSize runs first so the label takes the natural size of its text; only its position is
// given.
QLabel* label(const QString& text, const QFont& font, QWidget* parent, int x, int y)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->adjustSize();
    l->move(x, y);
    return l;
}

// The three name fields share x and size and differ only in y, in coordinates of the group box.
QLineEdit* nameEdit(const char* name, QWidget* parent, int y)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(128, y, 121, 21);
    return edit;
}

}  // namespace

// Members are built in the order the header declares them, so examination is built after the
// tables, outbox and answers it is given. Reordering those declarations would hand it unbuilt
// objects.
TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent)
    , outbox(ui::dataDirectoryPath())
    , answers(ui::dataDirectoryPath())
{
    examination.keepAnswersIn(answers);
    setObjectName(QStringLiteral("MainForm"));
    // A result that meets another program's lock waits on this computer
    // instead of keeping the operator waiting.
    tbResult.setBusyTimeout(kResultsBusyMs);
    examination.setLog([](const std::string& detail) { toolkit::logDetail(QString::fromStdString(detail)); });
    // The constructor runs before any member function, so the fields are declared before
    // FormCreate opens the table.
    tbResult.declareFields(store::resultFields());
    buildLayout();
}

TMainForm::~TMainForm() = default;

// Controls are created in their tab order: the name fields and the date, then
// the memo; the buttons are put after the date (setTabOrders).
void TMainForm::buildLayout()
{
    setWindowTitle(QStringLiteral("Психологический опросник FPI (версия 1.1.2)"));
    // Fixed-size window with a title and a close button only: no minimise or maximise hint is
    // given.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(750, 288);
    setFont(ui::sansFont(11));

    Label1 = new QLabel(QStringLiteral("Тест FPI"), this);
    Label1->setFont(ui::monoFont(64, QFont::Bold));
    Label1->setGeometry(112, 8, 304, 73);

    buildGroupBox();
    buildInstruction();
    buildButtons();
    buildLinks();
    setTabOrders();

    // A move over the bare window turns both captions black again; a move over a button turns its
    // caption red (SpeedButton1MouseMove).
    toolkit::onBareMouseMove(this, [this] { FormMouseMove(); });
}

void TMainForm::buildGroupBox()
{
    GroupBox1 = new toolkit::ClassicGroupBox(QStringLiteral(" Данные о тестируемом "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(12, 92, 477, 133);
    const QFont bold = ui::sansFont(16, QFont::Bold);
    Label2 = label(QStringLiteral("Фамилия"), bold, GroupBox1, 24, 28);
    Label3 = label(QStringLiteral("Имя"), bold, GroupBox1, 24, 60);
    Label4 = label(QStringLiteral("Отчество"), bold, GroupBox1, 24, 92);
    Label6 = label(QStringLiteral("Дата тестирования"), bold, GroupBox1, 300, 20);

    Edit1 = nameEdit("Edit1", GroupBox1, 32);
    Edit2 = nameEdit("Edit2", GroupBox1, 64);
    Edit3 = nameEdit("Edit3", GroupBox1, 96);
    // Each field is named by its label, for a screen reader too.
    for (const auto& [label, field] : {std::pair{Label2, Edit1}, std::pair{Label3, Edit2}, std::pair{Label4, Edit3}}) {
        label->setBuddy(field);
        field->setAccessibleName(label->text());
    }

    deDateReg = new toolkit::DateEdit(GroupBox1);
    deDateReg->setObjectName(QStringLiteral("deDateReg"));
    deDateReg->setGeometry(300, 44, 121, 21);
    // Left empty here; only the Connected outcome in FormCreate puts today's date in it.
    deDateReg->clear();
    Label6->setBuddy(deDateReg);
    deDateReg->setSpokenName(Label6->text());

    SpeedButton3 = new QPushButton(QIcon(ui::pictures::documentSheet()), QStringLiteral("Пациент"), GroupBox1);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setGeometry(324, 92, 97, 29);
    SpeedButton3->setToolTip(QStringLiteral("Выбор пациента оформленного ранее"));
    // Reached by Tab, never by a click: a click leaves the focus in the name
    // field it was in, as before. Enter, Return and Space press it.
    SpeedButton3->setFocusPolicy(Qt::TabFocus);
    toolkit::pressWithEnter(SpeedButton3);
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { toolkit::guarded([this] { SpeedButton3Click(); }); });
}

void TMainForm::buildInstruction()
{
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(504, 0, 246, 288);
    Memo1->setFont(ui::sansFont(13));
    Memo1->setReadOnly(true);
    Memo1->setAccessibleName(QStringLiteral("Инструкция"));
    toolkit::markKeyboardFocus(Memo1);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QStringList lines;
    for (const char* line : kInstruction)
        lines << QString::fromUtf8(line);
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

void TMainForm::buildButtons()
{
    const QFont bold = ui::sansFont(16, QFont::Bold);
    // Both flat buttons share row 232 and size; the mouse-move handler gets the button itself, so
    // one handler serves both.
    auto flat = [this, &bold](const char* name, const QString& caption, int x) {
        auto* button = new toolkit::FlatButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(x, 232, 141, 45);
        button->setFont(bold);
        button->setCursor(Qt::PointingHandCursor);
        // Tab reaches it, a click does not take the focus from the name fields.
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &toolkit::FlatButton::mouseMoved, this, [this, button] { SpeedButton1MouseMove(button); });
        return button;
    };
    SpeedButton4 = flat("SpeedButton4", QStringLiteral("Результаты"), 196);
    SpeedButton1 = flat("SpeedButton1", QStringLiteral("Старт"), 348);
    connect(SpeedButton4, &QAbstractButton::clicked, this, [this] { toolkit::guarded([this] { SpeedButton4Click(); }); });
    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] { toolkit::guarded([this] { SpeedButton1Click(); }); });
}

void TMainForm::buildLinks()
{
    const QFont bold = ui::sansFont(11, QFont::Bold);
    auto link = [this, &bold](const char* name, const QString& text, int y) {
        QLabel* l = label(text, bold, this, 8, y);
        l->setObjectName(QLatin1String(name));
        // Underlined while it has the focus; otherwise as it always looked.
        l->setStyleSheet(QStringLiteral("QLabel { color: blue; } QLabel:focus { text-decoration: underline; }"));
        return l;
    };
    Label5 = link("Label5", QStringLiteral("e-mail: ") + ui::kAuthorEmail, 252);
    Label7 = link("Label7", ui::kAuthorWebPage, 272);
    toolkit::makeLink(Label5, [this] { toolkit::guarded([this] { Label5Click(); }); });
    toolkit::makeLink(Label7, [this] { toolkit::guarded([this] { Label7Click(); }); });
}

// The operator's path by keyboard: the subject's name and the test date, then
// "Старт" straight away; "Результаты" and the pick from the patient list
// after it; the instruction and the two links last.
void TMainForm::setTabOrders()
{
    QWidget* const order[] = {Edit1, Edit2, Edit3, deDateReg, SpeedButton1, SpeedButton4, SpeedButton3, Memo1,
                              Label5, Label7};
    // Chains each widget after the one before it: ten widgets give nine setTabOrder calls.
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TMainForm::FormCreate()
{
    const store::StartupOutcome outcome =
        store::connectAtStartup(DBase, tbFamil, tbVopros, tbResult, ui::dataDirectoryPath());
    switch (outcome.kind) {
    // Only the message is shown; startupFailed_ stays false and the date stays empty.
    case store::StartupOutcome::MissingEngine:
        toolkit::operatorBox().message(kMissingEngine);
        break;
    case store::StartupOutcome::ConnectionFailed:
        // Read by the other windows through the startupFailed lambda in session().
        startupFailed_ = true;
        toolkit::logDetail(QString::fromStdString(outcome.engineMessage));
        // For an unreachable server the operator gets the fixed sentence, while the engine's text
        // still goes to the log just above.
        toolkit::operatorBox().message(kConnectionFailed + (outcome.cause == store::StoreError::Cause::Unreachable
                                                                ? kServerUnreachable
                                                                : QString::fromStdString(outcome.engineMessage)));
        break;
    case store::StartupOutcome::Connected:
        deDateReg->setDate(QDate::currentDate());
        // A non-empty file system name means the directory lies on a network disk.
        if (!outcome.networkFileSystem.empty())
            toolkit::operatorBox().message(networkDirectoryText(ui::dataDirectoryPath(), outcome.networkFileSystem));
        break;
    }
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system (a restore, say) and leave the typed
    // name alone; only a show() from the program clears the fields.
    if (!event->spontaneous())
        toolkit::guarded([this] { FormShow(); });
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Accepted first, then the program is ended as a whole, whichever window is open.
    event->accept();
    ui::endProgram();
}

void TMainForm::FormShow()
{
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    // The next subject's name is typed from its first field, wherever the
    // keyboard left the focus (on "Старт", say).
    Edit1->setFocus();
}

void TMainForm::SpeedButton1Click()
{
    // All three name fields are required; the date is not checked here.
    if (blank(Edit1->text()) || blank(Edit2->text()) || blank(Edit3->text())) {
        toolkit::operatorBox().message(kIncompleteName);
        return;
    }
    try {
        // registration() reads the fields and the date as they are now. Only a StoreError is
        // caught here; any other exception goes up to toolkit::guarded.
        const ui::Registration registered = registration();
        examination.start(registered.subject, registered.date);
    } catch (const store::StoreError& e) {
        toolkit::logDetail(QString::fromUtf8(e.what()));
        toolkit::operatorBox().message(ui::cannotStartText(e));
        return;
    }
    // Once a run, while the table holds the placeholders: a result on them means nothing.
    if (!demonstrationTold_ && store::isDemonstrationItem(examination.currentItem().text)) {
        demonstrationTold_ = true;
        toolkit::operatorBox().message(kDemonstrationItems);
    }
    // Form2 is shown by the program, so its showEvent runs FormShow and puts the current item on
    // screen.
    hide();
    Form2->show();
}

void TMainForm::SpeedButton3Click()
{
    Form6->exec();
    try {
        Edit1->setText(QString::fromStdString(tbFamil.fieldText("F")));
        Edit2->setText(QString::fromStdString(tbFamil.fieldText("I")));
        Edit3->setText(QString::fromStdString(tbFamil.fieldText("O")));
    } catch (const std::exception&) {
        toolkit::operatorBox().message(kPickFailed);
        return;
    }
    // A picked patient's name cannot be edited in the fields afterwards.
    for (QLineEdit* edit : {Edit1, Edit2, Edit3})
        edit->setReadOnly(true);
}

void TMainForm::SpeedButton4Click()
{
    hide();
    Form3->show();
}

void TMainForm::Label5Click()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + ui::kAuthorEmail));
}

void TMainForm::Label7Click()
{
    QDesktopServices::openUrl(QUrl(ui::kAuthorWebPage));
}

void TMainForm::SpeedButton1MouseMove(toolkit::FlatButton* button)
{
    button->setCaptionColor(Qt::red);
}

void TMainForm::FormMouseMove()
{
    SpeedButton1->setCaptionColor(Qt::black);
    SpeedButton4->setCaptionColor(Qt::black);
}

void TMainForm::OfferInterrupted()
{
    // Declined: abandoned, and the next one is offered. Continued: fills the window and returns,
    // so no later one is offered. QuestionnaireChanged: abandoned and reported, then the loop goes
    // on. NoItems: reported, and the loop stops with the record kept. AlreadyStored: reported
    // only, not abandoned.
    for (const store::ExamRecord& exam : examination.interrupted()) {
        if (!toolkit::operatorBox().ask(ui::resumeQuestion(exam))) {
            examination.abandon(exam);
            continue;
        }
        switch (examination.resume(exam)) {
        case exam::Examination::Resume::Continued:
            Edit1->setText(QString::fromStdString(exam.surname));
            Edit2->setText(QString::fromStdString(exam.firstName));
            Edit3->setText(QString::fromStdString(exam.patronymic));
            // The record's date is put back so the continued run is registered under its own day.
            deDateReg->setDate(QDate(exam.date.year, exam.date.month, exam.date.day));
            hide();
            // Either shows Form2 at the next unanswered item or goes straight to the scores when
            // all were answered.
            Form2->continueExamination();
            return;
        case exam::Examination::Resume::QuestionnaireChanged:
            examination.abandon(exam);
            toolkit::operatorBox().message(ui::resumeRefusedText(exam));
            break;
        case exam::Examination::Resume::NoItems:
            // Kept open: it is offered again when the questions can be read.
            toolkit::operatorBox().message(ui::resumeImpossibleText(exam));
            return;
        case exam::Examination::Resume::AlreadyStored:
            toolkit::operatorBox().message(ui::resumeStoredText(exam));
            break;
        }
    }
}

ui::Session TMainForm::session()
{
    // Brace order must match the field order of Session: base, subjects, items, results,
    // examination, registration, startupFailed.
    return {DBase,
            tbFamil,
            tbVopros,
            tbResult,
            examination,
            [this] { return registration(); },
            [this] { return startupFailed_; }};
}

ui::Registration TMainForm::registration() const
{
    const QDate date = deDateReg->date();
    // The name is taken as typed, untrimmed; the blank check in SpeedButton1Click only rejects
    // empty fields.
    return {{Edit1->text().toStdString(), Edit2->text().toStdString(), Edit3->text().toStdString()},
            store::Date{date.year(), date.month(), date.day()}};
}
