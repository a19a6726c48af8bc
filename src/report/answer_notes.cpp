/*
 * Turns the answers kept for a result into what the operator reads. answerFlags passes each
 * answer's yes/no and timing to engine::plausibilityFlags. flagsLine and reportNote shape those
 * flags for the exports and the printed report. answerColumns walks every kept result of a data
 * directory into a map keyed by the result it was linked to.
 */
#include "report/answer_notes.h"

#include "engine/answer_flags.h"

namespace report {

std::vector<std::string> answerFlags(const store::ResultAnswers& result)
{
    if (result.answers.empty())
        return {};
    std::vector<engine::TimedAnswer> timed;
    timed.reserve(result.answers.size());
    for (const store::KeptAnswer& a : result.answers)
        timed.push_back({a.yes, a.milliseconds});
    // Whether the examination was ever resumed (a count above zero) goes to the flags along with
    // the answers, in their kept order.
    return engine::plausibilityFlags(timed, result.exam.resumed > 0);
}

std::string flagsLine(const store::ResultAnswers& result)
{
    std::string line;
    for (const std::string& flag : answerFlags(result))
        line += (line.empty() ? "" : "; ") + flag;
    return line;
}

std::vector<std::string> reportNote(const store::AnswerStore& answers, std::int64_t nn)
{
    std::optional<store::ResultAnswers> kept;
    try {
        kept = answers.ofResult(nn);
    } catch (const store::StoreError&) {
        // A store that cannot be read gives no note, the same as a result without answers, so the
        // report still prints.
        return {};
    }
    std::vector<std::string> lines = kept ? answerFlags(*kept) : std::vector<std::string>();
    if (!lines.empty())
        lines.insert(lines.begin(), "Признаки недостоверности протокола:");
    return lines;
}

AnswerColumns answerColumns(const std::string& directory)
{
    AnswerColumns columns;
    store::AnswerStore(directory).forEachResult([&](store::ResultAnswers&& r) {
        AnswerColumnsRow& row = columns[*r.exam.result];
        // Every item starts at -1, so an item with no kept answer stays marked as not kept;
        // answers numbered outside 1..114 are dropped.
        row.byItem.fill(-1);
        for (const store::KeptAnswer& a : r.answers)
            if (a.number >= 1 && a.number <= kAnswerColumns)
                row.byItem[static_cast<size_t>(a.number - 1)] = a.yes ? 1 : 0;
        row.flags = flagsLine(r);
    });
    return columns;
}

}  // namespace report
