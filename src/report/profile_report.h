#pragma once
// The profile page of one result: the subject's name and date as on the
// result report, the chart of the twelve scales with the same subject's
// earlier results beside it and a legend, and a table of the scores. Built
// without windows (profile_command.h shows it in the preview).

#include "store/table/value.h"
#include "toolkit/report_build.h"

#include <array>
#include <cstdint>
#include <vector>

namespace store {
class Table;
}

namespace report {

// One stored result as the profile shows it.
struct Examination {
    std::int64_t number = 0;   // NN
    store::Value date;
    std::array<store::Value, 12> scores;
};

struct SubjectProfile {
    store::Value surname, firstName, patronymic;
    Examination current;
    std::vector<Examination> earlier;   // oldest first
};

// How many earlier results a profile shows at most.
constexpr int kEarlierShown = 5;

// The profile of the results table's current row. Earlier results are the
// subject's (the same surname, name and patronymic, spaces around them and
// letter case aside) examined before it: an earlier date, or the same date
// and a smaller NN; a result without a date counts as the earliest. A subject
// whose three names are all blank has none. The table is read through once;
// failures raise store::StoreError.
SubjectProfile profileOfCurrentRow(const store::Table& results);

// The page's layout; field references of tbResult read the profile's own
// name and date (see profileResolver).
toolkit::ReportLayout profileLayout(const SubjectProfile& profile);
toolkit::FieldResolver profileResolver(const SubjectProfile& profile);

// The page, without windows.
toolkit::BuiltReport buildProfilePage(const SubjectProfile& profile);

}  // namespace report
