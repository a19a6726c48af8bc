#pragma once
// The three tables' records: the results table's sixteen fields, appending a
// result row, and the one-row filter used for printing.

#include "store/outbox.h"
#include "store/table/table.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace store {

constexpr int kNameLength = 15;

// F, I, O, Dat, Tip1..Tip12, NN with kinds, sizes and display labels; the
// scale scores Tip1..Tip12 with the range 1 to 9 that a correction may enter.
std::vector<FieldDef> resultFields();

// The first n characters of a UTF-8 text, never splitting a character nor a
// sign a person sees (a letter with its combining accent goes whole or not at all).
std::string firstChars(const std::string& utf8, int n);

// Appends a row, sets F, I, O (untrimmed, cut to 15 characters), Tip1..Tip12
// and Dat in that order, then posts it. The stored row becomes current.
void appendResultRow(Table& results, const std::string& surname, const std::string& firstName,
                     const std::string& patronymic, const std::array<std::int32_t, 12>& scores, const Date& date);

// A new token for a result's row: random, and never the same in a process
// forked from this one.
std::string newResultToken();

// Stores a result kept on this computer as a new row with the result's token
// (see Outbox): a try whose answer was lost after the row was stored finds it
// instead of storing it twice. A row of another change pending in the table
// is stored (or refused) first. When the result cannot be stored, StoreError
// is raised and no pending row is left behind: the outbox keeps the result.
void storeKeptResult(Table& results, const KeptResult& result);

// Stores the results waiting in the outbox into the results table, in order
// (see storeKeptResult), counting in `stored` those stored, also when a
// failure is raised. Where the table recognises a row stored again by its
// token, the stored results leave the outbox many at a time, one sync each
// time; elsewhere each before the next is stored. `onStored`, when given, is
// called after each is stored, while its row is current.
void storeWaitingResults(Outbox& outbox, Table& results, int& stored,
                         const std::function<void(const KeptResult&)>& onStored = {});

// Reads NN of the current row (raising when there is none), filters the table
// to that row, runs `body`, and switches filtering off whatever happened.
// Afterwards the filtered row is current again when it still exists.
void withOneRowFilter(Table& results, const std::function<void()>& body);

// Why a value read from a table does not fit its field (a score «abc», 99
// or 1.5 where 1 to 9 belong, a date that is none, text that is not UTF-8
// or holds control characters), or an empty text when it fits or is blank.
std::string storedValueProblem(const FieldDef& field, const Value& value);

// The column list that creates a results table file (see createTableFile).
std::string resultColumnsSql();

// Subjects and questionnaire: the item number of the current row (NumVopros).
std::int32_t itemNumber(const Table& questionnaire);

}  // namespace store
