/*
 * Draws built pages through one routine, renderPage, used on screen, on a printer and for PDF.
 * Callers pass a scale in device pixels per layout unit and an origin. Within a page, fills are
 * drawn first, then texts, straight lines, polylines and markers, so later kinds paint over
 * earlier ones. When a visible rectangle is given, it is turned into layout units and each run is
 * tested against a generous bound before it is drawn. Helpers supply dash patterns, marker
 * outlines, the sheet size and the rectangle of part of a text run.
 */
#include "toolkit/report_render.h"

#include "toolkit/report_build.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <optional>
#include <stdexcept>

namespace toolkit {
namespace {

// PDF pages are drawn at 1200 dots per inch, so the scale is 1200 / kUnitsPerInch.
constexpr int kPdfResolution = 1200;


// The painter's font for one report font, made once for the runs in a row
// that share it rather than for each run.
class RunFonts {
public:
    // Caches only the font of the previous run, so runs that alternate fonts rebuild the font each
    // time.
    RunFonts(QPainter& painter, double scale) : painter_(painter), scale_(scale) {}

    // Sets the run's font on the painter; the ascent in layout units.
    double use(const ReportFont& font)
    {
        // Only a change from the previous font rebuilds the QFont. The ascent comes from
        // UnitMetrics in layout units, so it does not depend on the device.
        if (!current_ || !(font == *current_)) {
            QFont qt = qtFont(font);
            // Point size chosen so that one point is the same fraction of a layout unit on every device.
            const double pixels = font.pointSize / 72.0 * kUnitsPerInch * scale_;
            // A 12-point font at scale 2 needs 12/72 × kUnitsPerInch × 2 pixels. Multiplying by 72
            // / logical DPI turns that pixel height back into the point size the painter's device
            // needs.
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
    // run.position is the top of the text, and adding the ascent gives the baseline that drawText
    // expects.
    const double baseline = run.position.y() + fonts.use(run.font);
    painter.drawText(origin + QPointF(run.position.x(), baseline) * scale, run.text);
}

// A rectangle (layout units) no glyph of the run reaches beyond: two ems per
// character and two ems of height, with an em of slack before it.
QRectF runBounds(const TextRun& run)
{
    // For a 10-point run of 3 characters, em = 10/72 inch in layout units, and the box starts one
    // em up and to the left, 8 ems wide and 4 ems high.
    const double em = run.font.pointSize / 72.0 * kUnitsPerInch;
    return QRectF(run.position.x() - em, run.position.y() - em, (run.text.size() * 2 + 2) * em, 4 * em);
}

QRectF lineBounds(const LineRun& line)
{
    // Half the thickness plus one unit of slack on every side. normalized() keeps the box positive
    // for lines drawn right to left or bottom to top.
    const double half = line.thickness / 2 + 1;
    return QRectF(line.from, line.to).normalized().adjusted(-half, -half, half, half);
}

QRectF boundsOf(const PolylineRun& line)
{
    const double half = line.thickness / 2 + 1;
    return QPolygonF(QVector<QPointF>(line.points.begin(), line.points.end()))
        .boundingRect()
        .adjusted(-half, -half, half, half);
}

QRectF boundsOf(const MarkerRun& marker)
{
    const double half = marker.size / 2 + 1;
    return QRectF(marker.center, QSizeF()).adjusted(-half, -half, half, half);
}

// A fill covers exactly its rectangle, so no slack is added.
QRectF boundsOf(const FillRun& fill) { return fill.rect; }

void drawFill(const FillRun& fill, QPainter& painter, double scale, QPointF origin)
{
    // gray is used for all three channels: 0 gives black and 255 gives white.
    painter.fillRect(QRectF(origin + fill.rect.topLeft() * scale, fill.rect.size() * scale),
                     QColor(fill.gray, fill.gray, fill.gray));
}

void drawPolyline(const PolylineRun& line, QPainter& painter, double scale, QPointF origin)
{
    QPen pen(Qt::black, line.thickness * scale, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    // Dash entries are in multiples of the pen width, so the pattern grows with the line
    // thickness.
    if (const QVector<qreal> dashes = strokeDashes(line.style); !dashes.isEmpty())
        pen.setDashPattern(dashes);
    painter.setPen(pen);
    QPolygonF points;
    for (const QPointF& point : line.points)
        points << origin + point * scale;
    painter.drawPolyline(points);
}

void drawMarker(const MarkerRun& marker, QPainter& painter, double scale, QPointF origin)
{
    // Maps the marker outline from layout units to device pixels: a point is scaled first, then
    // moved by the origin.
    QTransform toDevice;
    toDevice.translate(origin.x(), origin.y());
    toDevice.scale(scale, scale);
    painter.fillPath(toDevice.map(markerPath(marker)), Qt::black);
}

// The shapes of one kind that can reach the part of the page shown.
template <typename Run, typename Draw>
void drawShapes(const std::vector<Run>& runs, const QRectF& shown, Draw draw)
{
    // A null rectangle means draw every run; otherwise the run type's boundsOf overload decides.
    for (const Run& run : runs)
        if (shown.isNull() || shown.intersects(boundsOf(run)))
            draw(run);
}

}  // namespace

QVector<qreal> strokeDashes(StrokeStyle style)
{
    switch (style) {
    case StrokeStyle::Solid: return {};
    case StrokeStyle::Dash: return {4, 3};
    case StrokeStyle::Dot: return {1, 2};
    case StrokeStyle::DashDot: return {5, 2, 1, 2};
    case StrokeStyle::DashDotDot: return {5, 2, 1, 2, 1, 2};
    case StrokeStyle::LongDash: return {9, 3};
    }
    // A value outside the listed cases falls through to a solid line.
    return {};
}

QPainterPath markerPath(const MarkerRun& marker)
{
    // Each outline is built around (0, 0) with r as half the size, then moved to the marker centre
    // at the end.
    const double r = marker.size / 2;
    QPainterPath path;
    switch (marker.shape) {
    case MarkerShape::Circle:
        path.addEllipse(QPointF(), r, r);
        break;
    case MarkerShape::Square:
        // The square spans ±0.85r, so it stays inside the box of the circle of the same size.
        path.addRect(QRectF(-0.85 * r, -0.85 * r, 1.7 * r, 1.7 * r));
        break;
    case MarkerShape::Triangle:
        // Each polygon repeats its first point to close it. The triangle's base sits at 0.75r,
        // inside the ±r box.
        path.addPolygon(QPolygonF({QPointF(0, -r), QPointF(r, 0.75 * r), QPointF(-r, 0.75 * r), QPointF(0, -r)}));
        break;
    case MarkerShape::TriangleDown:
        path.addPolygon(QPolygonF({QPointF(0, r), QPointF(r, -0.75 * r), QPointF(-r, -0.75 * r), QPointF(0, r)}));
        break;
    case MarkerShape::Diamond:
        path.addPolygon(QPolygonF({QPointF(0, -r), QPointF(r, 0), QPointF(0, r), QPointF(-r, 0), QPointF(0, -r)}));
        break;
    case MarkerShape::Cross: {
        // Two bars a quarter of the size wide, crossing at right angles.
        const double w = r / 4;
        path.addPolygon(QPolygonF({QPointF(-r, -w), QPointF(r, -w), QPointF(r, w), QPointF(-r, w), QPointF(-r, -w)}));
        path.addPolygon(QPolygonF({QPointF(-w, -r), QPointF(w, -r), QPointF(w, r), QPointF(-w, r), QPointF(-w, -r)}));
        // WindingFill fills the area where the bars overlap instead of leaving it empty.
        // simplified() merges the rotated bars into one diagonal cross outline.
        path.setFillRule(Qt::WindingFill);
        path = QTransform().rotate(45).map(path).simplified();
        break;
    }
    }
    return path.translated(marker.center);
}

QPageSize pageSizeOf(const BuiltReport& report)
{
    // A size within a fraction of a millimetre of a standard sheet is that sheet.
    return QPageSize(QSizeF(mmFromUnits(report.pageSize.width()), mmFromUnits(report.pageSize.height())),
                     QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
}

// A page index out of range draws nothing. Painter state is saved and restored, so the caller's
// pen, font and hints are unchanged afterwards.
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
    drawShapes(p.fills, shown, [&](const FillRun& fill) { drawFill(fill, painter, scale, origin); });
    RunFonts fonts(painter, scale);
    for (const TextRun& run : p.texts)
        if (shown.isNull() || shown.intersects(runBounds(run)))
            drawRun(run, painter, fonts, scale, origin);
    for (const LineRun& line : p.lines) {
        if (!shown.isNull() && !shown.intersects(lineBounds(line)))
            continue;
        // Straight lines are always solid, with flat caps so the stroke ends exactly at its end
        // points.
        painter.setPen(QPen(Qt::black, line.thickness * scale, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(origin + line.from * scale, origin + line.to * scale);
    }
    drawShapes(p.polylines, shown, [&](const PolylineRun& line) { drawPolyline(line, painter, scale, origin); });
    drawShapes(p.markers, shown, [&](const MarkerRun& marker) { drawMarker(marker, painter, scale, origin); });
    painter.restore();
}

QRectF runRect(const TextRun& run, int from, int length)
{
    // Widths come from UnitMetrics rather than from a painter, so the rectangle is in layout units
    // and is one line high.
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
    // With zero margins, the layout origin is the corner of the sheet.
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
    // A failing end() means the device could not be written, and it throws.
    if (!painter.end())
        throw std::runtime_error("Не удалось записать PDF");
}
}  // namespace toolkit
