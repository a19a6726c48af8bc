// The registration window: "Старт" and its check of the name, the pick from the
// patient list, the read-only name fields, hover colouring and the links.
#include "shell_fixture.h"

#include "toolkit/date_edit.h"
#include "toolkit/flat_button.h"
#include "ui/app_shell.h"
#include "ui/look.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit6.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUrl>

using namespace uitest;

namespace {

// Keeps every URL handed to it, in the order the desktop services deliver them, so a test can
// check which links opened and how often.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Filled by open(); the link test reads it by index, where index 0 is the first URL opened.
    QList<QUrl> opened;
public slots:
    // A slot, because setUrlHandler finds the method by its name "open" at run time.
    void open(const QUrl& url) { opened << url; }
};

class RegistrationTest : public ShellTest {
protected:
    // "Пациент", with the patient list closed as soon as it is up.
    void pickPatient()
    {
        // withPatientList runs the lambda while the patient list is up. The pick test shows that
        // closing the list this way still fills the name from the first subject created.
        withPatientList([] { Form6->reject(); });
    }
    bool nameReadOnly()
    {
        // True only if all three name fields are read-only. One editable field makes it false.
        return MainForm->Edit1->isReadOnly() && MainForm->Edit2->isReadOnly() && MainForm->Edit3->isReadOnly();
    }
};

}  // namespace

// Trimming decides whether a part counts. "   " trims to empty, so the check fails. "\tИван "
// trims to "Иван", so the check passes.
TEST_F(RegistrationTest, StartNeedsAllThreeNamePartsAfterTrimming)
{
    data.createAll({{2, "Утверждение"}});
    startProgram();
    typeName(QStringLiteral("Иванов"), QStringLiteral("   "), QStringLiteral("Иванович"));
    // With an empty first name the check stops the start. The registration window stays and the
    // question window stays hidden.
    click("MainForm", "SpeedButton1");
    EXPECT_EQ(box.messages, QStringList{QStringLiteral("Не все данные о тестируемом")});
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_FALSE(Form2->isVisible());

    MainForm->Edit2->setText(QStringLiteral("\tИван "));
    click("MainForm", "SpeedButton1");
    // Still one message: the second click passes the check and shows nothing new.
    EXPECT_EQ(box.messages.size(), 1);
    EXPECT_FALSE(MainForm->isVisible());
    EXPECT_TRUE(Form2->isVisible());
}

// The date is filled at start-up. The name fields are cleared on each show, not only the first.
TEST_F(RegistrationTest, StartUpSetsTodayAndEveryShowingClearsTheName)
{
    data.createAll({{2, "Утверждение"}});
    startProgram();
    EXPECT_TRUE(box.messages.isEmpty());
    EXPECT_TRUE(box.errors.isEmpty());
    EXPECT_FALSE(MainForm->deDateReg->text().trimmed().isEmpty());
    EXPECT_EQ(MainForm->deDateReg->date(), QDate::currentDate());

    typeName(QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"));
    // Hiding and showing again is enough to clear the fields; no examination is needed.
    MainForm->hide();
    MainForm->show();
    EXPECT_TRUE(MainForm->Edit1->text().isEmpty());
    EXPECT_TRUE(MainForm->Edit2->text().isEmpty());
    EXPECT_TRUE(MainForm->Edit3->text().isEmpty());
}

TEST_F(RegistrationTest, PickFillsTheNameAndMakesItReadOnlyForGood)
{
    data.createSubjects({{"Петров", "Пётр", "Петрович"}, {"Сидоров", "Сидор", "Сидорович"}});
    data.createQuestionnaire({{2, "Утверждение"}});
    data.createResults();
    startProgram();
    pickPatient();
    EXPECT_TRUE(box.messages.isEmpty());
    EXPECT_EQ(MainForm->Edit1->text(), QStringLiteral("Петров"));
    EXPECT_EQ(MainForm->Edit2->text(), QStringLiteral("Пётр"));
    EXPECT_EQ(MainForm->Edit3->text(), QStringLiteral("Петрович"));
    // After a pick, all three fields are read-only.
    EXPECT_TRUE(nameReadOnly());

    MainForm->Edit1->setFocus();
    // Typing into a read-only field changes nothing, so the surname stays "Петров" rather than
    // "Петровов".
    typeText(MainForm->Edit1, QStringLiteral("ов"));
    EXPECT_EQ(MainForm->Edit1->text(), QStringLiteral("Петров"));

    // Showing the window again empties the fields but leaves them read-only.
    MainForm->hide();
    // The pick's read-only state outlives the cleared text, so later subjects cannot be typed in.
    MainForm->show();
    EXPECT_TRUE(MainForm->Edit1->text().isEmpty());
    EXPECT_TRUE(nameReadOnly());
}

// The subject has no patronymic. Filling stops after the first name: surname and first name are
// set, the patronymic keeps its old text, and no field is made read-only.
TEST_F(RegistrationTest, PickOfASubjectWithoutPatronymicFailsHalfWay)
{
    data.createSubjects({{"Сидоров", "Сидор", nullptr}});
    data.createQuestionnaire({{2, "Утверждение"}});
    data.createResults();
    startProgram();
    // Text placed before the pick shows that the failed step leaves Edit3 untouched.
    MainForm->Edit3->setText(QStringLiteral("прежнее"));
    // Without a patronymic, the pick reports "Ошибка присвоения".
    pickPatient();
    EXPECT_EQ(box.messages, QStringList{QStringLiteral("Ошибка присвоения")});
    EXPECT_EQ(MainForm->Edit1->text(), QStringLiteral("Сидоров"));
    EXPECT_EQ(MainForm->Edit2->text(), QStringLiteral("Сидор"));
    EXPECT_EQ(MainForm->Edit3->text(), QStringLiteral("прежнее"));
    EXPECT_FALSE(MainForm->Edit1->isReadOnly());
}

// Each caption stays red after the pointer leaves its button. Only the window's background turns
// them all black again.
TEST_F(RegistrationTest, StartAndResultsTurnRedUnderThePointerUntilTheBackground)
{
    data.createAll({{2, "Утверждение"}});
    startProgram();
    auto* start = static_cast<toolkit::FlatButton*>(child(MainForm, "SpeedButton1"));
    auto* results = static_cast<toolkit::FlatButton*>(child(MainForm, "SpeedButton4"));
    EXPECT_EQ(start->captionColor(), QColor(Qt::black));

    QTest::mouseMove(start);
    // Moving on to the second button does not reset the first one: both are red.
    QTest::mouseMove(results);
    EXPECT_EQ(start->captionColor(), QColor(Qt::red));
    EXPECT_EQ(results->captionColor(), QColor(Qt::red));

    // A label is a control: the pointer over it resets nothing.
    QTest::mouseMove(child(MainForm, "Label5"));
    EXPECT_EQ(start->captionColor(), QColor(Qt::red));

    // This point is taken to be bare background. Reaching it resets both captions to black.
    QTest::mouseMove(MainForm, QPoint(450, 40));
    EXPECT_EQ(start->captionColor(), QColor(Qt::black));
    EXPECT_EQ(results->captionColor(), QColor(Qt::black));
}

// Each label opens its link once per mouse click and once per Enter key.
TEST_F(RegistrationTest, LinkLabelsOpenMailAndTheWebPage)
{
    UrlRecorder recorder;
    // Routes openUrl for these schemes to the recorder instead of the desktop, so nothing outside
    // the test is launched.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    data.createAll({{2, "Утверждение"}});
    startProgram();
    QTest::mouseClick(child(MainForm, "Label5"), Qt::LeftButton);
    QTest::mouseClick(child(MainForm, "Label7"), Qt::LeftButton);
    // By keyboard too: Tab brings the focus to a link, Enter opens it once.
    for (const char* link : {"Label5", "Label7"}) {
        QWidget* label = child(MainForm, link);
        EXPECT_EQ(label->focusPolicy(), Qt::TabFocus);
        // Enter is pressed twice per label, with and without an explicit modifier. Each press
        // opens the link once.
        QTest::keyClick(label, Qt::Key_Return);
        QTest::keyClick(label, Qt::Key_Return, Qt::NoModifier);
        // Assistive tools must see each label as a link whose name is its visible text.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->role(), QAccessible::Link);
        EXPECT_EQ(accessible->text(QAccessible::Name), qobject_cast<QLabel*>(label)->text());
    }
    // The handlers are removed while the recorder still lives, so QDesktopServices no longer
    // points to it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    // The contact is shown and opened alike.
    EXPECT_EQ(qobject_cast<QLabel*>(child(MainForm, "Label5"))->text(), "e-mail: " + ui::kAuthorEmail);
    EXPECT_EQ(qobject_cast<QLabel*>(child(MainForm, "Label7"))->text(), ui::kAuthorWebPage);
    // Two clicks plus two Enters on each of two labels: 2 + 2 × 2 = 6. The order is Label5 click,
    // Label7 click, Label5 Enter twice, Label7 Enter twice.
    ASSERT_EQ(recorder.opened.size(), 6);
    EXPECT_EQ(recorder.opened[0].scheme(), QStringLiteral("mailto"));
    // The mail link opens as a mailto URL whose path is the address alone, without the "e-mail: "
    // prefix shown on the label.
    EXPECT_EQ(recorder.opened[0].path(), ui::kAuthorEmail);
    EXPECT_EQ(recorder.opened[1].toString(), ui::kAuthorWebPage);
    EXPECT_EQ(recorder.opened[2], recorder.opened[0]);
    EXPECT_EQ(recorder.opened[3], recorder.opened[0]);
    EXPECT_EQ(recorder.opened[4], recorder.opened[1]);
}

TEST_F(RegistrationTest, ClosingTheMainWindowEndsTheProgram)
{
    data.createAll({{2, "Утверждение"}});
    startProgram();
    MainForm->close();
    // One close of the registration window runs the program's end exactly once.
    EXPECT_EQ(programEnds, 1);
}

#include "registration_test.moc"

// The sample's placeholder items: the operator hears of them once a run, as the
// first examination starts; the window's title stays as it is.
TEST_F(RegistrationTest, DemonstrationItemsAreToldOnceARunBeforeTheFirstExamination)
{
    // One demonstration item is enough to trigger the notice.
    data.createAll({{9, "Демонстрационный вопрос № 9. Тексты вопросов поставляются с лицензионной копией "
                        "опросника."}});
    startProgram();
    const QString told = QStringLiteral("Вопросы опросника пока демонстрационные, поэтому оценки этого обследования "
                                        "ничего не скажут об обследуемом: лицензионные тексты вопросов загружает "
                                        "администратор.");
    typeName(QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"));
    click("MainForm", "SpeedButton1");
    EXPECT_EQ(box.messages, QStringList{told});
    EXPECT_TRUE(Form2->isVisible());
    // With a single item, one answer completes the examination. SpeedButton3 on the summary then
    // returns to registration.
    answer(true);
    click("Form3", "SpeedButton3");
    EXPECT_EQ(MainForm->windowTitle(), QStringLiteral("Психологический опросник FPI (версия 1.1.2)"));
    typeName(QStringLiteral("Петров"), QStringLiteral("Пётр"), QStringLiteral("Петрович"));
    click("MainForm", "SpeedButton1");
    // The second examination adds only the call for the subject. The demonstration notice is not
    // repeated within the run.
    EXPECT_EQ(box.messages, (QStringList{told, QStringLiteral("Позовите обследуемого")}));
    EXPECT_TRUE(Form2->isVisible());
}
