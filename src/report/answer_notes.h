#pragma once
// What the operator reads of a result's kept answers: its plausibility flags
// (engine/answer_flags.h) in the journal, under the scores of the report and
// in the exports, and its answers as columns of the exports. A result stored
// without answers has neither: "no answers kept" is never an error.

#include "store/answer_store.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace report {

// The flags of an examination's answers, each one sentence; none without answers.
std::vector<std::string> answerFlags(const store::ResultAnswers& result);
// The flags as one line, "; " between them; empty for none.
std::string flagsLine(const store::ResultAnswers& result);

// The note under the report's scores for result `nn` of the answers
// `answers`: a title line and one flag a line, or nothing (no answers kept,
// no flags, or the answers cannot be read: the report is printed all the same).
std::vector<std::string> reportNote(const store::AnswerStore& answers, std::int64_t nn);
// The most lines a note has: the title and every flag.
constexpr int kNoteLines = 5;

// Questionnaire items the export columns i1..i114 stand for.
constexpr int kAnswerColumns = 114;

// A result's answers by item number (index 0 for item 1): 1 "Да", 0 "Нет",
// -1 not kept; and its flags line.
struct AnswerColumnsRow {
    std::array<std::int8_t, kAnswerColumns> byItem{};
    std::string flags;
};
using AnswerColumns = std::unordered_map<std::int64_t, AnswerColumnsRow>;

// Every result of the data directory with answers kept, by its NN. Raises store::StoreError.
AnswerColumns answerColumns(const std::string& directory);

}  // namespace report
