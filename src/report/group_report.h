#pragma once
// The group profile page: how many results and of which period, the chart
// of the twelve scales' means with one standard deviation either side, and a
// table per scale of the count, mean, deviation and share of each score.

#include "report/group_stats.h"
#include "toolkit/report_model.h"

namespace report {

toolkit::ReportLayout groupLayout(const GroupFigures& figures, const Period& period);

// The page, without windows.
toolkit::BuiltReport buildGroupPage(const GroupFigures& figures, const Period& period);

}  // namespace report
