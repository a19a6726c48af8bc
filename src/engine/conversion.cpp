/*
 * Maps raw scores to scale scores from 1 to 9 through twelve fixed tables, one per scale, indexed
 * by scale number minus one. Each table records its last listed raw score, and convertScale clamps
 * anything outside 0 to that score before indexing.
 */
#include "engine/conversion.h"

#include <array>

namespace engine {
namespace {

// Scale score by raw score 0, 1, 2, ...; each row ends with its last raw score.
constexpr int kMaxRows = 18;
// score holds last + 1 used entries; the remaining slots up to kMaxRows are zero and never read,
// because higher raw scores are clamped.
struct Table {
    int last;
    std::array<std::uint8_t, kMaxRows> score;
};

constexpr std::array<Table, 12> kTables = {{
    {17, {1, 1, 4, 4, 5, 5, 6, 7, 7, 8, 8, 8, 8, 9, 9, 9, 9, 9}},
    {13, {1, 1, 3, 4, 5, 5, 7, 8, 8, 8, 9, 9, 9, 9}},
    {14, {1, 3, 4, 4, 5, 6, 6, 7, 7, 8, 8, 8, 9, 9, 9}},
    {11, {1, 3, 4, 5, 6, 7, 7, 8, 8, 9, 9, 9}},
    {14, {1, 1, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 7, 8, 9}},
    {10, {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9}},
    {10, {1, 3, 4, 5, 6, 7, 8, 8, 9, 9, 9}},
    {10, {1, 3, 5, 6, 6, 7, 7, 8, 9, 9, 9}},
    {13, {1, 1, 1, 2, 3, 3, 4, 5, 5, 6, 8, 8, 9, 9}},
    {12, {1, 1, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9, 9}},
    {14, {1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 8, 8, 9, 9, 9}},
    {15, {1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 8, 8, 9, 9, 9, 9}},
}};

}  // namespace

// The scale must be 1 to 12; nothing here checks it.
int lastRawScore(int scale) { return kTables[scale - 1].last; }

std::int32_t convertScale(int scale, std::int32_t raw)
{
    const Table& table = kTables[scale - 1];
    if (raw < 0)
        return 1;
    // Example: scale 4 lists raw scores up to 11, so a raw score of 12 gives 9.
    if (raw > table.last)
        return 9;
    return table.score[raw];
}

void convertScores(ScoreSheet& sheet)
{
    for (int s = 1; s <= 12; ++s)
        sheet.setStanine(s, convertScale(s, sheet.raw(s)));
}

}  // namespace engine
