#pragma once
// Signs that a protocol may not reflect the subject: computed from the answers
// and their times, for the operator only. The thresholds are here and nowhere
// else; docs/ответы-и-признаки.md says where they come from.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// An answer as the flags see it: "Да" or "Нет", and the time from the item
// appearing to the press.
struct TimedAnswer {
    bool yes = false;
    std::int64_t milliseconds = 0;
};

struct FlagThresholds {
    // An answer faster than this cannot have followed a reading of the item.
    std::int64_t fastMs = 800;
    // Flagged when at least this share of the answers is that fast.
    double fastShare = 0.10;
    // The same answer this many times in a row or more.
    int longString = 20;
    // An answer slower than this: the subject left the item, or was interrupted.
    std::int64_t pauseMs = 60000;
};

// The thresholds in force.
const FlagThresholds& flagThresholds();

// The flags of a protocol, each one short Russian sentence, in a fixed order:
// fast answers, one answer in a row, long pauses, a resumed examination.
// None for an ordinary protocol, and none without answers.
std::vector<std::string> plausibilityFlags(const std::vector<TimedAnswer>& answers, bool resumed);

}  // namespace engine
