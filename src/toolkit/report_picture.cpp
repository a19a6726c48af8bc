/*
 * Exports one page of a built report as an SVG document or a PNG image. SVG is written straight
 * from the page's runs in layout units. Its viewBox is the page size in units and its width and
 * height are in millimetres, so a viewer shows the true sheet size. The SVG is written in drawing
 * order: fills, texts, lines with polylines, then markers. PNG instead draws the page through
 * renderPage onto a white image, scaled from units to the requested dots per inch. Both reject a
 * page index outside the report.
 */
#include "toolkit/report_picture.h"

#include "toolkit/report_build.h"
#include "toolkit/report_render.h"

#include <QImage>
#include <QPainter>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace toolkit {
namespace {

// Two decimals of a unit: 0.01 unit is about 0.003 mm.
QString number(double v) { return QString::number(v, 'f', 2); }

// A curveTo element is followed by two data elements, holding the second control point and the end
// point. The three are consumed together, and the loop skips the two data elements. A Z after the
// last element closes the figure.
QString pathData(const QPainterPath& path)
{
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo())
            d += QStringLiteral("M%1 %2").arg(number(e.x), number(e.y));
        else if (e.isLineTo())
            d += QStringLiteral("L%1 %2").arg(number(e.x), number(e.y));
        else if (e.isCurveTo()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                     .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(end.x), number(end.y));
            i += 2;
        }
    }
    return d + QLatin1Char('Z');
}

void writeFill(QXmlStreamWriter& xml, const FillRun& fill)
{
    xml.writeEmptyElement(QStringLiteral("rect"));
    xml.writeAttribute(QStringLiteral("x"), number(fill.rect.x()));
    xml.writeAttribute(QStringLiteral("y"), number(fill.rect.y()));
    xml.writeAttribute(QStringLiteral("width"), number(fill.rect.width()));
    xml.writeAttribute(QStringLiteral("height"), number(fill.rect.height()));
    // The grey byte fills all three channels: 200 gives rgb(200,200,200).
    xml.writeAttribute(QStringLiteral("fill"), QStringLiteral("rgb(%1,%1,%1)").arg(fill.gray));
}

void writeText(QXmlStreamWriter& xml, const TextRun& run)
{
    xml.writeStartElement(QStringLiteral("text"));
    xml.writeAttribute(QStringLiteral("x"), number(run.position.x()));
    // SVG places text by its baseline, while a TextRun's position is its top-left corner. The
    // ascent, from the same metrics used for layout, is therefore added.
    xml.writeAttribute(QStringLiteral("y"), number(run.position.y() + UnitMetrics(run.font).ascent()));
    xml.writeAttribute(QStringLiteral("font-family"), run.font.family);
    // The font size is in units so that it matches the viewBox: 10 pt becomes 10/72 × 91.63 ≈
    // 12.73.
    xml.writeAttribute(QStringLiteral("font-size"), number(run.font.pointSize / 72.0 * kUnitsPerInch));
    if (run.font.bold)
        xml.writeAttribute(QStringLiteral("font-weight"), QStringLiteral("bold"));
    if (run.font.italic)
        xml.writeAttribute(QStringLiteral("font-style"), QStringLiteral("italic"));
    if (run.font.underline)
        xml.writeAttribute(QStringLiteral("text-decoration"), QStringLiteral("underline"));
    xml.writeCharacters(run.text);
    xml.writeEndElement();
}

void writeLine(QXmlStreamWriter& xml, const LineRun& line)
{
    xml.writeEmptyElement(QStringLiteral("line"));
    xml.writeAttribute(QStringLiteral("x1"), number(line.from.x()));
    xml.writeAttribute(QStringLiteral("y1"), number(line.from.y()));
    xml.writeAttribute(QStringLiteral("x2"), number(line.to.x()));
    xml.writeAttribute(QStringLiteral("y2"), number(line.to.y()));
    xml.writeAttribute(QStringLiteral("stroke-width"), number(line.thickness));
}

void writePolyline(QXmlStreamWriter& xml, const PolylineRun& line)
{
    QStringList points;
    for (const QPointF& p : line.points)
        points << number(p.x()) + QLatin1Char(',') + number(p.y());
    xml.writeEmptyElement(QStringLiteral("polyline"));
    xml.writeAttribute(QStringLiteral("points"), points.join(QLatin1Char(' ')));
    xml.writeAttribute(QStringLiteral("fill"), QStringLiteral("none"));
    xml.writeAttribute(QStringLiteral("stroke-width"), number(line.thickness));
    xml.writeAttribute(QStringLiteral("stroke-linejoin"), QStringLiteral("round"));
    QStringList dashes;
    // Dash lengths from strokeDashes are multiplied by the line thickness, so at thickness 2 an
    // entry of 3 becomes 6. An empty list writes no dasharray.
    for (const qreal d : strokeDashes(line.style))
        dashes << number(d * line.thickness);
    if (!dashes.isEmpty())
        xml.writeAttribute(QStringLiteral("stroke-dasharray"), dashes.join(QLatin1Char(' ')));
}

void writeMarker(QXmlStreamWriter& xml, const MarkerRun& marker)
{
    xml.writeEmptyElement(QStringLiteral("path"));
    // The outline comes from markerPath and is filled black by the enclosing group.
    xml.writeAttribute(QStringLiteral("d"), pathData(markerPath(marker)));
}

}  // namespace

void writeSvg(const BuiltReport& report, int page, QIODevice& device)
{
    if (page < 0 || page >= int(report.pages.size()))
        throw std::runtime_error("В отчёте нет такой страницы");
    const BuiltPage& p = report.pages[page];
    QXmlStreamWriter xml(&device);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("svg"));
    xml.writeDefaultNamespace(QStringLiteral("http://www.w3.org/2000/svg"));
    xml.writeAttribute(QStringLiteral("width"), number(mmFromUnits(report.pageSize.width())) + QStringLiteral("mm"));
    xml.writeAttribute(QStringLiteral("height"), number(mmFromUnits(report.pageSize.height())) + QStringLiteral("mm"));
    xml.writeAttribute(QStringLiteral("viewBox"), QStringLiteral("0 0 %1 %2").arg(number(report.pageSize.width()),
                                                                                   number(report.pageSize.height())));
    // A white rectangle over the whole viewBox gives the page an opaque background.
    xml.writeEmptyElement(QStringLiteral("rect"));
    xml.writeAttribute(QStringLiteral("width"), QStringLiteral("100%"));
    xml.writeAttribute(QStringLiteral("height"), QStringLiteral("100%"));
    xml.writeAttribute(QStringLiteral("fill"), QStringLiteral("white"));
    for (const FillRun& fill : p.fills)
        writeFill(xml, fill);
    xml.writeStartElement(QStringLiteral("g"));
    xml.writeAttribute(QStringLiteral("fill"), QStringLiteral("black"));
    // Preserving space keeps runs of spaces inside text, which SVG would otherwise collapse.
    xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    for (const TextRun& run : p.texts)
        writeText(xml, run);
    xml.writeEndElement();
    // Lines and polylines share one black-stroked group, and each polyline sets its own fill to
    // none.
    xml.writeStartElement(QStringLiteral("g"));
    xml.writeAttribute(QStringLiteral("stroke"), QStringLiteral("black"));
    for (const LineRun& line : p.lines)
        writeLine(xml, line);
    for (const PolylineRun& line : p.polylines)
        writePolyline(xml, line);
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("g"));
    xml.writeAttribute(QStringLiteral("fill"), QStringLiteral("black"));
    for (const MarkerRun& marker : p.markers)
        writeMarker(xml, marker);
    xml.writeEndElement();
    xml.writeEndDocument();
    // Write failures on the device show up through hasError, which is checked once after the whole
    // document.
    if (xml.hasError())
        throw std::runtime_error("Не удалось записать SVG");
}

void writePng(const BuiltReport& report, int page, QIODevice& device, int dotsPerInch)
{
    if (page < 0 || page >= int(report.pages.size()))
        throw std::runtime_error("В отчёте нет такой страницы");
    // At 300 dpi the scale is 300/91.63 ≈ 3.27, so an A4 page of about 757.5 × 1071.4 units
    // becomes about 2480 × 3508 pixels.
    const double scale = dotsPerInch / kUnitsPerInch;
    QImage image((report.pageSize * scale).toSize(), QImage::Format_RGB32);
    // The resolution is stored in the PNG: 300 dpi is about 11 811 dots per metre.
    const int dotsPerMeter = qRound(dotsPerInch / kMmPerInch * 1000);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderPage(report, page, painter, scale);
    // The painter must end before the image is saved, so that all drawing is on the image.
    painter.end();
    if (!image.save(&device, "PNG"))
        throw std::runtime_error("Не удалось записать PNG");
}

}  // namespace toolkit
