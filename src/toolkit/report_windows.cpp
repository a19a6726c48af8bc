/*
 * Gives report code its windows through the ReportWindows interface: a progress callback, the
 * preview dialog and an error box. reportWindows() returns the object passed to
 * setReportWindows(), or a built-in real one while none is set. Passing nullptr goes back to the
 * real one.
 */
#include "toolkit/report_windows.h"

#include "toolkit/report_preview.h"
#include "toolkit/window_util.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProgressDialog>

#include <memory>

namespace toolkit {
namespace {

// The progress window, created on the first step and closed with the build.
class ProgressWindow {
public:
    explicit ProgressWindow(QWidget* parent) : parent_(parent) {}

    // The dialog is made on the first call, and total is fixed then. processEvents keeps the
    // window live and lets a Cancel click land. The result is false once the user cancels.
    // Auto-reset and auto-close are off, so reaching the total neither hides the dialog nor clears
    // the cancel.
    bool step(int done, int total)
    {
        if (!dialog_) {
            dialog_ = std::make_unique<QProgressDialog>(QStringLiteral("Страница 1"), QStringLiteral("Отмена"), 0,
                                                        total, parent_);
            dialog_->setWindowTitle(QStringLiteral("Подготовка отчета"));
            dialog_->setWindowModality(Qt::ApplicationModal);
            dialog_->setMinimumDuration(0);
            dialog_->setAutoClose(false);
            dialog_->setAutoReset(false);
            keepCentred(dialog_.get());
        }
        dialog_->setValue(done);
        QCoreApplication::processEvents();
        return !dialog_->wasCanceled();
    }

private:
    QWidget* parent_;
    std::unique_ptr<QProgressDialog> dialog_;
};

class RealReportWindows : public ReportWindows {
public:
    BuildProgress progress(QWidget* parent) override
    {
        // The callback shares ownership of the window, so the progress dialog lives until the last
        // copy of the callback is destroyed.
        auto window = std::make_shared<ProgressWindow>(parent);
        return [window](int done, int total) { return window->step(done, total); };
    }
    void preview(const BuiltReport& report, const QString& printerName, QWidget* parent) override
    {
        // The dialog runs modally here and is destroyed when exec() returns.
        ReportPreview preview(report, printerName, parent);
        preview.exec();
    }
    void error(const QString& text, QWidget* parent) override
    {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"), text, QMessageBox::Ok, parent);
        box.exec();
    }
};

ReportWindows* installed = nullptr;

}  // namespace

ReportWindows& reportWindows()
{
    static RealReportWindows real;
    return installed ? *installed : real;
}

void setReportWindows(ReportWindows* windows) { installed = windows; }

}  // namespace toolkit
