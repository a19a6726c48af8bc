/*
 * Writes and checks rows of the results table through Table. Rows hold a person's name parts cut
 * to kNameLength, twelve scores in Tip1–Tip12 and a date. Kept results from the outbox are stored
 * under their token, and a failed store cancels the row so it is retried from the outbox.
 * withOneRowFilter narrows the table to the current NN row for a body of work, then restores the
 * unfiltered table at that row. storedValueProblem reports a Russian reason when a stored value
 * does not fit its field's kind.
 */
#include "store/result_table.h"

#include "base/utf8.h"
#include "store/table/table_backend.h"
#include "store/table_schema.h"

#include <algorithm>

namespace store {
namespace {

// Results stored on a server before they leave the outbox in one commit.
constexpr int kRemovedTogether = 50;

std::string tipField(int scale)
{
    return "Tip" + std::to_string(scale);
}

// If the first attempt throws StoreError, the pending row is cancelled and the filter is switched
// off once more; a second failure propagates.
void switchFilterOff(Table& results)
{
    try {
        results.setFiltered(false);
    } catch (const StoreError&) {
        // A row that cannot be stored must not keep the filter on.
        results.cancel();
        results.setFiltered(false);
    }
}

void setResultFields(Table& results, const std::string& surname, const std::string& firstName,
                     const std::string& patronymic, const std::array<std::int32_t, 12>& scores, const Date& date)
{
    results.setField("F", firstChars(surname, kNameLength));
    results.setField("I", firstChars(firstName, kNameLength));
    results.setField("O", firstChars(patronymic, kNameLength));
    for (int scale = 1; scale <= 12; ++scale)
        results.setField(tipField(scale), std::int64_t{scores[static_cast<size_t>(scale - 1)]});
    results.setField("Dat", date);
}

// A NUL or another control character; tabs and line breaks are text a
// spreadsheet keeps.
bool holdsControlCharacter(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F;
    });
}

// An empty string means no problem. With a range of 0 to 100, a stored 120 is reported with both
// bounds.
std::string integerProblem(const FieldDef& field, const Value& value)
{
    const auto* n = std::get_if<std::int64_t>(&value);
    if (!n)
        return "хранится не целое число";
    if (field.hasRange() && (*n < field.minValue || *n > field.maxValue))
        return "хранится " + std::to_string(*n) + ", а допустимы числа от " + std::to_string(field.minValue) +
               " до " + std::to_string(field.maxValue);
    return {};
}

std::string textProblem(const Value& value)
{
    const auto* text = std::get_if<std::string>(&value);
    if (!text)
        return "хранится не текст";
    if (!base::validUtf8(*text))
        return "текст не в кодировке UTF-8";
    if (holdsControlCharacter(*text))
        return "в тексте управляющие символы";
    return {};
}

}  // namespace

std::vector<FieldDef> resultFields()
{
    return resultsTable().fields;
}

// A count of zero or less gives an empty string.
std::string firstChars(const std::string& utf8, int n)
{
    return std::string(base::utf8PrefixOfWholeSigns(utf8, n > 0 ? std::size_t(n) : 0));
}

void appendResultRow(Table& results, const std::string& surname, const std::string& firstName,
                     const std::string& patronymic, const std::array<std::int32_t, 12>& scores, const Date& date)
{
    // Unlike storeKeptResult, a failure here does not cancel the appended row.
    results.append();
    setResultFields(results, surname, firstName, patronymic, scores, date);
    results.post();
}

std::string newResultToken()
{
    return detail::newRowToken();
}

void storeKeptResult(Table& results, const KeptResult& result)
{
    // Any row already being edited is stored first, so the new row does not replace it.
    results.storePending();
    results.append(result.token);
    try {
        setResultFields(results, result.surname, result.firstName, result.patronymic, result.scores, result.date);
        results.post();
    } catch (...) {
        // Tried again from the outbox, never by the table's next move on its own.
        results.cancel();
        throw;
    }
}

void storeWaitingResults(Outbox& outbox, Table& results, int& stored,
                         const std::function<void(const KeptResult&)>& onStored)
{
    outbox.deliver(
        [&](const KeptResult& result) {
            storeKeptResult(results, result);
            ++stored;
            if (onStored)
                onStored(result);
        },
        results.keepsTokens() ? kRemovedTogether : 1);
}

void withOneRowFilter(Table& results, const std::function<void()>& body)
{
    // The NN of the current row is remembered so the table can return to it once the filter is
    // off.
    const std::int32_t nn = results.fieldInt("NN");
    results.setFilter("NN=" + std::to_string(nn));
    try {
        results.setFiltered(true);
        body();
    } catch (...) {
        // Cleanup errors are swallowed so the body's exception is the one rethrown.
        try {
            switchFilterOff(results);
            results.locate("NN", std::int64_t{nn});
        } catch (const StoreError&) {
            // The first failure is the one to report.
        }
        throw;
    }
    switchFilterOff(results);
    results.locate("NN", std::int64_t{nn});
}

std::int32_t itemNumber(const Table& questionnaire)
{
    return questionnaire.fieldInt("NumVopros");
}

std::string storedValueProblem(const FieldDef& field, const Value& value)
{
    // A null value fits any field.
    if (isNull(value))
        return {};
    switch (field.kind) {
    case FieldKind::Integer:
        return integerProblem(field, value);
    case FieldKind::Date:
    case FieldKind::DateTime: {
        const auto* date = std::get_if<Date>(&value);
        return date && date->valid() ? std::string() : "хранится не дата";
    }
    case FieldKind::Text:
        return textProblem(value);
    default:
        // Other kinds are not checked.
        return {};
    }
}

std::string resultColumnsSql()
{
    return fileColumnsSql(resultsTable());
}

}  // namespace store
