/*
 * Tests reading one answer-sheet line: a label, a tab, then one yes or no character for each item.
 * parseSheetLine sorts the line into Sheet, Skip or Bad, and a Bad line carries a reason. A
 * Sheet's answers go to scoreAnswerSheet, whose raw scores must equal those of scoring the same
 * answers directly. Bad lines are told apart by a fragment of their reason, covering wrong counts,
 * unknown characters and malformed UTF-8 in the answers or the label.
 */
#include "engine/answer_sheet.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Repeats one answer spelling kItemCount times; "Д" takes two bytes, so substr cuts below must
// remove two bytes per answer.
std::string allAnswers(const std::string& one)
{
    std::string out;
    for (int i = 0; i < kItemCount; ++i)
        out += one;
    return out;
}

}  // namespace

TEST(AnswerSheet, AcceptsEveryYesAndNoSpelling)
{
    const std::string yes[] = {"Д", "д", "Y", "y", "1", "+"};
    const std::string no[] = {"Н", "н", "N", "n", "0", "-"};
    for (const auto& y : yes) {
        const SheetLine line = parseSheetLine("a\t" + allAnswers(y));
        ASSERT_EQ(line.kind, SheetLine::Sheet) << y << ": " << line.reason;
        // All yes gives raw 16 on scale 1, and all no gives raw 8 on scale 5, the same totals as
        // the whole-questionnaire examples in the scoring tests, so every spelling means the same
        // answer.
        EXPECT_EQ(scoreAnswerSheet(line.sheet).raw(1), 16);
    }
    for (const auto& n : no) {
        const SheetLine line = parseSheetLine("a\t" + allAnswers(n));
        ASSERT_EQ(line.kind, SheetLine::Sheet) << n << ": " << line.reason;
        EXPECT_EQ(scoreAnswerSheet(line.sheet).raw(5), 8);
    }
}

TEST(AnswerSheet, ScoresLikeTheExamination)
{
    std::string odd;
    for (int item = 1; item <= kItemCount; ++item)
        odd += item % 2 ? "Д" : "н";
    // The label may hold spaces and commas, and the trailing "\r" of a CRLF line is not read as a
    // 115th answer.
    const SheetLine line = parseSheetLine("Иванов, 3-й класс\t" + odd + "\r");
    ASSERT_EQ(line.kind, SheetLine::Sheet) << line.reason;
    EXPECT_EQ(line.sheet.label, "Иванов, 3-й класс");
    const ScoreSheet s = scoreAnswerSheet(line.sheet);
    // Odd items answered yes and even items no give the same raws as the odd-item example in the
    // scoring tests; a stanine of at least 1 shows that conversion ran.
    const int raw[12] = {8, 7, 3, 2, 3, 7, 6, 6, 5, 6, 5, 7};
    for (int scale = 1; scale <= 12; ++scale) {
        EXPECT_EQ(s.raw(scale), raw[scale - 1]);
        EXPECT_GE(s.stanine(scale), 1);
    }
}

TEST(AnswerSheet, SkipsBlankAndCommentLines)
{
    // Lines that are empty, whitespace only or start with "#" are skipped, even when they contain
    // a tab.
    for (const char* text : {"", "\r", "   ", "\t", "# комментарий", "#\tДДД"})
        EXPECT_EQ(parseSheetLine(text).kind, SheetLine::Skip) << text;
}

TEST(AnswerSheet, RejectsBadLinesWithAReason)
{
    const std::string good = allAnswers("Д");
    // Each case pairs a bad line with text its reason must contain: the missing tab, the answer
    // count (dropping two bytes leaves 113, one extra gives 115, none gives 0), the offending
    // character in «», a NUL byte by its code, or invalid UTF-8 in the answers or the label.
    struct Case {
        std::string line;
        std::string reasonPart;
    } cases[] = {
        {"без табуляции " + good, "табуляции"},
        {"a\t" + good.substr(0, good.size() - 2), "113"},
        {"a\t" + good + "Д", "115"},
        {"a\t", "0"},
        {"a\t" + good.substr(2) + "x", "«x»"},
        {"a\t" + good.substr(2) + "\xff", "UTF-8"},
        {"a\t" + good.substr(2) + " ", "« »"},
        {"a\t" + good.substr(2) + std::string(1, '\0'), "кодом 0"},
        {"a\t" + good.substr(4) + "\xC0\xAF", "UTF-8"},                 // an overlong '/'
        {std::string("мет") + std::string(1, '\0') + "ка\t" + good, "нулевой байт"},
        {"\xD0\t" + good, "метка не в кодировке UTF-8"},
        {"\xED\xA0\x80\t" + good, "метка не в кодировке UTF-8"},       // a surrogate
        {"\xF4\x90\x80\x80\t" + good, "метка не в кодировке UTF-8"},   // above U+10FFFF
    };
    for (const Case& c : cases) {
        const SheetLine line = parseSheetLine(c.line);
        ASSERT_EQ(line.kind, SheetLine::Bad) << c.line;
        EXPECT_NE(line.reason.find(c.reasonPart), std::string::npos) << line.reason;
    }
}

TEST(AnswerSheet, LabelsAreCheckedUtf8)
{
    const std::string good = allAnswers("Д");
    // Labels must be valid UTF-8 but may be empty or hold multi-byte characters, including a
    // four-byte one; the label is kept byte for byte.
    for (const std::string label : {"Пётр", "€", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD", ""}) {
        const SheetLine line = parseSheetLine(label + "\t" + good);
        ASSERT_EQ(line.kind, SheetLine::Sheet) << label << ": " << line.reason;
        EXPECT_EQ(line.sheet.label, label);
    }
}
