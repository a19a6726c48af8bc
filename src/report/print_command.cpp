/*
 * Shows the result report for the current row. It narrows the table to that row, points the shared
 * report component at it and opens a modal preview. Any exception becomes an operator message that
 * names a plainer cause where one can be found.
 */
#include "report/print_command.h"

#include "report/result_report.h"
#include "store/result_table.h"
#include "toolkit/operator_box.h"
#include "toolkit/report_engine.h"

#include <QApplication>

namespace report {

toolkit::Report& resultReport()
{
    // Built on the first call only and then reused, so the layout is loaded once and the printer
    // choice carries over between prints.
    static toolkit::Report report = [] {
        toolkit::Report r(resultLayout());
        r.setPreferredPrinter(QStringLiteral("Fax"));
        return r;
    }();
    return report;
}

namespace {

// "Ошибка печати", followed by why, in the operator's words.
QString printErrorText(const store::Table& results, const std::exception& error)
{
    QString reason;
    // The table is queried again after the failure. If that query throws too, the original
    // exception's text is used instead.
    try {
        if (!results.active())
            reason = QStringLiteral("таблица результатов не открыта");
        else if (results.recordCount() == 0)
            reason = QStringLiteral("в журнале нет ни одного сохранённого результата");
    } catch (const std::exception&) {
        // The failure itself is the reason.
    }
    return QStringLiteral("Ошибка печати: ") + (reason.isEmpty() ? toolkit::operatorText(error) : reason);
}

}  // namespace

void printCurrentResult(store::Table& results)
{
    try {
        // The filter is off again before any message, whatever happened inside.
        store::withOneRowFilter(results, [&results] {
            toolkit::Report& report = resultReport();
            report.setResolver(resultResolver(results));
            report.prepare(QApplication::activeWindow());
            report.showPreview(QApplication::activeWindow());
        });
    } catch (const std::exception& e) {
        toolkit::operatorBox().message(printErrorText(results, e));
    }
}

}  // namespace report
