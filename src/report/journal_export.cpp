/*
 * Streams a results table, or the kept answers, into a spreadsheet or statistics file through a
 * RowWriter. A writer is made for the chosen format, fed each row as value pointers in the column
 * order fixed when it was made, then closed with one finish call. exportResults moves NN to the
 * front, can append per-item answer columns, and collects values that fail their field's check.
 * exportAnswers writes one CSV line per kept answer.
 */
#include "report/journal_export.h"

#include "base/csv.h"
#include "base/utf8.h"
#include "engine/scales.h"
#include "report/export_writers.h"
#include "store/result_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace report {

namespace detail {
namespace {

// 1 << 16 is 65536, so the sink gets about one call per 64 KiB rather than one per row.
constexpr std::size_t kCsvChunk = 1 << 16;

// Text through the shared CSV field (a text that looks like a formula is
// shown as text); numbers and dates as they are.
std::string csvField(const store::Value& v)
{
    if (store::isNull(v))
        return {};
    if (const auto* d = std::get_if<store::Date>(&v))
        return d->iso();
    if (const auto* text = std::get_if<std::string>(&v))
        return base::csvField(*text, ';');
    return store::toText(v, "");
}

class CsvWriter : public RowWriter {
public:
    CsvWriter(const std::vector<store::FieldDef>& fields, const ByteSink& sink) : sink_(sink)
    {
        // The leading bytes go into the buffer before the header line so that they open the file.
        // Nothing reaches the sink until the first flush.
        buffer_ = "\xEF\xBB\xBF";
        for (size_t k = 0; k < fields.size(); ++k)
            buffer_ += (k ? ";" : "") + fields[k].name;
        buffer_ += "\r\n";
    }
    void row(const std::vector<const store::Value*>& values) override
    {
        for (size_t k = 0; k < values.size(); ++k)
            buffer_ += (k ? ";" : "") + csvField(*values[k]);
        buffer_ += "\r\n";
        // The size is checked only after a whole row, so a chunk may pass 65536 bytes by up to one
        // row, and no line is ever split across two sink calls.
        if (buffer_.size() >= kCsvChunk)
            flush();
    }
    // Until finish runs, the last partial chunk exists only in the buffer; both export functions
    // call it after their final row.
    void finish() override { flush(); }

private:
    void flush()
    {
        sink_(buffer_);
        buffer_.clear();
    }

    ByteSink sink_;
    std::string buffer_;
};

}  // namespace

std::unique_ptr<RowWriter> csvWriter(const std::vector<store::FieldDef>& fields, const ByteSink& sink)
{
    return std::make_unique<CsvWriter>(fields, sink);
}

std::string journalTitle(const store::FieldDef& field)
{
    for (const engine::Scale& scale : engine::kScales)
        if (field.name == scale.field)
            return scale.journalTitle;
    return field.displayLabel.empty() ? field.name : field.displayLabel;
}

std::string fieldLabel(const store::FieldDef& field)
{
    return field.displayLabel.empty() ? "Номер результата" : field.displayLabel;
}

std::string carriedText(std::string_view text, std::size_t maxBytes)
{
    // Fast path: text is returned unchanged when it is valid UTF-8, fits in maxBytes and has no
    // control characters other than tab, LF and CR.
    const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
    if (plain && text.size() <= maxBytes && base::validUtf8(text))
        return std::string(text);
    std::string out;
    // Otherwise the text is rebuilt one decoded character at a time. Any other control character
    // becomes base::kBadChar, and the loop stops before the first character whose bytes would pass
    // maxBytes, so the result never ends inside a multi-byte character.
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = base::nextUtf8Char(text, pos);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            c = base::kBadChar;
        const std::string bytes = base::utf8Char(c);
        if (out.size() + bytes.size() > maxBytes)
            break;
        out += bytes;
    }
    return out;
}

bool wholeNumber(const store::Value& value, double& number)
{
    if (const auto* n = std::get_if<std::int64_t>(&value)) {
        number = double(*n);
        return true;
    }
    // A double counts only when it is finite and integral: 3.0 gives 3, while 3.5, infinity and
    // NaN return false and leave number untouched.
    if (const auto* r = std::get_if<double>(&value); r && std::isfinite(*r) && std::floor(*r) == *r) {
        number = *r;
        return true;
    }
    return false;
}

}  // namespace detail

std::optional<ExportFormat> exportFormatNamed(std::string_view name)
{
    std::string lower(name);
    // The name is lower-cased byte by byte, so "XLSX" and "Csv" both match. Taking unsigned char
    // keeps negative bytes away from tolower.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "csv")
        return ExportFormat::Csv;
    if (lower == "xlsx")
        return ExportFormat::Xlsx;
    if (lower == "sav")
        return ExportFormat::Sav;
    return std::nullopt;
}

std::optional<ExportFormat> exportFormatOfPath(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a directory, so "out.d/journal" gives nothing while
    // "journal.XLSX" gives Xlsx. A trailing dot leaves an empty suffix, which names no format.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    return exportFormatNamed(path.substr(dot + 1));
}

const char* exportSuffix(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Csv: return ".csv";
    case ExportFormat::Xlsx: return ".xlsx";
    case ExportFormat::Sav: return ".sav";
    }
    return "";
}

namespace {

store::FieldDef field(std::string name, store::FieldKind kind, std::string label = {})
{
    store::FieldDef f;
    f.name = std::move(name);
    f.kind = kind;
    f.displayLabel = std::move(label);
    return f;
}

std::vector<store::FieldDef> answerFields()
{
    std::vector<store::FieldDef> fields;
    for (int item = 1; item <= kAnswerColumns; ++item)
        fields.push_back(field("i" + std::to_string(item), store::FieldKind::Integer,
                               "Ответ на вопрос " + std::to_string(item) + " (1 - да, 0 - нет)"));
    fields.push_back(field("Flags", store::FieldKind::Text, "Признаки недостоверности"));
    return fields;
}

// The answer columns' values of the row numbered by `nn`: blank without answers.
void answerValues(const AnswerColumns& answers, const store::Value& nn, std::vector<store::Value>& values)
{
    const auto* number = std::get_if<std::int64_t>(&nn);
    const auto found = number ? answers.find(*number) : answers.end();
    // Every column is blanked first because the same vector is reused for each row and would
    // otherwise keep the previous result's answers.
    for (store::Value& v : values)
        v = store::Value();
    if (found == answers.end())
        return;
    for (size_t item = 0; item < found->second.byItem.size(); ++item)
        if (const std::int8_t answer = found->second.byItem[item]; answer >= 0)
            values[item] = std::int64_t{answer};
    if (!found->second.flags.empty())
        values.back() = found->second.flags;
}

}  // namespace

void exportAnswers(const std::string& directory, const ByteSink& sink)
{
    std::vector<store::FieldDef> fields;
    for (const char* name : {"Exam", "NN", "State", "F", "I", "O", "Dat", "Pos", "NumVopros", "Otvet", "Ms"})
        fields.push_back(field(name, store::FieldKind::Other));
    const std::unique_ptr<detail::RowWriter> writer = detail::csvWriter(fields, sink);
    // Indexed by the numeric value of e.state, so this order must follow the state enumeration's
    // order.
    const char* const states[] = {"open", "done", "abandoned", "storing"};
    std::vector<store::Value> line(fields.size());
    std::vector<const store::Value*> values;
    for (const store::Value& v : line)
        values.push_back(&v);
    store::AnswerStore(directory).forEachExamination([&](store::ResultAnswers&& r) {
        const store::ExamRecord& e = r.exam;
        line[0] = e.token;
        line[1] = e.result ? store::Value(*e.result) : store::Value();
        line[2] = std::string(states[static_cast<int>(e.state)]);
        line[3] = e.surname;
        line[4] = e.firstName;
        line[5] = e.patronymic;
        line[6] = e.date;
        // The examination's own columns are set once and repeated on each of its answer lines. An
        // examination with no answers writes no line.
        for (const store::KeptAnswer& a : r.answers) {
            line[7] = std::int64_t{a.position};
            line[8] = std::int64_t{a.number};
            line[9] = std::int64_t{a.yes ? 1 : 0};
            line[10] = a.milliseconds;
            writer->row(values);
        }
    });
    writer->finish();
}

std::vector<DamagedValue> exportResults(const store::Table& results, ExportFormat format, const ByteSink& sink,
                                        const AnswerColumns* answers)
{
    const std::vector<store::FieldDef>& declared = results.fields();
    // The last declared field is moved to the front: declared fields A, B, NN give the order 2, 0,
    // 1.
    std::vector<size_t> order{declared.size() - 1};   // NN first, then the fields as declared
    for (size_t i = 0; i + 1 < declared.size(); ++i)
        order.push_back(i);
    std::vector<store::FieldDef> fields;
    for (size_t k : order)
        fields.push_back(declared[k]);
    const bool withAnswers = answers && !answers->empty();
    std::vector<store::Value> answerRow;
    if (withAnswers) {
        const std::vector<store::FieldDef> extra = answerFields();
        fields.insert(fields.end(), extra.begin(), extra.end());
        answerRow.resize(extra.size());
    }

    std::unique_ptr<detail::RowWriter> writer;
    switch (format) {
    case ExportFormat::Csv: writer = detail::csvWriter(fields, sink); break;
    case ExportFormat::Xlsx: writer = detail::xlsxWriter(fields, results.recordCount(), sink); break;
    case ExportFormat::Sav: writer = detail::savWriter(fields, results.recordCount(), sink); break;
    }
    std::vector<DamagedValue> damaged;
    std::vector<const store::Value*> values(fields.size());
    // The answer columns point into answerRow once. answerValues refills it for each row, so only
    // the table's pointers change from row to row.
    for (size_t k = 0; k < answerRow.size(); ++k)
        values[order.size() + k] = &answerRow[k];
    results.forEachRow([&](std::vector<store::Value>&& row) {
        for (size_t k = 0; k < order.size(); ++k) {
            values[k] = &row[order[k]];
            // values[0] is set earlier in the same pass, so each damaged entry carries the current
            // row's NN, formatted as its CSV field.
            if (const std::string problem = store::storedValueProblem(fields[k], *values[k]); !problem.empty())
                damaged.push_back({detail::csvField(*values[0]), fields[k].name, problem});
        }
        // NN is the key into the answers map. A row whose NN is not an integer gets blank answer
        // columns.
        if (withAnswers)
            answerValues(*answers, *values[0], answerRow);
        writer->row(values);
    });
    writer->finish();
    return damaged;
}

}  // namespace report
