#pragma once
// Values between the server's text forms and the store: a query's result, the
// lines COPY reads and writes, and a scanned column of either as a cell.

#include "store/server/server_connection.h"
#include "store/table/table_backend.h"

#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace store::detail {

// A value of a query's result as the field holds it: an empty text is null,
// a date field's ISO text a date.
Value valueOf(const PGresult* result, int row, int column, const FieldDef& field);
// A whole number of a query's result.
std::int64_t integerAt(const PGresult* result, int row, int column);
// Appends a value in COPY's text form: \N for null, backslash escapes for the rest.
void appendCopyValue(std::string& line, const Value& value);

// A scanned column's value in a text-form result.
class ServerCell final : public Cell {
public:
    ServerCell(const PGresult* result, int column, const FieldDef& field)
        : result_(result), column_(column), field_(field)
    {
    }
    void setRow(int row) { row_ = row; }
    void key(std::string& out) const override;
    Value value() const override;

private:
    const PGresult* result_;
    int column_;
    const FieldDef& field_;
    int row_ = 0;
};

// A scanned column's value in a line of COPY's text form.
class CopyCell final : public Cell {
public:
    explicit CopyCell(const FieldDef& field) : field_(field) {}
    void setLine(std::string_view line)
    {
        text_ = line.substr(0, line.size() - (!line.empty() && line.back() == '\n' ? 1 : 0));
    }
    void key(std::string& out) const override;
    Value value() const override;

private:
    bool isNull() const { return text_ == "\\N"; }

    const FieldDef& field_;
    std::string_view text_;
};

}  // namespace store::detail
