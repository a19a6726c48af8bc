/*
 * Counts each scale's scores from 1 to 9 into a nine-slot histogram per scale as results arrive,
 * and works out count, mean and deviation from those histograms only when scale() is asked.
 * groupFigures reads the results table one row at a time. It skips rows whose Dat lies outside the
 * period and hands each kept row's twelve scale values to GroupFigures::add.
 */
#include "report/group_stats.h"

#include "engine/scales.h"
#include "store/table/table.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace report {
namespace {

auto dayOf(const store::Date& d) { return std::make_tuple(d.year, d.month, d.day); }

}  // namespace

void GroupFigures::add(const std::array<const store::Value*, 12>& scores)
{
    ++results_;
    for (int scale = 0; scale < engine::kScaleCount; ++scale) {
        // Only stored integers count: a score held as a double or as text is skipped, although its
        // result is still counted in results_.
        const auto* score = std::get_if<std::int64_t>(scores[scale]);
        if (score && *score >= 1 && *score <= 9)
            ++scores_[scale][*score - 1];
    }
}

ScaleFigures GroupFigures::scale(int number) const
{
    ScaleFigures figures;
    // at() throws std::out_of_range for a number outside 1 to 12.
    figures.scores = scores_.at(number - 1);
    // Scores are whole numbers, so the sums are exact.
    std::int64_t sum = 0;
    std::int64_t squares = 0;
    for (int score = 1; score <= 9; ++score) {
        const std::int64_t n = figures.scores[score - 1];
        figures.count += n;
        sum += n * score;
        squares += n * score * score;
    }
    if (figures.count > 0)
        figures.mean = double(sum) / double(figures.count);
    if (figures.count > 1) {
        const double n = double(figures.count);
        // This is the sum-of-squares form of the sample variance. Scores 2, 4, 4 give sum 10 and
        // squares 36, so (36 - 100/3) / 2 = 4/3. Rounding can leave a zero variance slightly
        // negative, which is why max clamps it before sqrt.
        const double spread = (double(squares) - double(sum) * double(sum) / n) / (n - 1);
        figures.deviation = std::sqrt(std::max(spread, 0.0));
    }
    return figures;
}

bool Period::holds(const store::Value& date) const
{
    if (open())
        return true;
    const auto* d = std::get_if<store::Date>(&date);
    if (!d || !d->valid())
        return false;
    return (!since || dayOf(*since) <= dayOf(*d)) && (!until || dayOf(*d) <= dayOf(*until));
}

GroupFigures groupFigures(const store::Table& results, const Period& period)
{
    const int dat = results.fieldIndex("Dat");
    std::array<int, engine::kScaleCount> tips{};
    for (int k = 0; k < engine::kScaleCount; ++k)
        tips[k] = results.fieldIndex(engine::kScales[k].field);
    GroupFigures figures;
    results.forEachRow([&](std::vector<store::Value>&& row) {
        if (!period.holds(row[dat]))
            return;
        std::array<const store::Value*, engine::kScaleCount> scores{};
        for (int k = 0; k < engine::kScaleCount; ++k)
            scores[k] = &row[tips[k]];
        figures.add(scores);
    });
    return figures;
}

}  // namespace report
