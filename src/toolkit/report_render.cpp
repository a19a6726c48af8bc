#include "toolkit/report_render.h"

#include "toolkit/report_build.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <optional>
#include <stdexcept>

namespace toolkit {
namespace {

constexpr int kPdfResolution = 1200;


// The painter's font for one report font, made once for the runs in a row
// that share it rather than for each run.
class RunFonts {
public:
    RunFonts(QPainter& painter, double scale) : painter_(painter), scale_(scale) {}

    // Sets the run's font on the painter; the ascent in layout units.
    double use(const ReportFont& font)
    {
        if (!current_ || !(font == *current_)) {
            QFont qt = qtFont(font);
            // Point size chosen so that one point is the same fraction of a layout unit on every device.
            const double pixels = font.pointSize / 72.0 * kUnitsPerInch * scale_;
            qt.setPointSizeF(pixels * 72.0 / painter_.device()->logicalDpiY());
            painter_.setFont(qt);
            ascent_ = UnitMetrics(font).ascent();
            current_ = font;
        }
        return ascent_;
    }

private:
    QPainter& painter_;
    double scale_;
    std::optional<ReportFont> current_;
    double ascent_ = 0;
};

void drawRun(const TextRun& run, QPainter& painter, RunFonts& fonts, double scale, QPointF origin)
{
    const double baseline = run.position.y() + fonts.use(run.font);
    painter.drawText(origin + QPointF(run.position.x(), baseline) * scale, run.text);
}

// A rectangle (layout units) no glyph of the run reaches beyond: two ems per
// character and two ems of height, with an em of slack before it.
QRectF runBounds(const TextRun& run)
{
    const double em = run.font.pointSize / 72.0 * kUnitsPerInch;
    return QRectF(run.position.x() - em, run.position.y() - em, (run.text.size() * 2 + 2) * em, 4 * em);
}

QRectF lineBounds(const LineRun& line)
{
    const double half = line.thickness / 2 + 1;
    return QRectF(line.from, line.to).normalized().adjusted(-half, -half, half, half);
}

}  // namespace

QPageSize pageSizeOf(const BuiltReport& report)
{
    // A size within a fraction of a millimetre of a standard sheet is that sheet.
    return QPageSize(QSizeF(mmFromUnits(report.pageSize.width()), mmFromUnits(report.pageSize.height())),
                     QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
}

void renderPage(const BuiltReport& report, int page, QPainter& painter, double scale, QPointF origin,
                const QRectF& visible)
{
    if (page < 0 || page >= int(report.pages.size()))
        return;
    const BuiltPage& p = report.pages[page];
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    // The part of the page to draw, in layout units.
    const QRectF shown = visible.isNull() ? QRectF() : QRectF((visible.topLeft() - origin) / scale, visible.size() / scale);
    RunFonts fonts(painter, scale);
    for (const TextRun& run : p.texts)
        if (shown.isNull() || shown.intersects(runBounds(run)))
            drawRun(run, painter, fonts, scale, origin);
    for (const LineRun& line : p.lines) {
        if (!shown.isNull() && !shown.intersects(lineBounds(line)))
            continue;
        painter.setPen(QPen(Qt::black, line.thickness * scale, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(origin + line.from * scale, origin + line.to * scale);
    }
    painter.restore();
}

QRectF runRect(const TextRun& run, int from, int length)
{
    const UnitMetrics metrics(run.font);
    const double left = metrics.width(run.text.left(from));
    const double width = metrics.width(run.text.mid(from, length));
    return QRectF(run.position.x() + left, run.position.y(), width, metrics.lineHeight());
}

void writePdf(const BuiltReport& report, QIODevice& device)
{
    QPdfWriter writer(&device);
    writer.setResolution(kPdfResolution);
    writer.setPageSize(pageSizeOf(report));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        throw std::runtime_error("Не удалось начать запись PDF");
    const double scale = kPdfResolution / kUnitsPerInch;
    for (int page = 0; page < int(report.pages.size()); ++page) {
        if (page > 0)
            writer.newPage();
        renderPage(report, page, painter, scale);
    }
    if (!painter.end())
        throw std::runtime_error("Не удалось записать PDF");
}
}  // namespace toolkit
