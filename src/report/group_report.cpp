/*
 * Lays out the one-page group profile: a header with the result count and period, a chart of each
 * scale's mean with a one-deviation bar, a legend, and a table of counts, means, deviations and
 * the share of results at each score 1 to 9. groupLayout places these top to bottom. The legend
 * starts a fixed gap below the chart's bottom, and the table a fixed gap below the legend.
 * buildGroupPage renders the layout with a resolver that refuses any table, since every text is
 * written out already.
 */
#include "report/group_report.h"

#include "binding/display_text.h"
#include "engine/scales.h"
#include "report/profile_chart.h"
#include "toolkit/report_build.h"

#include <QLocale>

#include <algorithm>
#include <stdexcept>

namespace report {
namespace {

// The chart starts 150 down the page, below the two header lines placed at 32 and 60.
constexpr double kChartTop = 150;
// Half the height of the end ticks of a deviation bar and of its legend sample.
constexpr double kBarTick = 4;
// How far above a scale's row middle the mean's number sits, so it clears the bar.
constexpr double kMeanLabelRise = 10;
constexpr double kLegendGap = 28;
constexpr double kTableGap = 50;
constexpr double kTableRow = 20;
// The table's columns: count, mean, deviation, then the nine scores.
constexpr double kCountMiddle = 275;
constexpr double kMeanMiddle = 322;
constexpr double kDeviationMiddle = 372;
// The nine score columns start at 400 and are 36 wide: scoreMiddle puts score 1 at 418, score 9 at
// 706, and the table's right edge falls at 724.
constexpr double kScoresLeft = 400;
constexpr double kScoreColumn = 36;

// Fixed digits in the current locale's decimal mark, with group separators turned off so larger
// values print as one unbroken number.
QString decimal(double v, int digits)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(v, 'f', digits);
}

QString periodText(const Period& period)
{
    // Dereferenced without a check: each use below is guarded by the test of the same end of the
    // period.
    const auto day = [](const std::optional<store::Date>& d) { return binding::displayText(*d); };
    // An open end of the period is left out of the text; with neither end the whole time is meant.
    if (period.since && period.until)
        return QStringLiteral("за период с %1 по %2").arg(day(period.since), day(period.until));
    if (period.since)
        return QStringLiteral("за период с %1").arg(day(period.since));
    if (period.until)
        return QStringLiteral("за период по %1").arg(day(period.until));
    return QStringLiteral("за всё время");
}

void addHeader(toolkit::ReportLayout& layout, const GroupFigures& figures, const Period& period)
{
    toolkit::ReportFont title = arialFont(12, true);
    title.underline = true;
    layout.texts.push_back({QStringLiteral("Title"), QRectF(28, 32, 512, 18), title,
                            {QStringLiteral("Групповой профиль")}, true});
    layout.texts.push_back({QStringLiteral("Count"), QRectF(28, 60, 512, 20), arialFont(10, true),
                            {QStringLiteral("Результатов: %1 (%2)").arg(figures.results()).arg(periodText(period))},
                            true});
}

// A bar of one standard deviation either side of the mean, kept on the axis.
void addDeviationBar(toolkit::ReportLayout& layout, const ProfileChart& chart, int scale, const ScaleFigures& f)
{
    const double y = chart.rowMiddle(scale);
    // The bar is clamped to the 1 to 9 score range: a mean of 8.2 with a deviation of 1.5 runs
    // from 6.7 to 9, not to 9.7.
    const double from = chart.x(std::max(1.0, f.mean - f.deviation));
    const double to = chart.x(std::min(9.0, f.mean + f.deviation));
    const QString name = QStringLiteral("Deviation%1").arg(scale);
    layout.lines.push_back({name, QPointF(from, y), QPointF(to, y), 1});
    layout.lines.push_back({name, QPointF(from, y - kBarTick), QPointF(from, y + kBarTick), 1});
    layout.lines.push_back({name, QPointF(to, y - kBarTick), QPointF(to, y + kBarTick), 1});
}

void addChart(toolkit::ReportLayout& layout, const GroupFigures& figures, const ProfileChart& chart)
{
    chart.addGrid(layout);
    SeriesScores means;
    for (int scale = 1; scale <= engine::kScaleCount; ++scale) {
        const ScaleFigures f = figures.scale(scale);
        // A scale with no results gets no bar and no mean label, and its entry in means is not set
        // here.
        if (f.count == 0)
            continue;
        means[scale - 1] = f.mean;
        addDeviationBar(layout, chart, scale, f);
        layout.texts.push_back(centredText(QStringLiteral("Mean%1").arg(scale),
                                           QPointF(chart.x(f.mean), chart.rowMiddle(scale) - kMeanLabelRise),
                                           arialFont(7, true), decimal(f.mean, 1)));
    }
    chart.addSeries(layout, means, seriesLook(0));
}

double addLegend(toolkit::ReportLayout& layout, double top)
{
    ProfileChart::addLegendEntry(layout, QPointF(ProfileChart::kLeft, top), seriesLook(0),
                                 QStringLiteral("Legend1"), QStringLiteral("среднее"));
    // The deviation sample starts at the chart axis's left, 44 long with end ticks like a real
    // bar, its text 8 past the sample's end.
    const double left = ProfileChart::kAxisLeft;
    const QString name = QStringLiteral("Legend2");
    layout.lines.push_back({name, QPointF(left, top), QPointF(left + 44, top), 1});
    layout.lines.push_back({name, QPointF(left, top - kBarTick), QPointF(left, top + kBarTick), 1});
    layout.lines.push_back({name, QPointF(left + 44, top - kBarTick), QPointF(left + 44, top + kBarTick), 1});
    layout.texts.push_back(leftText(name, left + 52, top, arialFont(10),
                                    QStringLiteral("стандартное отклонение в обе стороны")));
    // Returns the top it was given, so the table's gap is measured from the legend's line.
    return top;
}

double scoreMiddle(int score) { return kScoresLeft + kScoreColumn * (score - 0.5); }

void addTableRow(toolkit::ReportLayout& layout, int scale, double middle, const ScaleFigures& f)
{
    const toolkit::ReportFont font = arialFont(8);
    const QString row = QString::number(scale);
    layout.texts.push_back(leftText(QStringLiteral("Name") + row, ProfileChart::kLeft + 2, middle, font,
                                    QStringLiteral("%1. %2").arg(scale).arg(scaleName(scale))));
    layout.texts.push_back(centredText(QStringLiteral("N") + row, QPointF(kCountMiddle, middle), font,
                                       QString::number(f.count)));
    layout.texts.push_back(centredText(QStringLiteral("M") + row, QPointF(kMeanMiddle, middle), font,
                                       f.count > 0 ? decimal(f.mean, 2) : QStringLiteral("–")));
    layout.texts.push_back(centredText(QStringLiteral("SD") + row, QPointF(kDeviationMiddle, middle), font,
                                       f.count > 1 ? decimal(f.deviation, 2) : QStringLiteral("–")));
    for (int score = 1; score <= 9; ++score) {
        // Each share is that score's count as a percent of the scale's results: 3 of 12 shows
        // 25.0; with no results every share is 0.
        const double share = f.count > 0 ? 100.0 * double(f.scores[score - 1]) / double(f.count) : 0;
        layout.texts.push_back(centredText(QStringLiteral("P%1_%2").arg(scale).arg(score),
                                           QPointF(scoreMiddle(score), middle), font, decimal(share, 1)));
    }
}

void addTable(toolkit::ReportLayout& layout, const GroupFigures& figures, double top)
{
    const double right = kScoresLeft + 9 * kScoreColumn;
    // The caption sits half a row above the top rule. The header's middle is half a row below it,
    // and scale n's middle is n rows below the header's.
    layout.texts.push_back(leftText(QStringLiteral("TableCaption"), ProfileChart::kLeft, top - kTableRow / 2,
                                    arialFont(9),
                                    QStringLiteral("Оценки 1-9: доля результатов с каждой оценкой, %")));
    const double head = top + kTableRow / 2;
    const toolkit::ReportFont bold = arialFont(8, true);
    layout.texts.push_back(leftText(QStringLiteral("HeadScale"), ProfileChart::kLeft + 2, head, bold,
                                    QStringLiteral("Шкала")));
    layout.texts.push_back(centredText(QStringLiteral("HeadN"), QPointF(kCountMiddle, head), bold,
                                       QStringLiteral("Число")));
    layout.texts.push_back(centredText(QStringLiteral("HeadM"), QPointF(kMeanMiddle, head), bold,
                                       QStringLiteral("Среднее")));
    layout.texts.push_back(centredText(QStringLiteral("HeadSD"), QPointF(kDeviationMiddle, head), bold,
                                       QStringLiteral("Ст. откл.")));
    for (int score = 1; score <= 9; ++score)
        layout.texts.push_back(centredText(QStringLiteral("HeadP%1").arg(score), QPointF(scoreMiddle(score), head),
                                           bold, QString::number(score)));
    for (int scale = 1; scale <= engine::kScaleCount; ++scale)
        addTableRow(layout, scale, head + scale * kTableRow, figures.scale(scale));
    layout.lines.push_back(rule(QStringLiteral("TableTop"), ProfileChart::kLeft, right, top, 1));
    layout.lines.push_back(rule(QStringLiteral("TableHead"), ProfileChart::kLeft, right, top + kTableRow));
    // The bottom rule lies kScaleCount plus one rows below the top, closing the header row and one
    // row per scale.
    layout.lines.push_back(rule(QStringLiteral("TableBottom"), ProfileChart::kLeft, right,
                                top + kTableRow * (engine::kScaleCount + 1), 1));
}

}  // namespace

toolkit::ReportLayout groupLayout(const GroupFigures& figures, const Period& period)
{
    toolkit::ReportLayout layout;
    layout.pageSizeMm = QSizeF(210.1, 297.1);
    addHeader(layout, figures, period);
    const ProfileChart chart(kChartTop);
    addChart(layout, figures, chart);
    const double legendEnd = addLegend(layout, chart.bottom() + kLegendGap);
    addTable(layout, figures, legendEnd + kTableGap);
    return layout;
}

toolkit::BuiltReport buildGroupPage(const GroupFigures& figures, const Period& period)
{
    // The page refers to no table: its texts are written out already.
    const toolkit::FieldResolver none = [](const QString& table, const QString&) -> QString {
        // Throwing makes any table reference in the layout fail the build instead of printing an
        // empty text.
        throw std::runtime_error("Неизвестная таблица: " + table.toStdString());
    };
    return *toolkit::buildReport(groupLayout(figures, period), none);
}

}  // namespace report
