#pragma once
// The results journal written out for spreadsheets and statistics programs:
// CSV, Excel workbook (xlsx) or SPSS data file (sav). Rows are streamed one
// at a time, so a journal of any length takes little memory. Nothing here
// opens a window or names a file: the caller hands the bytes to the checked
// output of its own (tools/files.h, toolkit::saveCheckedFile).

#include "report/answer_notes.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace store {
class Table;
}

namespace report {

enum class ExportFormat { Csv, Xlsx, Sav };

// "csv", "xlsx" or "sav", in any letter case; nothing for another name.
std::optional<ExportFormat> exportFormatNamed(std::string_view name);
// The format the file name's suffix names, or nothing.
std::optional<ExportFormat> exportFormatOfPath(std::string_view path);
// The suffix of a format's files, with its dot.
const char* exportSuffix(ExportFormat format);

// Takes the next bytes of the file; raises when they cannot be written.
using ByteSink = std::function<void(std::string_view bytes)>;

// A file the library of a format could not make; the message is Russian.
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stored value that does not fit its field: the result's number, the
// field's name and what is wrong.
struct DamagedValue {
    std::string number;
    std::string field;
    std::string problem;
};

// Writes the visible rows of the open results table in table order, the
// fields NN, F, I, O, Dat, Tip1..Tip12:
// - CSV: UTF-8 with a byte-order mark, ";" between fields, the field names
//   as the first line, dates as YYYY-MM-DD, a text a spreadsheet would run
//   as a formula shown as text (base::csvField);
// - xlsx: one sheet, the journal's column titles in a frozen first row with
//   a filter, NN and scores as numbers, dates as dates shown DD.MM.YYYY,
//   names as text cells (never formulas);
// - sav: variables named as the fields, labelled with the fields' Russian
//   names, Dat an SPSS date, the texts declared UTF-8.
// A value that does not fit its field is written as well as the format
// allows (as stored in CSV) and returned. Raises store::StoreError when the
// table cannot be read and ExportError when a format's library fails; what
// the sink raises passes through.
// With `answers` holding any result, each row carries after Tip12 the
// columns i1..i114 (the answer to each item: 1 "Да", 0 "Нет", blank where no
// answers were kept) and Flags (the plausibility flags); without, the columns
// are as they always were.
std::vector<DamagedValue> exportResults(const store::Table& results, ExportFormat format, const ByteSink& sink,
                                        const AnswerColumns* answers = nullptr);

// Writes every examination whose answers are kept (completed, cut short or
// abandoned) in long form, one answer a line, as CSV like the results':
// Exam (its token), NN (its result's, blank when none), State (done, open,
// abandoned), F, I, O, Dat, Pos (1 for the first item asked), NumVopros,
// Otvet (1 "Да", 0 "Нет"), Ms (milliseconds from the item appearing to the
// press). Only the header line when none are kept. Raises store::StoreError.
void exportAnswers(const std::string& directory, const ByteSink& sink);

}  // namespace report
