#pragma once
// The demonstration items of the sample data directory stand in for the
// licensed texts, which come only with a licensed copy of the questionnaire.
// Each begins with one known marker, so the program and fpi-data can tell an
// examination on them from one on the questionnaire.

#include <string>
#include <string_view>

namespace store {

inline constexpr std::string_view kDemonstrationItemMarker = "Демонстрационный вопрос";

// The text of demonstration item `number`: the marker, the number, and where
// the real texts come from.
std::string demonstrationItemText(int number);

// True when `text` is a demonstration item's (it begins with the marker).
bool isDemonstrationItem(std::string_view text);

}  // namespace store
