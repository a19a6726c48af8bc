/*
 * Parses one line of a batch answer-sheet file into a label and kItemCount yes/no answers, or else
 * a skip or a Russian refusal, and scores a parsed sheet. Answers are decoded character by
 * character with the base UTF-8 helpers and mapped through answerOf. Scoring feeds each item to
 * scoreItem in order, then turns the raw scores into scale scores with convertScores.
 */
#include "engine/answer_sheet.h"

#include "engine/conversion.h"
#include "engine/scoring_key.h"

#include "base/utf8.h"

namespace engine {
namespace {

// 1 for yes, 0 for no, -1 for anything else.
int answerOf(char32_t c)
{
    switch (c) {
    case U'Д': case U'д': case U'Y': case U'y': case U'1': case U'+':
        return 1;
    case U'Н': case U'н': case U'N': case U'n': case U'0': case U'-':
        return 0;
    default:
        return -1;
    }
}

SheetLine bad(std::string reason)
{
    SheetLine result;
    result.kind = SheetLine::Bad;
    result.reason = std::move(reason);
    return result;
}

}  // namespace

SheetLine parseSheetLine(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // A line of only spaces and tabs is skipped. '#' counts only as the very first byte, so an
    // indented '#' line is parsed.
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#')
        return {};

    // The first TAB separates label from answers; any later TAB lands among the answers and is
    // refused as the character with code 9.
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
        return bad("нет символа табуляции между меткой и ответами");

    const std::string_view label = line.substr(0, tab);
    if (label.find('\0') != std::string_view::npos)
        return bad("метка содержит нулевой байт");
    if (!base::validUtf8(label))
        return bad("метка не в кодировке UTF-8");

    SheetLine result;
    result.kind = SheetLine::Sheet;
    result.sheet.label = std::string(label);
    const std::string_view answers = line.substr(tab + 1);
    int count = 0;
    // nextUtf8Char always moves pos forward, so the loop ends; the first unrecognised character
    // stops parsing and is reported with its 1-based position.
    for (size_t pos = 0; pos < answers.size();) {
        const char32_t c = base::nextUtf8Char(answers, pos);
        const int answer = answerOf(c);
        if (answer < 0) {
            const std::string shown = c == base::kBadChar ? "недопустимый байт UTF-8"
                                      : c < 0x20          ? "символ с кодом " + std::to_string(c)
                                                          : "«" + base::utf8Char(c) + "»";
            return bad("ответ " + std::to_string(count + 1) + ": " + shown + " не является ни «да», ни «нет»");
        }
        // Counting goes on past kItemCount without writing, so a line that is too long reports its
        // true count, for example 115.
        if (count < kItemCount)
            result.sheet.yes[count] = answer == 1;
        ++count;
    }
    if (count != kItemCount)
        return bad("ответов " + std::to_string(count) + ", а должно быть ровно " + std::to_string(kItemCount));
    return result;
}

ScoreSheet scoreAnswerSheet(const AnswerSheet& sheet)
{
    // Value-initialised, so every raw score starts at 0 before scoreItem adds points.
    ScoreSheet scores{};
    for (int item = 1; item <= kItemCount; ++item)
        scoreItem(scores, item, sheet.yes[item - 1]);
    convertScores(scores);
    return scores;
}

}  // namespace engine
