#pragma once
// The score sheet: twelve raw scores and the twelve scale scores they give.

#include <cstdint>

namespace engine {

// Twelve raw scores followed by twelve scale scores. The operations take the
// scale number, 1 to 12.
struct ScoreSheet {
    std::int32_t RawScore[12];
    std::int32_t Stanine[12];

    // Sets all 24 integers to 0, the raw scores first.
    void clear();
    std::int32_t raw(int scale) const { return RawScore[scale - 1]; }
    void setStanine(int scale, std::int32_t value) { Stanine[scale - 1] = value; }
    std::int32_t stanine(int scale) const { return Stanine[scale - 1]; }
};
static_assert(sizeof(ScoreSheet) == 24 * sizeof(std::int32_t), "24 integers, nothing else");

}  // namespace engine
