// The journal as an Excel workbook, through libxlsxwriter. The library
// writes only to a named file, so the workbook is made in a private
// temporary file and then handed to the sink.
#include "report/export_writers.h"

#include <QTemporaryFile>

#include <xlsxwriter.h>

namespace report::detail {
namespace {

// Rows of a sheet, the title row included.
constexpr std::int64_t kSheetRows = 1048576;
// The finished workbook is copied to the sink in 64 KiB reads.
constexpr qint64 kCopyChunk = 1 << 16;
constexpr double kTitleRowHeight = 30;
// Longer texts are shortened with carriedText before they are written.
constexpr std::size_t kLongestCellText = 32767;

[[noreturn]] void failed(lxw_error error)
{
    throw ExportError(std::string("Книгу Excel не удалось составить (") + lxw_strerror(error) + ").");
}

void check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        failed(error);
}

class XlsxWriter : public RowWriter {
public:
    XlsxWriter(const std::vector<store::FieldDef>& fields, std::int64_t rows, const ByteSink& sink)
        : fields_(fields), sink_(sink)
    {
        // Row 0 holds the titles, so at most kSheetRows − 1 results fit. A journal of exactly
        // 1048576 results is rejected.
        if (rows >= kSheetRows)
            throw ExportError("В книгу Excel помещается не больше 1048575 результатов, а их " +
                              std::to_string(rows) + ". Выгрузите их в CSV или в файл SPSS (sav).");
        // Opening the temporary file gives it a name that the library can write to. The file is
        // removed together with file_.
        if (!file_.open())
            throw ExportError("Временный файл для книги Excel не удалось создать: " +
                              file_.errorString().toStdString() + ".");
        path_ = QFile::encodeName(file_.fileName()).toStdString();
        lxw_workbook_options options{};
        // In this mode libxlsxwriter writes each row out once the next one begins. Cells must
        // therefore go strictly row by row, titles first, which is how row() writes them.
        options.constant_memory = LXW_TRUE;   // one row in memory, however many there are
        book_.reset(workbook_new_opt(path_.c_str(), &options));
        if (!book_)
            throw ExportError("Книгу Excel не удалось начать.");
        sheet_ = workbook_add_worksheet(book_.get(), "Результаты");
        titleFormat_ = workbook_add_format(book_.get());
        format_set_bold(titleFormat_);
        format_set_text_wrap(titleFormat_);
        dateFormat_ = workbook_add_format(book_.get());
        format_set_num_format(dateFormat_, "dd.mm.yyyy");
        writeTitles();
    }

    void row(const std::vector<const store::Value*>& values) override
    {
        // row_ is incremented before writing, so the first result lands in row 1. After n results
        // row_ equals n, the last row that finish's autofilter covers.
        ++row_;
        for (std::size_t k = 0; k < values.size(); ++k)
            writeCell(lxw_col_t(k), *values[k]);
    }

    void finish() override
    {
        worksheet_freeze_panes(sheet_, 1, 0);
        check(worksheet_autofilter(sheet_, 0, 0, row_, lxw_col_t(fields_.size() - 1)));
        // workbook_close writes and frees the workbook. Releasing it first keeps book_ from
        // freeing it a second time.
        check(workbook_close(book_.release()));
        // The file is copied only after closing, when the workbook is complete on disk.
        copyToSink();
    }

private:
    void writeTitles()
    {
        check(worksheet_set_row(sheet_, 0, kTitleRowHeight, nullptr));
        for (std::size_t k = 0; k < fields_.size(); ++k) {
            const store::FieldDef& field = fields_[k];
            // Text columns are 16 wide and all other columns 11.
            const double width = field.kind == store::FieldKind::Text ? 16 : 11;
            check(worksheet_set_column(sheet_, lxw_col_t(k), lxw_col_t(k), width, nullptr));
            check(worksheet_write_string(sheet_, 0, lxw_col_t(k), journalTitle(field).c_str(), titleFormat_));
        }
    }

    void writeCell(lxw_col_t column, const store::Value& value)
    {
        double number = 0;
        // Null values leave the cell empty.
        if (store::isNull(value))
            return;
        // Whole numbers are tried first, then valid dates from 1900 on, which Excel's date cells
        // start at. Anything else, including an earlier date, is written as text.
        if (wholeNumber(value, number))
            check(worksheet_write_number(sheet_, row_, column, number, nullptr));
        else if (const auto* date = std::get_if<store::Date>(&value); date && date->valid() && date->year >= 1900)
            writeDate(column, *date);
        else
            writeText(column, value);
    }

    void writeDate(lxw_col_t column, const store::Date& date)
    {
        // The date is written at midnight and shown through dateFormat_ as dd.mm.yyyy.
        lxw_datetime day{date.year, date.month, date.day, 0, 0, 0};
        check(worksheet_write_datetime(sheet_, row_, column, &day, dateFormat_));
    }

    // Text is written as a text cell: whatever it starts with, it is never a formula.
    void writeText(lxw_col_t column, const store::Value& value)
    {
        std::string text;
        if (const auto* s = std::get_if<std::string>(&value))
            text = *s;
        else if (const auto* date = std::get_if<store::Date>(&value))
            text = date->iso();
        else
            text = store::toText(value, "");
        check(worksheet_write_string(sheet_, row_, column, carriedText(text, kLongestCellText).c_str(), nullptr));
    }

    void copyToSink()
    {
        QFile book(file_.fileName());
        if (!book.open(QIODevice::ReadOnly))
            throw ExportError("Составленную книгу Excel не удалось прочитать: " + book.errorString().toStdString() +
                              ".");
        for (;;) {
            const QByteArray chunk = book.read(kCopyChunk);
            // An empty read means either the end of the file or a failure; the error check after
            // the loop tells them apart.
            if (chunk.isEmpty())
                break;
            sink_(std::string_view(chunk.constData(), std::size_t(chunk.size())));
        }
        if (book.error() != QFileDevice::NoError)
            throw ExportError("Составленную книгу Excel не удалось прочитать: " + book.errorString().toStdString() +
                              ".");
    }

    std::vector<store::FieldDef> fields_;
    ByteSink sink_;
    QTemporaryFile file_;
    std::string path_;
    // A workbook left unfinished is dropped unwritten; the temporary file goes with file_.
    std::unique_ptr<lxw_workbook, decltype(&lxw_workbook_free)> book_{nullptr, &lxw_workbook_free};
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* titleFormat_ = nullptr;
    lxw_format* dateFormat_ = nullptr;
    // This is the last row written so far: 0 while only the titles are written.
    lxw_row_t row_ = 0;
};

}  // namespace

std::unique_ptr<RowWriter> xlsxWriter(const std::vector<store::FieldDef>& fields, std::int64_t rows,
                                      const ByteSink& sink)
{
    return std::make_unique<XlsxWriter>(fields, rows, sink);
}

}  // namespace report::detail
