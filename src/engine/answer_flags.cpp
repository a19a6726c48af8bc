/*
 * Builds the operator's plausibility flags from timed answers. It counts too-fast and too-slow
 * answers and finds the longest run of identical answers, comparing each with the single static
 * FlagThresholds. Each flag comes out as a Russian sentence, with Russian plural forms and seconds
 * written with a decimal comma.
 */
#include "engine/answer_flags.h"

#include <algorithm>

namespace engine {
namespace {

// The word a Russian count takes: `one` after 1 (21, 31…), `few` after 2 to 4
// (22…), `many` after the rest and after 11 to 14.
std::string counted(std::int64_t n, const char* one, const char* few, const char* many)
{
    // Example: 112 has lastTwo 12, giving many; 22 gives few; 21 gives one.
    const std::int64_t lastTwo = n % 100;
    const std::int64_t last = n % 10;
    if (lastTwo >= 11 && lastTwo <= 14)
        return many;
    if (last == 1)
        return one;
    return last >= 2 && last <= 4 ? few : many;
}

// 800 → "0,8", 1500 → "1,5", 60000 → "60": seconds with a decimal comma.
std::string seconds(std::int64_t ms)
{
    std::string text = std::to_string(ms / 1000);
    // Tenths are truncated, not rounded: 1550 gives "1,5", and hundredths are dropped.
    if (const std::int64_t tenths = (ms % 1000) / 100; tenths != 0)
        text += "," + std::to_string(tenths);
    return text;
}

int longestRun(const std::vector<TimedAnswer>& answers)
{
    int longest = 0;
    int run = 0;
    for (size_t i = 0; i < answers.size(); ++i) {
        // A run restarts at 1 whenever the answer differs from the one before; no answers give 0.
        run = i > 0 && answers[i].yes == answers[i - 1].yes ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace

const FlagThresholds& flagThresholds()
{
    // The function-local static is built once, on the first call.
    static const FlagThresholds thresholds;
    return thresholds;
}

std::vector<std::string> plausibilityFlags(const std::vector<TimedAnswer>& answers, bool resumed)
{
    const FlagThresholds& t = flagThresholds();
    std::vector<std::string> flags;
    const auto total = static_cast<std::int64_t>(answers.size());
    const auto fast = std::count_if(answers.begin(), answers.end(),
                                    [&](const TimedAnswer& a) { return a.milliseconds < t.fastMs; });
    // fast > 0 stops a zero share from flagging a protocol with no fast answers. With the
    // defaults, 12 fast answers out of 114 (at least 11.4) raise the flag and 11 do not.
    if (total > 0 && fast > 0 && static_cast<double>(fast) >= t.fastShare * static_cast<double>(total))
        flags.push_back("Много очень быстрых ответов (" + std::to_string(fast) + " из " + std::to_string(total) +
                        " быстрее " + seconds(t.fastMs) + " с)");
    if (const int run = longestRun(answers); run >= t.longString)
        flags.push_back("Один и тот же ответ " + std::to_string(run) + " " + counted(run, "раз", "раза", "раз") + " подряд");
    const auto slow = std::count_if(answers.begin(), answers.end(),
                                    [&](const TimedAnswer& a) { return a.milliseconds > t.pauseMs; });
    // Only answers strictly longer than pauseMs count; exactly 60000 ms is not a pause.
    if (slow > 0)
        flags.push_back("Долгие паузы (" + std::to_string(slow) + " " + counted(slow, "ответ", "ответа", "ответов") + " дольше " +
                        seconds(t.pauseMs) + " с)");
    if (resumed)
        flags.push_back("Обследование прерывалось");
    return flags;
}

}  // namespace engine
