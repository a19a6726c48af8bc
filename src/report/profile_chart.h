#pragma once
// What the profile pages share: the chart of the twelve scales over the 1-9
// axis and the small pieces of layout (texts placed by their centre, table
// rules) both pages are made of. Everything is in layout units.

#include "toolkit/report_model.h"

#include <array>
#include <optional>

namespace report {

// A scale's name as the heading of its section in the scale explanation
// gives it: "НЕВРОТИЧНОСТЬ", "ЭКСТРАВЕРСИЯ - ИНТРОВЕРСИЯ".
QString scaleName(int number);

// The twelve scores of one series; none where there is no score of 1 to 9.
using SeriesScores = std::array<std::optional<double>, 12>;

// How one series is drawn.
struct SeriesLook {
    toolkit::StrokeStyle stroke = toolkit::StrokeStyle::Solid;
    toolkit::MarkerShape marker = toolkit::MarkerShape::Circle;
    double thickness = 1;
    double markerSize = 6;
};

// The look of series `index`: 0 the result the page is about, 1 to 5 the
// earlier ones, each unlike the others.
SeriesLook seriesLook(int index);

toolkit::ReportFont arialFont(double size, bool bold = false);

// A text box holding `text` on one line whose first line's centre is `centre`.
toolkit::ReportTextBox centredText(const QString& name, QPointF centre, const toolkit::ReportFont& font,
                                   const QString& text);
// A text box holding `text` on one line, starting at `left`, centred on `middleY`.
toolkit::ReportTextBox leftText(const QString& name, double left, double middleY, const toolkit::ReportFont& font,
                                const QString& text);

// The chart: a row for each scale, top to bottom, its name on the left; the
// score axis across with its numbers above the rows and the band of scores
// 4 to 6 shaded.
class ProfileChart {
public:
    static constexpr double kLeft = 28;          // where the names begin
    static constexpr double kAxisLeft = 300;     // the left edge of the cell of score 1
    static constexpr double kCellWidth = 46;     // one score's cell
    static constexpr double kRowHeight = 30;

    // The chart's top edge (the axis numbers above it) at `top`.
    explicit ProfileChart(double top);

    double x(double score) const;   // the middle of a score's cell
    double rowMiddle(int scale) const;
    double bottom() const;
    double right() const;

    // The grid, band, axis numbers and scale names.
    void addGrid(toolkit::ReportLayout& layout) const;
    // A series' points, joined where neighbouring scales both have one.
    void addSeries(toolkit::ReportLayout& layout, const SeriesScores& scores, const SeriesLook& look) const;
    // A sample of a series' look for a legend, with `label` beside it.
    static void addLegendEntry(toolkit::ReportLayout& layout, QPointF at, const SeriesLook& look,
                               const QString& name, const QString& label);

private:
    double top_;
};

// A horizontal rule of a table.
toolkit::ReportLine rule(const QString& name, double left, double right, double y, double thickness = 0.6);

}  // namespace report
