#include "toolkit/program_log.h"
#include "ui/app_shell.h"

#include <QApplication>

int main(int argc, char** argv)
{
    toolkit::writeLogTo(QString());   // from the first line: Qt's idle notes are dropped
    QApplication app(argc, argv);
    ui::startUp();
    const int code = app.exec();
    ui::destroyWindows();
    return code;
}
