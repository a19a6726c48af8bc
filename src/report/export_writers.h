#pragma once
// The writers of the journal's export formats (journal_export.h), one row
// at a time. Only journal_export.cpp uses them.

#include "report/journal_export.h"
#include "store/table/table.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace report::detail {

// A format's writer: made with the fields in export order, given each row's
// values in that order, then finished. Failures raise ExportError, or what
// the sink raises.
class RowWriter {
public:
    virtual ~RowWriter() = default;
    virtual void row(const std::vector<const store::Value*>& values) = 0;
    virtual void finish() = 0;
};

std::unique_ptr<RowWriter> csvWriter(const std::vector<store::FieldDef>& fields, const ByteSink& sink);
// A workbook and a sav file state their number of rows before the first.
std::unique_ptr<RowWriter> xlsxWriter(const std::vector<store::FieldDef>& fields, std::int64_t rows,
                                      const ByteSink& sink);
std::unique_ptr<RowWriter> savWriter(const std::vector<store::FieldDef>& fields, std::int64_t rows,
                                     const ByteSink& sink);

// The title of a field's column in the results journal.
std::string journalTitle(const store::FieldDef& field);
// The Russian name of a field: its display label, the NN its number.
std::string fieldLabel(const store::FieldDef& field);

// A text a file format can carry: well-formed UTF-8 whose control
// characters (but tab, line feed and carriage return) are replaced by U+FFFD,
// no longer than `maxBytes` (cut between characters).
std::string carriedText(std::string_view text, std::size_t maxBytes);

// A stored value as a whole number, when it is one (a real with no fraction too).
bool wholeNumber(const store::Value& value, double& number);

}  // namespace report::detail
