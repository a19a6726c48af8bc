#pragma once
// The act of destruction that fpi-data erase writes: what was destroyed, when
// and by whom, and never whose data it was.

#include "store/change_log.h"
#include "toolkit/report_model.h"

#include <optional>
#include <string>

namespace report {

toolkit::BuiltReport buildErasureAct(const store::Erasure& erased, const std::string& directory,
                                     const std::optional<store::Date>& before);

}  // namespace report
