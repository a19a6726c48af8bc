#pragma once
// Conversion of raw scores into scale scores from 1 to 9, one table per scale.

#include "engine/test_scores.h"

#include <cstdint>

namespace engine {

// The last raw score that the scale's table lists.
int lastRawScore(int scale);

// The scale score of raw score `raw` on the scale (1 to 12). A raw score above
// the table's last raw score (possible on scale 5, or when the questionnaire
// repeats an item) gives 9; a negative one gives 1.
std::int32_t convertScale(int scale, std::int32_t raw);

// Converts the twelve raw scores of the sheet, scale by scale, writing each
// scale score into the sheet.
void convertScores(ScoreSheet& sheet);

}  // namespace engine
