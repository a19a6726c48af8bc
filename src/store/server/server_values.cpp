/*
 * Converts between the server's text forms and store values: valueOf and ServerCell read a cell of
 * a query result, CopyCell reads a line of a one-column COPY, and appendCopyValue writes a value
 * into a COPY line. Both reading paths end in valueOfText, which parses by the field's kind and
 * otherwise keeps the text. The cells' keys are built from the raw text behind a leading null or
 * not-null byte.
 */
#include "store/server/server_values.h"

#include "store/table/field_schema.h"

#include <charconv>

namespace store::detail {
namespace {

// A value in the server's text form as the field holds it: an empty text is
// null, a date field's ISO text a date.
Value valueOfText(const char* text, int length, const FieldDef& field)
{
    // A zero length returns the default Value, so an empty text and a null read alike.
    if (length == 0)
        return {};
    if (field.kind == FieldKind::Integer) {
        std::int64_t n = 0;
        // Taken as a number only when from_chars uses every character without error: "12" gives
        // 12, while "12x" or an overflowing "99999999999999999999" falls through to the text
        // return below.
        if (const auto [end, error] = std::from_chars(text, text + length, n); error == std::errc() && end == text + length)
            return n;
    } else if (field.kind == FieldKind::Real) {
        double r = 0;
        if (const auto [end, error] = std::from_chars(text, text + length, r); error == std::errc() && end == text + length)
            return r;
    } else if (field.kind == FieldKind::Date || field.kind == FieldKind::DateTime) {
        // Date and DateTime fields both go through Date::fromIso; text it rejects ends up as a
        // string, like any failed parse.
        if (const auto date = Date::fromIso(std::string_view(text, static_cast<size_t>(length))))
            return *date;
    }
    // Reached by text fields and by any text the field's kind could not parse, so the text is kept
    // as it stands.
    return std::string(text, static_cast<size_t>(length));
}

// A value of a line of COPY's text form (without the line's end), with the
// escapes the server writes undone.
std::string copyText(std::string_view escaped)
{
    std::string text;
    text.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size(); ++i) {
        // A backslash as the very last character has nothing after it and is kept as it stands.
        if (escaped[i] != '\\' || i + 1 == escaped.size()) {
            text += escaped[i];
            continue;
        }
        // Steps past the backslash: the six letters map to control characters, and any other
        // character stands for itself, so a doubled backslash gives one.
        switch (const char c = escaped[++i]) {
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'v': text += '\v'; break;
        default: text += c;
        }
    }
    return text;
}

}  // namespace

Value valueOf(const PGresult* result, int row, int column, const FieldDef& field)
{
    if (PQgetisnull(result, row, column))
        return {};
    // Null is decided by PQgetisnull before the text is looked at.
    return valueOfText(PQgetvalue(result, row, column), PQgetlength(result, row, column), field);
}

std::int64_t integerAt(const PGresult* result, int row, int column)
{
    std::int64_t n = 0;
    const char* text = PQgetvalue(result, row, column);
    std::from_chars(text, text + PQgetlength(result, row, column), n);
    return n;
}

void ServerCell::key(std::string& out) const
{
    // A null key is the single byte 0 and any other key starts with byte 1, so a null never equals
    // a value, even an empty text.
    if (PQgetisnull(result_, row_, column_)) {
        out.assign(1, '\0');
        return;
    }
    out.assign(1, '\1');
    out.append(PQgetvalue(result_, row_, column_), static_cast<size_t>(PQgetlength(result_, row_, column_)));
}

Value ServerCell::value() const
{
    return valueOf(result_, row_, column_, field_);
}

void CopyCell::key(std::string& out) const
{
    // The \N marker is checked on the escaped text, before any unescaping.
    if (isNull()) {
        out.assign(1, '\0');
        return;
    }
    out.assign(1, '\1');
    out.append(text_);   // escaped the one way the server escapes: equal values, equal keys
}

Value CopyCell::value() const
{
    if (isNull())
        return {};
    // Unescapes first and then parses, so an escaped tab or newline reaches the value as a real
    // one.
    const std::string text = copyText(text_);
    return valueOfText(text.data(), static_cast<int>(text.size()), field_);
}

void appendCopyValue(std::string& line, const Value& value)
{
    // paramOf gives no text for a null and also for an empty string, so both are written as \N.
    const Param text = paramOf(value);
    if (!text) {
        line += "\\N";
        return;
    }
    // Only the backslash, tab, newline and carriage return are escaped, the characters that would
    // otherwise be read as an escape or end a field or line: a tab between a and b becomes a,
    // backslash, t, b.
    for (const char c : *text) {
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        default: line += c;
        }
    }
}

}  // namespace store::detail
