/*
 * Reads the current result row and, in a single pass over the results table, the same subject's
 * earlier results, keeping the latest five. It then lays out one page from the profile: the result
 * report's header, a title, the chart with one series per shown result, the current result's score
 * labels, a legend and a score table. The legend and table are stacked from the chart's bottom
 * downwards. profileResolver answers the header's tbResult references from the profile, so
 * building the page needs no table.
 */
#include "report/profile_report.h"

#include "binding/display_text.h"
#include "engine/scales.h"
#include "report/profile_chart.h"
#include "report/result_report.h"
#include "store/table/table.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace report {
namespace {

// These are fixed vertical positions and gaps in layout units. The legend and table have no fixed
// place: they follow from the chart's bottom.
constexpr double kTitleY = 105;
constexpr double kChartTop = 165;
constexpr double kLegendGap = 28;
constexpr double kLegendPitch = 18;
constexpr double kTableGap = 28;
constexpr double kTableRow = 20;
constexpr double kTableColumn = 70;
constexpr double kScoreLabelRise = 10;

// ---- the subject's results ---------------------------------------------------------

QString folded(const store::Value& name)
{
    // A null name folds to the empty string. Trimming and case folding make " Иванов " and
    // "иванов" compare equal.
    return store::isNull(name) ? QString() : binding::displayText(name).trimmed().toCaseFolded();
}

bool blank(const store::Value& name) { return folded(name).isEmpty(); }

// Where a result stands among the subject's: by date (none first), then NN.
auto orderOf(const Examination& e)
{
    const auto* date = std::get_if<store::Date>(&e.date);
    const store::Date d = date && date->valid() ? *date : store::Date{};
    // Tuples compare field by field, so results of the same day are ordered by NN. For example,
    // (2020, 3, 5, 7) comes before (2020, 3, 5, 12).
    return std::make_tuple(d.year, d.month, d.day, e.number);
}

bool earlierThan(const Examination& a, const Examination& b) { return orderOf(a) < orderOf(b); }

// A NN that is not a whole number counts as 0.
std::int64_t numberOf(const store::Value& v)
{
    const auto* n = std::get_if<std::int64_t>(&v);
    return n ? *n : 0;
}

// Keeps the latest kEarlierShown of the results offered, oldest first.
void keepLatest(std::vector<Examination>& kept, Examination e)
{
    // upper_bound keeps the vector sorted oldest first and places an equal key after the ones
    // already there. On the sixth insertion the front element, the oldest, is dropped.
    kept.insert(std::upper_bound(kept.begin(), kept.end(), e, earlierThan), std::move(e));
    if (kept.size() > size_t(kEarlierShown))
        kept.erase(kept.begin());
}

// ---- the page ---------------------------------------------------------------------

std::optional<double> chartScore(const store::Value& v)
{
    // Only whole numbers 1 to 9 are plotted. A 0, a 10, text or a blank gives no point, which
    // breaks the line at that scale.
    const auto* n = std::get_if<std::int64_t>(&v);
    if (n && *n >= 1 && *n <= 9)
        return double(*n);
    return std::nullopt;
}

SeriesScores seriesOf(const Examination& e)
{
    // The optionals start empty, so any scale the loop does not reach has no point.
    SeriesScores scores;
    for (int i = 0; i < engine::kScaleCount; ++i)
        scores[i] = chartScore(e.scores[i]);
    return scores;
}

// A score in the table: whole numbers as stored, anything else a dash.
QString tableScore(const store::Value& v)
{
    const auto* n = std::get_if<std::int64_t>(&v);
    // A dash is shown for a blank, text or a fractional value.
    return n ? QString::number(*n) : QStringLiteral("–");
}

QString dateLabel(const store::Value& date)
{
    const QString text = binding::displayText(date);
    // A result whose date displays as nothing is labelled "без даты" in both the legend and the
    // table header.
    return text.isEmpty() ? QStringLiteral("без даты") : text;
}

// The results shown, oldest first: the earlier ones, then the page's own.
std::vector<const Examination*> shownResults(const SubjectProfile& profile)
{
    std::vector<const Examination*> shown;
    for (const Examination& e : profile.earlier)
        shown.push_back(&e);
    // The current result always comes last, after the earlier ones, which are already oldest
    // first.
    shown.push_back(&profile.current);
    return shown;
}

int lookIndex(const SubjectProfile& profile, size_t shownIndex)
{
    // The last shown index is the current result and gets look 0. Earlier results get their index
    // plus one. With three earlier results, indices 0, 1 and 2 get looks 1, 2 and 3, and index 3
    // gets look 0.
    return shownIndex == profile.earlier.size() ? 0 : int(shownIndex) + 1;
}

void addCurrentScoreLabels(toolkit::ReportLayout& layout, const ProfileChart& chart, const Examination& current)
{
    for (int scale = 1; scale <= engine::kScaleCount; ++scale)
        if (const std::optional<double> score = chartScore(current.scores[scale - 1]))
            layout.texts.push_back(centredText(QStringLiteral("Score%1").arg(scale),
                                               QPointF(chart.x(*score), chart.rowMiddle(scale) - kScoreLabelRise),
                                               arialFont(7, true), QString::number(*score)));
}

double addLegend(toolkit::ReportLayout& layout, const SubjectProfile& profile, double top)
{
    layout.texts.push_back(leftText(QStringLiteral("LegendTitle"), ProfileChart::kLeft, top, arialFont(10, true),
                                    QStringLiteral("Обозначения:")));
    const std::vector<const Examination*> shown = shownResults(profile);
    // The first entry shares the title's row, placed at kAxisLeft to the right of it. The returned
    // y lies below the last entry: with two earlier results plus the current one, it is top + 3 ×
    // 18 = top + 54.
    double y = top;
    for (size_t i = 0; i < shown.size(); ++i) {
        QString label = dateLabel(shown[i]->date);
        if (shown[i] == &profile.current)
            label += QStringLiteral(" (этот результат)");
        ProfileChart::addLegendEntry(layout, QPointF(ProfileChart::kAxisLeft, y), seriesLook(lookIndex(profile, i)),
                                     QStringLiteral("Legend%1").arg(i + 1), label);
        y += kLegendPitch;
    }
    return y;
}

void addScoreTable(toolkit::ReportLayout& layout, const SubjectProfile& profile, double top)
{
    const std::vector<const Examination*> shown = shownResults(profile);
    // The table has one 70-unit column per shown result, starting at kAxisLeft. Six results give
    // right = 300 + 420 = 720.
    const double right = ProfileChart::kAxisLeft + kTableColumn * double(shown.size());
    // Scale n's row is centred at headerMiddle + n × kTableRow, one row below the header for each
    // scale.
    const double headerMiddle = top + kTableRow / 2;
    layout.texts.push_back(leftText(QStringLiteral("TableTitle"), ProfileChart::kLeft + 2, headerMiddle,
                                    arialFont(9, true), QStringLiteral("Шкала")));
    for (size_t i = 0; i < shown.size(); ++i) {
        const double middle = ProfileChart::kAxisLeft + kTableColumn * (double(i) + 0.5);
        // The current result's column is set in bold.
        const bool current = shown[i] == &profile.current;
        layout.texts.push_back(centredText(QStringLiteral("Date%1").arg(i + 1), QPointF(middle, headerMiddle),
                                           arialFont(9, true), dateLabel(shown[i]->date)));
        for (int scale = 1; scale <= engine::kScaleCount; ++scale)
            layout.texts.push_back(centredText(QStringLiteral("Cell%1_%2").arg(scale).arg(i + 1),
                                               QPointF(middle, headerMiddle + scale * kTableRow),
                                               arialFont(9, current), tableScore(shown[i]->scores[scale - 1])));
    }
    for (int scale = 1; scale <= engine::kScaleCount; ++scale)
        layout.texts.push_back(leftText(QStringLiteral("Name%1").arg(scale), ProfileChart::kLeft + 2,
                                        headerMiddle + scale * kTableRow, arialFont(9),
                                        QStringLiteral("%1. %2").arg(scale).arg(scaleName(scale))));
    layout.lines.push_back(rule(QStringLiteral("TableTop"), ProfileChart::kLeft, right, top, 1));
    layout.lines.push_back(rule(QStringLiteral("TableHead"), ProfileChart::kLeft, right, top + kTableRow));
    // The bottom rule lies below the header row and twelve scale rows: top + 20 × 13 = top + 260.
    layout.lines.push_back(rule(QStringLiteral("TableBottom"), ProfileChart::kLeft, right,
                                top + kTableRow * (engine::kScaleCount + 1), 1));
}

}  // namespace

SubjectProfile profileOfCurrentRow(const store::Table& results)
{
    SubjectProfile profile;
    // The current result and the subject's names are taken from the row the table is on, before
    // the full pass.
    profile.surname = results.field("F");
    profile.firstName = results.field("I");
    profile.patronymic = results.field("O");
    profile.current.number = numberOf(results.field("NN"));
    profile.current.date = results.field("Dat");
    for (int i = 0; i < engine::kScaleCount; ++i)
        profile.current.scores[i] = results.field(engine::kScales[i].field);
    // With all three names blank no rows are matched, so the profile has no earlier results.
    if (blank(profile.surname) && blank(profile.firstName) && blank(profile.patronymic))
        return profile;

    const QString surname = folded(profile.surname), firstName = folded(profile.firstName),
                  patronymic = folded(profile.patronymic);
    // Field positions are looked up once, so each row in the pass is read by index.
    const int f = results.fieldIndex("F"), i = results.fieldIndex("I"), o = results.fieldIndex("O");
    const int nn = results.fieldIndex("NN"), dat = results.fieldIndex("Dat");
    std::array<int, engine::kScaleCount> tips{};
    for (int k = 0; k < engine::kScaleCount; ++k)
        tips[k] = results.fieldIndex(engine::kScales[k].field);
    results.forEachRow([&](std::vector<store::Value>&& row) {
        Examination e{numberOf(row[nn]), std::move(row[dat]), {}};
        // The current row is skipped by its NN, as is any other row with that NN. Rows not
        // strictly earlier, or belonging to another subject, are skipped too. Scores are moved
        // only for rows that are kept.
        if (e.number == profile.current.number || !earlierThan(e, profile.current) || folded(row[f]) != surname ||
            folded(row[i]) != firstName || folded(row[o]) != patronymic)
            return;
        for (int k = 0; k < engine::kScaleCount; ++k)
            e.scores[k] = std::move(row[tips[k]]);
        keepLatest(profile.earlier, std::move(e));
    });
    return profile;
}

toolkit::ReportLayout profileLayout(const SubjectProfile& profile)
{
    toolkit::ReportLayout layout;
    layout.pageSizeMm = QSizeF(210.1, 297.1);
    // The header boxes reference tbResult's F, I, O and Dat fields, which profileResolver answers
    // from the profile.
    layout.texts = headerBoxes();
    layout.texts.push_back(leftText(QStringLiteral("Title"), ProfileChart::kLeft, kTitleY, arialFont(12, true),
                                    QStringLiteral("Профиль по шкалам")));
    const ProfileChart chart(kChartTop);
    chart.addGrid(layout);
    const std::vector<const Examination*> shown = shownResults(profile);
    // Series are drawn in shown order, oldest first and the current one last, each with the same
    // look as its legend entry.
    for (size_t i = 0; i < shown.size(); ++i)
        chart.addSeries(layout, seriesOf(*shown[i]), seriesLook(lookIndex(profile, i)));
    addCurrentScoreLabels(layout, chart, profile.current);
    // The legend starts kLegendGap below the chart, and the table starts kTableGap below the
    // legend's last entry.
    const double legendEnd = addLegend(layout, profile, chart.bottom() + kLegendGap);
    addScoreTable(layout, profile, legendEnd + kTableGap);
    return layout;
}

toolkit::FieldResolver profileResolver(const SubjectProfile& profile)
{
    // The lambda captures profile by reference, so the profile must outlive the resolver and any
    // report that uses it.
    return [&profile](const QString& table, const QString& field) {
        if (table != QLatin1String("tbResult"))
            throw std::runtime_error("Неизвестная таблица: " + table.toStdString());
        if (field == QLatin1String("F"))
            return binding::displayText(profile.surname);
        if (field == QLatin1String("I"))
            return binding::displayText(profile.firstName);
        if (field == QLatin1String("O"))
            return binding::displayText(profile.patronymic);
        if (field == QLatin1String("Dat"))
            return binding::displayText(profile.current.date);
        throw std::runtime_error("Неизвестное поле: " + field.toStdString());
    };
}

toolkit::BuiltReport buildProfilePage(const SubjectProfile& profile)
{
    // Without a progress callback the build cannot be cancelled.
    return *toolkit::buildReport(profileLayout(profile), profileResolver(profile));
}

}  // namespace report
