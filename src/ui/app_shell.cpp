#include "ui/app_shell.h"

#include "store/directory/output_target.h"
#include "toolkit/operator_box.h"
#include "toolkit/program_log.h"
#include "toolkit/qt_translations.h"
#include "toolkit/report_file.h"
#include "toolkit/window_util.h"
#include "ui/data_location.h"
#include "ui/fault_texts.h"
#include "ui/look.h"
#include "ui/result_keeper.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit3.h"
#include "ui/unit4.h"
#include "ui/unit5.h"
#include "ui/unit6.h"

#include <QApplication>

namespace ui {
namespace {

std::string dataDirectory_;
std::function<void()> endHook_;
ResultKeeper* keeper_ = nullptr;

template <typename Window>
void created(Window*& reference)
{
    reference = new Window();
    toolkit::keepCentred(reference);
}

template <typename Window>
void destroyed(Window*& reference)
{
    delete reference;
    reference = nullptr;
}

}  // namespace

const std::string& dataDirectoryPath()
{
    return dataDirectory_;
}

ResultKeeper& resultKeeper()
{
    return *keeper_;
}

void createWindows(const std::string& dataDirectory)
{
    dataDirectory_ = dataDirectory;
    // The title goes to the boxes only: as the application's display name it
    // would be appended to every window title.
    toolkit::setBoxCaption(kApplicationTitle);
    toolkit::setErrorWording(operatorErrorText);
    // A report is never saved onto a table, whatever path or link leads there.
    toolkit::setReportTargetCheck([](const QString& path) {
        return store::checkedOutputTarget(path.toStdString(), dataDirectory_).problem;
    });
    // The windows keep the light look they are designed with on a dark desktop.
    QApplication::setPalette(toolkit::lightPalette());
    // The program ends only by closing the main window, never because no window
    // happens to be visible (as while "Позовите обследуемого" is up).
    QApplication::setQuitOnLastWindowClosed(false);

    created(MainForm);
    toolkit::guarded([] { MainForm->FormCreate(); });
    const Session session = MainForm->session();
    created(Form2);
    Form2->setExamination(session.examination);
    created(Form3);
    Form3->setSession(session);
    toolkit::guarded([] { Form3->FormCreate(); });
    created(fmResult);
    fmResult->setTable(&session.results);
    fmResult->setExamination(&session.examination);
    created(FormDesc);
    created(Form6);
    Form6->setTable(&session.subjects);
    keeper_ = new ResultKeeper(session, MainForm);
}

void startUp()
{
    toolkit::useRussianWhereNoLanguage();
    toolkit::installQtTranslations(*qApp);
    const PreparedData data = prepareDataDirectory();
    toolkit::writeLogTo(QString::fromStdString(data.directory) + QStringLiteral("fpi.log"));
    createWindows(data.directory);
    MainForm->show();
    // Told over the shown main window; a failure after the connection error it explains.
    if (!data.notice.isEmpty())
        toolkit::operatorBox().message(data.notice);
    toolkit::guarded([] { MainForm->OfferInterrupted(); });
}

void destroyWindows()
{
    destroyed(Form6);
    destroyed(FormDesc);
    destroyed(fmResult);
    destroyed(Form3);
    destroyed(Form2);
    keeper_ = nullptr;   // owned by the main window
    destroyed(MainForm);
}

void endProgram()
{
    if (keeper_)
        toolkit::guarded([] { keeper_->atExit(); });
    // Quitting closes every visible window, and closing the summary shows the
    // registration window again: all are hidden first, so none flashes up.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    if (endHook_)
        endHook_();
    else
        QCoreApplication::quit();
}

void setProgramEndHook(std::function<void()> hook)
{
    endHook_ = std::move(hook);
}

}  // namespace ui
