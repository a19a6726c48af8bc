/*
 * Resets both arrays of the score sheet to zero, raw scores first.
 */
#include "engine/test_scores.h"

namespace engine {

void ScoreSheet::clear()
{
    for (auto& raw : RawScore)
        raw = 0;
    for (auto& stanine : Stanine)
        stanine = 0;
}

}  // namespace engine
