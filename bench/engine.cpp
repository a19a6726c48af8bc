// Scoring one answer and converting the twelve scales.
#include "engine/conversion.h"
#include "engine/scoring_key.h"
#include "engine/test_scores.h"

#include <benchmark/benchmark.h>

static void ScoreOneAnswer(benchmark::State& state)
{
    engine::ScoreSheet sheet{};
    std::int32_t item = 1;
    bool yes = true;
    for (auto _ : state) {
        engine::scoreItem(sheet, item, yes);
        benchmark::DoNotOptimize(sheet);
        // Items run 1 to 114 and then wrap, so 114 is followed by 1.
        item = item == 114 ? 1 : item + 1;
        // Since 114 is even, the answer flips 114 times per cycle and each item gets the same
        // answer every time, e.g. item 1 always yes.
        yes = !yes;
    }
}
BENCHMARK(ScoreOneAnswer);

static void ConvertTwelveScales(benchmark::State& state)
{
    engine::ScoreSheet sheet{};
    // Scale s gets raw score s, so the twelve scales hold 1 to 12.
    for (int s = 1; s <= 12; ++s)
        sheet.RawScore[s - 1] = s;
    for (auto _ : state) {
        engine::convertScores(sheet);
        benchmark::DoNotOptimize(sheet);
    }
}
BENCHMARK(ConvertTwelveScales);

BENCHMARK_MAIN();
