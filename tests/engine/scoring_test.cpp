/*
 * Checks the scoring key and the conversion of raw scores to stanines. scoreItem adds one answered
 * item to a ScoreSheet on each scale that keys that answer. convertScale maps one scale's raw
 * score to 1–9 through its table, and convertScores does this for a whole sheet. The tests pin
 * whole-questionnaire totals, single items, list sizes and overlap between scales, the shape of
 * every conversion table, and the scale catalogue.
 */
#include "engine/conversion.h"
#include "engine/scales.h"
#include "engine/scoring_key.h"
#include "engine/test_scores.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

using namespace engine;

namespace {

using Twelve = std::array<int, 12>;

Twelve raws(const ScoreSheet& sheet)
{
    Twelve r{};
    for (int s = 1; s <= 12; ++s)
        r[s - 1] = sheet.raw(s);
    return r;
}

// Scores items 1 to 114 on a fresh sheet, asking the callback for each item's answer.
template <typename Answer>
ScoreSheet answerAll(Answer answer)
{
    ScoreSheet sheet{};
    for (int item = 1; item <= 114; ++item)
        scoreItem(sheet, item, answer(item));
    return sheet;
}

Twelve converted(const Twelve& raw)
{
    Twelve out{};
    for (int s = 1; s <= 12; ++s)
        out[s - 1] = convertScale(s, raw[s - 1]);
    return out;
}

}  // namespace

TEST(ScoringKey, WholeQuestionnaireExamples)
{
    // With every answer yes, each raw score equals that scale's count of yes-keyed items; every
    // answer no gives the no-keyed counts, as ListSizesAndCoverage confirms.
    EXPECT_EQ(raws(answerAll([](int) { return true; })), (Twelve{16, 12, 14, 11, 7, 10, 10, 9, 13, 10, 13, 10}));
    EXPECT_EQ(raws(answerAll([](int) { return false; })), (Twelve{1, 1, 0, 0, 8, 0, 0, 1, 0, 2, 1, 5}));
    EXPECT_EQ(raws(answerAll([](int item) { return item % 2 == 1; })),
              (Twelve{8, 7, 3, 2, 3, 7, 6, 6, 5, 6, 5, 7}));
}

TEST(ScoringKey, SingleItems)
{
    for (bool yes : {true, false}) {
        ScoreSheet sheet{};
        scoreItem(sheet, 1, yes);
        // Item numbers outside 1 to 114, including the int extremes, add nothing to any scale for
        // either answer.
        for (int item : {0, -1, 115, 119, 120, 127, 128, 1000, INT32_MIN, INT32_MAX})
            scoreItem(sheet, item, yes);
        EXPECT_EQ(raws(sheet), Twelve{}) << "yes=" << yes;
    }

    ScoreSheet sheet{};
    // Item 29 answered yes counts on scales 6, 10 and 12; answered no it counts nowhere.
    scoreItem(sheet, 29, true);
    EXPECT_EQ(raws(sheet), (Twelve{0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1}));
    sheet = {};
    scoreItem(sheet, 29, false);
    EXPECT_EQ(raws(sheet), Twelve{});

    sheet = {};
    // Item 20 counts on scale 8 for yes and on scales 10 and 12 for no, so it is keyed both ways
    // across scales.
    scoreItem(sheet, 20, true);
    EXPECT_EQ(raws(sheet), (Twelve{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
    sheet = {};
    scoreItem(sheet, 20, false);
    EXPECT_EQ(raws(sheet), (Twelve{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1}));

    // A repeated item scores each time.
    sheet = {};
    // Nothing removes repeats: scoring item 29 twice gives raw 2 on scale 6.
    scoreItem(sheet, 29, true);
    scoreItem(sheet, 29, true);
    EXPECT_EQ(sheet.raw(6), 2);
}

TEST(ScoringKey, ListSizesAndCoverage)
{
    const int yesCounts[12] = {16, 12, 14, 11, 7, 10, 10, 9, 13, 10, 13, 10};
    const int noCounts[12] = {1, 1, 0, 0, 8, 0, 0, 1, 0, 2, 1, 5};
    // keyedAnswers sums the list sizes, and scalesOfItem maps each item to every scale on which
    // any answer of it is keyed.
    int keyedAnswers = 0;
    std::map<int, std::set<int>> scalesOfItem;
    std::set<int> bothAnswers;
    for (int s = 1; s <= 12; ++s) {
        const auto yes = yesItems(s);
        const auto no = noItems(s);
        EXPECT_EQ(static_cast<int>(yes.size()), yesCounts[s - 1]) << "scale " << s;
        EXPECT_EQ(static_cast<int>(no.size()), noCounts[s - 1]) << "scale " << s;
        keyedAnswers += static_cast<int>(yes.size() + no.size());
        for (int item : yes) {
            scalesOfItem[item].insert(s);
            // Within one scale, an item on the yes list must not be keyed for no.
            EXPECT_FALSE(keyed(s, item, false)) << "item " << item << " keyed both ways on scale " << s;
        }
        for (int item : no)
            scalesOfItem[item].insert(s);
    }
    // 154 keyed answers fall on 113 distinct items ranging from 2 to 114, so every item but 1 is
    // keyed somewhere.
    EXPECT_EQ(keyedAnswers, 154);
    EXPECT_EQ(scalesOfItem.size(), 113u);
    EXPECT_EQ(scalesOfItem.begin()->first, 2);
    EXPECT_EQ(scalesOfItem.rbegin()->first, 114);

    std::map<size_t, int> itemsBySpread;
    std::set<int> onThree;
    for (const auto& [item, scales] : scalesOfItem) {
        ++itemsBySpread[scales.size()];
        if (scales.size() == 3)
            onThree.insert(item);
        bool onYes = false, onNo = false;
        for (int s = 1; s <= 12; ++s) {
            onYes |= keyed(s, item, true);
            onNo |= keyed(s, item, false);
        }
        if (onYes && onNo)
            bothAnswers.insert(item);
    }
    // 76 items on one scale, 33 on two and 4 on three cover all 113 items, and 76 + 66 + 12 = 154
    // matches the keyed answer total.
    EXPECT_EQ(itemsBySpread[1], 76);
    EXPECT_EQ(itemsBySpread[2], 33);
    EXPECT_EQ(itemsBySpread[3], 4);
    EXPECT_EQ(onThree, (std::set<int>{20, 29, 59, 87}));
    EXPECT_EQ(bothAnswers, (std::set<int>{16, 20, 31, 33, 47, 59, 81, 87, 113}));

    // Every item of a derived scale is also keyed on a basic scale.
    for (int s = 10; s <= 12; ++s)
        for (bool yes : {true, false})
            for (int item : yes ? yesItems(s) : noItems(s)) {
                // Scales 10 to 12 only reuse items that the basic scales 1 to 9 already key.
                bool onBasic = false;
                for (int b = 1; b <= 9; ++b)
                    onBasic |= keyed(b, item, true) || keyed(b, item, false);
                EXPECT_TRUE(onBasic) << "item " << item;
            }
}

TEST(Conversion, Examples)
{
    EXPECT_EQ(converted(Twelve{}), (Twelve{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    // The all-yes totals reach 9 on most scales, but scale 5's 7 gives 3 because its table runs to
    // 14, and scales 10 and 12 give 8.
    EXPECT_EQ(converted({16, 12, 14, 11, 7, 10, 10, 9, 13, 10, 13, 10}), (Twelve{9, 9, 9, 9, 3, 9, 9, 9, 9, 8, 9, 8}));
    EXPECT_EQ(converted({1, 1, 0, 0, 8, 0, 0, 1, 0, 2, 1, 5}), (Twelve{1, 1, 1, 1, 4, 1, 1, 3, 1, 1, 2, 2}));
    EXPECT_EQ(convertScale(1, 2), 4);
    EXPECT_EQ(convertScale(9, 10), 8);
}

TEST(Conversion, TablesRiseFromOneToNineSkippingOnlyTheListedScores)
{
    // lastRaw is the raw score at which each table reaches 9; skipped lists the stanines no raw
    // score gives. On scale 1, raws 0 and 1 give 1 and raw 2 jumps to 4, so 2 and 3 are skipped.
    const int lastRaw[12] = {17, 13, 14, 11, 14, 10, 10, 10, 13, 12, 14, 15};
    const std::set<int> skipped[12] = {{2, 3}, {2, 6}, {2}, {2}, {}, {}, {2}, {2, 4}, {7}, {}, {}, {7}};
    for (int s = 1; s <= 12; ++s) {
        ASSERT_EQ(lastRawScore(s), lastRaw[s - 1]) << "scale " << s;
        EXPECT_EQ(convertScale(s, 0), 1);
        EXPECT_EQ(convertScale(s, lastRaw[s - 1]), 9);
        std::set<int> given;
        for (int r = 0; r <= lastRaw[s - 1]; ++r) {
            given.insert(convertScale(s, r));
            if (r > 0) {
                // Each table never decreases as the raw score rises.
                EXPECT_GE(convertScale(s, r), convertScale(s, r - 1)) << "scale " << s << " raw " << r;
            }
        }
        std::set<int> missing;
        for (int v = 1; v <= 9; ++v)
            if (!given.count(v))
                missing.insert(v);
        EXPECT_EQ(missing, skipped[s - 1]) << "scale " << s;
    }
    // Every scale but 5 ends at the number of its keyed items.
    for (int s = 1; s <= 12; ++s)
        if (s != 5) {
            // Scale 5 is excluded because it keys 7 + 8 = 15 answers while its table ends at 14.
            EXPECT_EQ(lastRawScore(s), static_cast<int>(yesItems(s).size() + noItems(s).size()));
        }
}

TEST(Conversion, RawScoreAboveTheTableGivesNine)
{
    // Raw scores past a table's end give 9; on scale 5, 15 is one above its last entry.
    EXPECT_EQ(convertScale(5, 15), 9);
    for (int s = 1; s <= 12; ++s)
        EXPECT_EQ(convertScale(s, lastRawScore(s) + 5), 9);
}

TEST(ScoreSheet, ClearAndConvert)
{
    ScoreSheet sheet{};
    for (int s = 1; s <= 12; ++s) {
        // RawScore is indexed from 0, while raw, stanine and setStanine take scale numbers from 1.
        sheet.RawScore[s - 1] = 1;
        sheet.setStanine(s, 5);
    }
    sheet.clear();
    for (int s = 1; s <= 12; ++s) {
        EXPECT_EQ(sheet.raw(s), 0);
        EXPECT_EQ(sheet.stanine(s), 0);
    }

    sheet.RawScore[0] = 2;   // scale 1 -> 4
    sheet.RawScore[4] = 14;  // scale 5 -> 9
    // Raw 2 on scale 1 gives 4, raw 14 on scale 5 gives 9, and the cleared scale 12 keeps raw 0,
    // which gives 1.
    convertScores(sheet);
    EXPECT_EQ(sheet.stanine(1), 4);
    EXPECT_EQ(sheet.stanine(5), 9);
    EXPECT_EQ(sheet.stanine(12), 1);
}

TEST(Scales, Catalogue)
{
    for (int s = 1; s <= 12; ++s) {
        const Scale& sc = scale(s);
        EXPECT_EQ(sc.number, s);
        // Each scale's field name is "Tip" plus its number, the column names the result tables
        // use.
        EXPECT_EQ(std::string(sc.field), "Tip" + std::to_string(s));
        // Captions end in " - ", scale 3's in "-  "; report labels in " - ".
        const std::string caption = sc.captionText;
        // Captions and report labels are compared exactly as stored, including scale 3's different
        // ending.
        EXPECT_EQ(caption.substr(caption.size() - 3), s == 3 ? "-  " : " - ") << s;
        const std::string label = sc.reportLabel;
        EXPECT_EQ(label.substr(label.size() - 3), " - ") << s;
    }
    EXPECT_STREQ(scale(10).shortHeading, "Шкала 10 – ЭКСТРАВЕРСИЯ - ИНТРОВЕРСИЯ.");
    EXPECT_STREQ(scale(3).reportLabel, "Депрсивность - ");
    // Scale numbers outside 1 to 12 throw std::out_of_range; 13 is the first past the end.
    EXPECT_THROW(scale(13), std::out_of_range);
}
