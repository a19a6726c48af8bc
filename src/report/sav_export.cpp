// The journal as an SPSS data file, through ReadStat, streamed to the sink
// as ReadStat writes it.
#include "report/export_writers.h"

#include <readstat.h>

#include <cmath>
#include <exception>
#include <utility>

namespace report::detail {
namespace {

// A name of at most 15 characters takes at most 60 bytes of UTF-8.
constexpr std::size_t kTextBytes = 60;
// A text of no fixed size (the flags of a result) keeps its first 255 bytes.
constexpr std::size_t kLongTextBytes = 255;
constexpr double kSecondsPerDay = 86400;

// Days from 1 March of year 0 (proleptic Gregorian calendar) to the date.
std::int64_t dayNumber(int year, int month, int day)
{
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
}

// SPSS counts time in seconds from the start of the Gregorian calendar, 14 October 1582.
double spssDate(const store::Date& date)
{
    return double(dayNumber(date.year, date.month, date.day) - dayNumber(1582, 10, 14)) * kSecondsPerDay;
}

void check(readstat_error_t error)
{
    if (error != READSTAT_OK)
        throw ExportError(std::string("Файл SPSS не удалось составить (") + readstat_error_message(error) + ").");
}

class SavWriter : public RowWriter {
public:
    SavWriter(const std::vector<store::FieldDef>& fields, std::int64_t rows, const ByteSink& sink) : sink_(sink)
    {
        if (!writer_)
            throw ExportError("Файл SPSS не удалось начать.");
        check(readstat_set_data_writer(writer(), &SavWriter::put));
        check(readstat_writer_set_file_label(writer(), "Результаты FPI"));
        check(readstat_writer_set_compression(writer(), READSTAT_COMPRESS_ROWS));
        for (const store::FieldDef& field : fields)
            addVariable(field);
        run(readstat_begin_writing_sav(writer(), this, long(rows)));
    }

    void row(const std::vector<const store::Value*>& values) override
    {
        run(readstat_begin_row(writer()));
        for (std::size_t k = 0; k < values.size(); ++k)
            insert(k, *values[k]);
        run(readstat_end_row(writer()));
    }

    void finish() override { run(readstat_end_writing(writer())); }

private:
    enum class Kind { Text, Number, Date };

    void addVariable(const store::FieldDef& field)
    {
        const bool text = field.kind == store::FieldKind::Text;
        const std::size_t bytes = !text ? 0 : field.size > 0 ? kTextBytes : kLongTextBytes;
        readstat_variable_t* variable = readstat_add_variable(writer(), field.name.c_str(),
                                                              text ? READSTAT_TYPE_STRING : READSTAT_TYPE_DOUBLE,
                                                              bytes);
        if (!variable)
            throw ExportError("Переменную " + field.name + " файла SPSS не удалось добавить.");
        readstat_variable_set_label(variable, fieldLabel(field).c_str());
        const bool date = field.kind == store::FieldKind::Date || field.kind == store::FieldKind::DateTime;
        if (date)
            readstat_variable_set_format(variable, "EDATE10");
        else if (!text)
            readstat_variable_set_format(variable, "F8.0");
        // Names, the result's number and the answers tell results apart; dates
        // and scores (the fields with a range) are measured.
        const bool measured = date || field.hasRange();
        readstat_variable_set_measure(variable, measured ? READSTAT_MEASURE_SCALE : READSTAT_MEASURE_NOMINAL);
        if (!text)   // a text's display width is its format's, A60
            readstat_variable_set_display_width(variable, date ? 10 : 8);
        variables_.push_back(variable);
        kinds_.push_back(text ? Kind::Text : date ? Kind::Date : Kind::Number);
        textBytes_.push_back(bytes);
    }

    void insert(std::size_t k, const store::Value& value)
    {
        readstat_variable_t* variable = variables_[k];
        switch (kinds_[k]) {
        case Kind::Text:
            run(readstat_insert_string_value(writer(), variable, carriedText(textOf(value), textBytes_[k]).c_str()));
            return;
        case Kind::Date:
            if (const auto* date = std::get_if<store::Date>(&value); date && date->valid())
                run(readstat_insert_double_value(writer(), variable, spssDate(*date)));
            else
                run(readstat_insert_missing_value(writer(), variable));
            return;
        case Kind::Number:
            insertNumber(variable, value);
            return;
        }
    }

    // A stored number as it is; anything else (blank, text) missing.
    void insertNumber(readstat_variable_t* variable, const store::Value& value)
    {
        double number = 0;
        if (const auto* real = std::get_if<double>(&value); real && std::isfinite(*real))
            number = *real;
        else if (!wholeNumber(value, number))
            return run(readstat_insert_missing_value(writer(), variable));
        run(readstat_insert_double_value(writer(), variable, number));
    }

    static std::string textOf(const store::Value& value)
    {
        if (store::isNull(value))
            return {};
        if (const auto* s = std::get_if<std::string>(&value))
            return *s;
        return store::toText(value, "");
    }

    // ReadStat's output, handed to the sink; what the sink raises waits
    // until ReadStat has returned, as it may not cross C code.
    static ssize_t put(const void* data, size_t length, void* context)
    {
        auto* self = static_cast<SavWriter*>(context);
        try {
            self->sink_(std::string_view(static_cast<const char*>(data), length));
            return ssize_t(length);
        } catch (...) {
            self->sinkFailure_ = std::current_exception();
            return -1;
        }
    }

    void run(readstat_error_t error)
    {
        if (sinkFailure_)
            std::rethrow_exception(std::exchange(sinkFailure_, nullptr));
        check(error);
    }

    readstat_writer_t* writer() const { return writer_.get(); }

    ByteSink sink_;
    std::unique_ptr<readstat_writer_t, decltype(&readstat_writer_free)> writer_{readstat_writer_init(),
                                                                                &readstat_writer_free};
    std::vector<readstat_variable_t*> variables_;
    std::vector<Kind> kinds_;
    std::vector<std::size_t> textBytes_;   // of each variable; 0 for a number or a date
    std::exception_ptr sinkFailure_;
};

}  // namespace

std::unique_ptr<RowWriter> savWriter(const std::vector<store::FieldDef>& fields, std::int64_t rows,
                                     const ByteSink& sink)
{
    return std::make_unique<SavWriter>(fields, rows, sink);
}

}  // namespace report::detail
