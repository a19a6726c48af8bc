/*
 * Refuses to build when the results table is closed or empty, then reads the current row's
 * profile, builds the page from its layout and resolver, and shows it in the modal preview with
 * the result report's printer preferred. Any exception thrown on the way ends as a message to the
 * operator.
 */
#include "report/profile_command.h"

#include "report/print_command.h"
#include "report/profile_report.h"
#include "store/table/table.h"
#include "toolkit/operator_box.h"
#include "toolkit/report_engine.h"

namespace report {

void previewProfile(store::Table& results, QWidget* parent)
{
    try {
        // Each of the two cases gets its own reason in the message, and nothing is read from the
        // table.
        if (!results.active() || results.recordCount() == 0) {
            toolkit::operatorBox().message(
                QStringLiteral("Профиль не построен: ") +
                (results.active() ? QStringLiteral("в журнале нет ни одного сохранённого результата")
                                  : QStringLiteral("таблица результатов не открыта")));
            return;
        }
        const SubjectProfile profile = profileOfCurrentRow(results);
        toolkit::Report page(profileLayout(profile));
        // The resolver holds a reference to profile, which is declared before page and so outlives
        // it.
        page.setResolver(profileResolver(profile));
        page.setPreferredPrinter(resultReport().printerName());
        // The preview opens only after prepare succeeds.
        if (page.prepare(parent))
            page.showPreview(parent);
    } catch (const std::exception& e) {
        toolkit::operatorBox().message(QStringLiteral("Профиль не построен: ") + toolkit::operatorText(e));
    }
}

}  // namespace report
