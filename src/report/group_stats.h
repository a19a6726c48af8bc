#pragma once
// The figures of a group of results: per scale, how many results have a
// score of 1 to 9 there, their mean and standard deviation, and how many
// have each score. Free of Qt; the results are read once, one row at a time.

#include "store/table/value.h"

#include <array>
#include <cstdint>
#include <optional>

namespace store {
class Table;
}

namespace report {

struct ScaleFigures {
    std::int64_t count = 0;                    // results with a score of 1 to 9
    std::array<std::int64_t, 9> scores{};      // how many have 1, 2, ... 9
    double mean = 0;                           // 0 when count is 0
    double deviation = 0;                      // sample standard deviation; 0 when count < 2
};

class GroupFigures {
public:
    // One result's twelve scale values as stored: whole numbers 1 to 9 count
    // on their scale, anything else (blank, out of range, text) on none.
    void add(const std::array<const store::Value*, 12>& scores);

    std::int64_t results() const { return results_; }
    ScaleFigures scale(int number) const;   // 1 to 12

private:
    std::int64_t results_ = 0;
    std::array<std::array<std::int64_t, 9>, 12> scores_{};
};

// The period a group covers; either end may be open. Both ends belong to it.
struct Period {
    std::optional<store::Date> since;
    std::optional<store::Date> until;

    bool open() const { return !since && !until; }
    // A result without a valid date belongs only to a period open at both ends.
    bool holds(const store::Value& date) const;
};

// The figures of the visible rows of the results table examined within the
// period. Failures raise store::StoreError.
GroupFigures groupFigures(const store::Table& results, const Period& period);

}  // namespace report
