// Plausibility flags of fixed protocols: a careful one has none, a careless
// one exactly the expected sentences, and each bound is where it is said to be.
#include "engine/answer_flags.h"

#include <gtest/gtest.h>

namespace {

using engine::TimedAnswer;
using Flags = std::vector<std::string>;

// 114 answers: "Да" and "Нет" in runs of one to three, each after `ms`.
std::vector<TimedAnswer> careful(std::int64_t ms)
{
    std::vector<TimedAnswer> answers;
    for (int i = 0; i < 114; ++i)
        answers.push_back({(i / 3 + i % 2) % 2 == 0, ms + (i % 7) * 300});
    return answers;
}

}  // namespace

TEST(AnswerFlags, CarefulProtocolHasNone)
{
    EXPECT_EQ(engine::plausibilityFlags(careful(1500), false), Flags{});
    EXPECT_EQ(engine::plausibilityFlags({}, false), Flags{});
    EXPECT_EQ(engine::plausibilityFlags({}, true), Flags{"Обследование прерывалось"});
}

TEST(AnswerFlags, CarelessProtocolHasEachFlag)
{
    std::vector<TimedAnswer> answers;
    for (int i = 0; i < 25; ++i)
        answers.push_back({true, 2000});
    for (int i = 25; i < 114; ++i)
        answers.push_back({i % 2 == 0, 2000});
    for (int i = 40; i < 71; ++i)
        answers[static_cast<size_t>(i)].milliseconds = 500;
    answers[80].milliseconds = 70000;
    answers[90].milliseconds = 61000;
    EXPECT_EQ(engine::plausibilityFlags(answers, true),
              (Flags{"Много очень быстрых ответов (31 из 114 быстрее 0,8 с)", "Один и тот же ответ 25 раз подряд",
                     "Долгие паузы (2 ответа дольше 60 с)", "Обследование прерывалось"}));
}

TEST(AnswerFlags, BoundsAreWhereTheGuideSaysThey)
{
    // 0.8 s itself is not fast; 12 of 114 fast answers are a tenth, 11 are not.
    std::vector<TimedAnswer> answers = careful(1500);
    for (size_t i = 0; i < 11; ++i)
        answers[i].milliseconds = 799;
    answers[11].milliseconds = 800;
    EXPECT_EQ(engine::plausibilityFlags(answers, false), Flags{});
    answers[11].milliseconds = 0;
    EXPECT_EQ(engine::plausibilityFlags(answers, false),
              Flags{"Много очень быстрых ответов (12 из 114 быстрее 0,8 с)"});

    // A run of 19 is no flag, one of 22 is; a pause of exactly a minute neither.
    answers = careful(1500);
    for (size_t i = 10; i < 29; ++i)
        answers[i].yes = true;
    answers[9].yes = answers[29].yes = false;
    answers[50].milliseconds = 60000;
    EXPECT_EQ(engine::plausibilityFlags(answers, false), Flags{});
    answers[29].yes = answers[30].yes = answers[31].yes = true;
    answers[32].yes = false;
    answers[50].milliseconds = 60001;
    EXPECT_EQ(engine::plausibilityFlags(answers, false),
              (Flags{"Один и тот же ответ 22 раза подряд", "Долгие паузы (1 ответ дольше 60 с)"}));
}
