/*
 * Draws the profile chart into a ReportLayout: a grid of twelve scale rows by nine score columns,
 * plus a polyline with markers for each series of scores. x() and rowMiddle() map a score and a
 * scale number to page positions measured from the chart's top, so the grid, series and legend
 * line up.
 */
#include "report/profile_chart.h"

#include "engine/scales.h"
#include "toolkit/report_build.h"

#include <QRegularExpression>

namespace report {
namespace {

using toolkit::MarkerShape;
using toolkit::StrokeStyle;

constexpr int kScores = 9;
constexpr quint8 kBandGray = 225;
constexpr quint8 kGuideGray = 160;
constexpr double kGuideWidth = 0.5;
constexpr double kAxisGap = 20;   // from the axis numbers' middle to the first row
constexpr double kLegendSample = 44;

}  // namespace

QString scaleName(int number)
{
    // "Шкала 10 – ЭКСТРАВЕРСИЯ - ИНТРОВЕРСИЯ." without its number and full stop.
    static const QRegularExpression heading(QStringLiteral(R"(^\S+\s+\d+\s*[-–]\s*(.*?)\.?\s*$)"));
    // The lazy capture stops before an optional final full stop and any trailing blanks, and any
    // dash after the first one stays in the name. A heading that does not match is returned whole.
    const QString text = QString::fromUtf8(engine::scale(number).shortHeading);
    const QRegularExpressionMatch m = heading.match(text);
    return m.hasMatch() ? m.captured(1) : text;
}

SeriesLook seriesLook(int index)
{
    static const SeriesLook looks[] = {
        {StrokeStyle::Solid, MarkerShape::Circle, 2, 8},
        {StrokeStyle::Dash, MarkerShape::Square, 1, 7},
        {StrokeStyle::Dot, MarkerShape::Triangle, 1.2, 8},
        {StrokeStyle::DashDot, MarkerShape::Diamond, 1, 8},
        {StrokeStyle::DashDotDot, MarkerShape::Cross, 1, 8},
        {StrokeStyle::LongDash, MarkerShape::TriangleDown, 1, 8},
    };
    // The looks repeat every six series, so index 7 gets the dashed square look of index 1.
    return looks[index % 6];
}

toolkit::ReportFont arialFont(double size, bool bold)
{
    return toolkit::ReportFont{QStringLiteral("Arial"), size, bold, false, false};
}

toolkit::ReportTextBox centredText(const QString& name, QPointF centre, const toolkit::ReportFont& font,
                                   const QString& text)
{
    const toolkit::UnitMetrics metrics(font);
    // The box is wider than the text by one inset on each side. Its top is placed so that the
    // middle of the text line falls on centre.y().
    const double width = metrics.width(text) + 2 * toolkit::kTextInsetX;
    const double top = centre.y() - metrics.lineHeight() / 2 - toolkit::kTextInsetY;
    return {name, QRectF(centre.x() - width / 2, top, width, metrics.linePitch()), font, {text}, true};
}

toolkit::ReportTextBox leftText(const QString& name, double left, double middleY, const toolkit::ReportFont& font,
                                const QString& text)
{
    const toolkit::UnitMetrics metrics(font);
    const double top = middleY - metrics.lineHeight() / 2 - toolkit::kTextInsetY;
    return {name, QRectF(left - toolkit::kTextInsetX, top, metrics.width(text) + 2 * toolkit::kTextInsetX,
                         metrics.linePitch()),
            font, {text}, true};
}

toolkit::ReportLine rule(const QString& name, double left, double right, double y, double thickness)
{
    return {name, QPointF(left, y), QPointF(right, y), thickness};
}

ProfileChart::ProfileChart(double top) : top_(top) {}

// Score s sits in the middle of cell s: score 1 is half a cell right of kAxisLeft and score 9 is
// half a cell left of right(). Fractional scores, such as a mean of 4.3, fall between cells.
double ProfileChart::x(double score) const { return kAxisLeft + (score - 0.5) * kCellWidth; }

double ProfileChart::rowMiddle(int scale) const { return top_ + (scale - 0.5) * kRowHeight; }

double ProfileChart::bottom() const { return top_ + engine::kScaleCount * kRowHeight; }

double ProfileChart::right() const { return kAxisLeft + kScores * kCellWidth; }

void ProfileChart::addGrid(toolkit::ReportLayout& layout) const
{
    const double height = bottom() - top_;
    // Starting at x(3.5) and three cells wide, the band shades 3.5 to 6.5, which covers the
    // columns of scores 4, 5 and 6.
    layout.fills.push_back({QRectF(x(3.5), top_, 3 * kCellWidth, height), kBandGray});
    for (int score = 1; score <= kScores; ++score) {
        // The guides are thin gray fills centred on each score rather than lines, with the score's
        // number set above the chart's top.
        layout.fills.push_back({QRectF(x(score) - kGuideWidth / 2, top_, kGuideWidth, height), kGuideGray});
        layout.texts.push_back(centredText(QStringLiteral("Axis%1").arg(score), QPointF(x(score), top_ - kAxisGap),
                                           arialFont(10, true), QString::number(score)));
    }
    // Twelve rows need thirteen rules; only the top and bottom rules are drawn at full thickness.
    for (int scale = 0; scale <= engine::kScaleCount; ++scale) {
        const double y = top_ + scale * kRowHeight;
        const bool edge = scale == 0 || scale == engine::kScaleCount;
        layout.lines.push_back(rule(QStringLiteral("Row%1").arg(scale), kLeft, right(), y, edge ? 1 : 0.4));
    }
    layout.lines.push_back({QStringLiteral("AxisLeft"), QPointF(kAxisLeft, top_), QPointF(kAxisLeft, bottom()), 1});
    layout.lines.push_back({QStringLiteral("AxisRight"), QPointF(right(), top_), QPointF(right(), bottom()), 1});
    for (int scale = 1; scale <= engine::kScaleCount; ++scale)
        layout.texts.push_back(leftText(QStringLiteral("Scale%1").arg(scale), kLeft + 2, rowMiddle(scale),
                                        arialFont(9), QStringLiteral("%1. %2").arg(scale).arg(scaleName(scale))));
}

void ProfileChart::addSeries(toolkit::ReportLayout& layout, const SeriesScores& scores, const SeriesLook& look) const
{
    toolkit::PolylineRun line{{}, look.thickness, look.stroke};
    const auto finishLine = [&] {
        // A run with a single point makes no line, so only its marker is drawn.
        if (line.points.size() > 1)
            layout.polylines.push_back(line);
        line.points.clear();
    };
    for (int scale = 1; scale <= engine::kScaleCount; ++scale) {
        const std::optional<double>& score = scores[scale - 1];
        // A missing score ends the current run, so the line breaks at that scale instead of
        // joining its neighbours.
        if (!score) {
            finishLine();
            continue;
        }
        const QPointF point(x(*score), rowMiddle(scale));
        line.points.push_back(point);
        layout.markers.push_back({point, look.markerSize, look.marker});
    }
    finishLine();
}

void ProfileChart::addLegendEntry(toolkit::ReportLayout& layout, QPointF at, const SeriesLook& look,
                                  const QString& name, const QString& label)
{
    // The sample repeats the series' stroke and marker, with the marker at the sample's middle and
    // the label starting 8 units past its end.
    layout.polylines.push_back({{at, at + QPointF(kLegendSample, 0)}, look.thickness, look.stroke});
    layout.markers.push_back({at + QPointF(kLegendSample / 2, 0), look.markerSize, look.marker});
    layout.texts.push_back(leftText(name, at.x() + kLegendSample + 8, at.y(), arialFont(10), label));
}

}  // namespace report
