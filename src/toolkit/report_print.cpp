/*
 * Prints a built report on a QPrinter at the report's own sheet size, in portrait and in full-page
 * mode. The pages printed are the whole report, or the page range the user chose, clipped to the
 * pages that exist.
 */
#include "toolkit/report_print.h"

#include "toolkit/report_render.h"

#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <stdexcept>

namespace toolkit {

void printReport(const BuiltReport& report, QPrinter& printer)
{
    printer.setFullPage(true);
    printer.setPageSize(pageSizeOf(report));
    printer.setPageOrientation(QPageLayout::Portrait);
    const int count = int(report.pages.size());
    int first = 0;
    int last = count - 1;
    // fromPage() 0 means no range was chosen. A range of 2 to 9 on a 5-page report prints indices
    // 1 to 4.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage() - 1;
        last = std::min(last, printer.toPage() - 1);
    }
    QPainter painter;
    // An empty report, or a range that starts past the end, gives first > last and throws before
    // any page is started.
    if (first > last || !painter.begin(&printer))
        throw std::runtime_error("Не удалось начать печать");
    // Full-page mode: the painter's origin is the corner of the paper.
    const double scale = printer.resolution() / kUnitsPerInch;
    for (int page = first; page <= last; ++page) {
        if (page > first)
            printer.newPage();
        renderPage(report, page, painter, scale);
    }
    painter.end();
}

}  // namespace toolkit
