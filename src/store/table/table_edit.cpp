// Editing: the state machine of a row being inserted or changed, and the
// statements that store it.
#include "store/table/table_impl.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>

namespace store {

// Any set flag counts as modified. Setting a field to the value it already held still counts.
bool Table::Impl::modified() const
{
    return std::find(changed.begin(), changed.end(), true) != changed.end();
}

void Table::Impl::requireWritable() const
{
    if (readOnly)
        fail("таблица открыта только для чтения, изменять её нельзя");
}

// requireWritable comes first, so a read-only table fails before the state changes. The `before`
// snapshot is kept only for Edit, where update compares it to detect another program's change. A
// fresh token is drawn only for Insert.
void Table::Impl::startEditing(State newState, std::vector<Value> values)
{
    requireWritable();
    state = newState;
    buffer = std::move(values);
    before = newState == State::Edit ? buffer : std::vector<Value>();
    insertToken = newState == State::Insert ? detail::newRowToken() : std::string();
    changed.assign(fields.size(), false);
}

void Table::Impl::leaveEditing()
{
    state = State::Browse;
    buffer.clear();
    before.clear();
    changed.clear();
}

void Table::Impl::updateRow()
{
    // An edit that changed nothing stores nothing, so it cannot conflict.
    if (!modified())
        return;
    try {
        backend->update(*current, before, {fields, buffer, changed});
    } catch (const detail::RowConflict&) {
        // On a conflict the view is rebuilt as the rows now are, and then the error is passed on.
        // Editing has already ended at that point.
        showOthersChange(position);
        throw;
    }
    rows.noteEdited();
}

void Table::Impl::showOthersChange(std::int64_t at)
{
    leaveEditing();
    rows.forget();
    currentValues.reset();
    // If the current row still exists it stays current, and its position is recomputed lazily.
    // Otherwise the old position is clamped: at 7 with 3 rows left, row 2 becomes current.
    if (current && backend->readRow(*current)) {
        position = -1;
        return;
    }
    const std::int64_t count = rows.count();
    if (count == 0) {
        setCurrent(std::nullopt, -1);
        return;
    }
    const std::int64_t clamped = std::clamp<std::int64_t>(at, 0, count - 1);
    setCurrent(rows.keyAt(clamped), clamped);
}

// Keeps the known visible rows in step with a row just added at the end of the table order.
void Table::Impl::noteInserted(std::int64_t key)
{
    // Under a filter the new row may not be visible, so the index is rebuilt and the position is
    // left unknown.
    if (filtered) {
        rows.forget();
        setCurrent(key, -1);
        return;
    }
    setCurrent(key, rows.noteAppended(key));
}

void Table::append()
{
    requireActive(*this);
    storePending();
    d->startEditing(State::Insert, std::vector<Value>(d->fields.size()));
    // An appended row is shown after the last one. With 4 rows, recNo gives 4.
    d->insertPosition = d->rows.count();
    d->notify(Change::Reset);
}

void Table::append(const std::string& token)
{
    append();
    // This replaces the random token that startEditing drew, so every try to store the same row
    // uses one token.
    d->insertToken = token;
}

void Table::insert()
{
    requireActive(*this);
    storePending();
    // With no current row recNo is -1, and the new row is shown at 0.
    const std::int64_t at = std::max<std::int64_t>(recNo(), 0);
    d->startEditing(State::Insert, std::vector<Value>(d->fields.size()));
    d->insertPosition = at;
    d->notify(Change::Reset);
}

void Table::edit()
{
    requireActive(*this);
    // Calling edit while already editing or inserting does nothing and keeps the buffer.
    if (d->state != State::Browse)
        return;
    if (!d->current)
        d->fail("в таблице нет строк, изменять нечего");
    // The row is read afresh rather than from the cache, so `before` is what is stored now.
    auto values = d->backend->readRow(*d->current);
    if (!values) {
        // Gone meanwhile: the rows are shown as they now are before it is said.
        d->showOthersChange(recNo());
        d->notify(Change::Reset);
        throw detail::RowConflict(d->label + ": " + detail::rowGoneText());
    }
    d->startEditing(State::Edit, std::move(*values));
    d->notify(Change::Row);
}

void Table::setField(const std::string& name, const Value& value)
{
    const auto index = static_cast<size_t>(fieldIndex(name));
    if (d->state == State::Browse)
        d->fail("поле «" + name + "» можно менять только при добавлении или изменении строки");
    if (static_cast<int>(index) == d->autoField)
        d->fail("поле «" + name + "» заполняется автоматически");
    // fitted raises when the value does not fit. The buffer and the changed flags then stay as
    // they were.
    d->buffer[index] = detail::fitted(d->fields[index], value, d->fieldLabel(name));
    d->changed[index] = true;
    d->notify(Change::Row);
}

void Table::post()
{
    requireActive(*this);
    if (d->state == State::Insert) {
        // If the insert raises, the state stays Insert with its buffer and token. The row stays
        // pending and is tried again with the same token.
        const std::int64_t key = d->backend->insert({d->fields, d->buffer, d->changed, d->insertToken});
        d->leaveEditing();
        d->noteInserted(key);
        d->notify(Change::Reset);
    } else if (d->state == State::Edit) {
        try {
            d->updateRow();
        } catch (const detail::RowConflict&) {
            d->notify(Change::Reset);
            throw;
        }
        d->leaveEditing();
        // The cache is dropped so that the next field() reads the row as it was stored.
        d->currentValues.reset();
        d->notify(Change::Row);
    }
}

void Table::cancel()
{
    if (d->state == State::Insert) {
        d->leaveEditing();
        d->notify(Change::Reset);
    } else if (d->state == State::Edit) {
        d->leaveEditing();
        d->notify(Change::Row);
    }
}

void Table::deleteCurrent()
{
    requireActive(*this);
    if (d->state == State::Insert) {
        cancel();
        return;
    }
    // Any edit in progress is dropped before the delete; its changes are not stored.
    cancel();
    d->requireWritable();
    if (!d->current)
        d->fail("в таблице нет строк, удалять нечего");
    const std::int64_t key = *d->current;
    const std::int64_t position = recNo();
    try {
        // An empty `before` means the delete only checks that the row still exists.
        d->backend->remove(key, {});
    } catch (const detail::RowConflict&) {
        d->showOthersChange(position);
        d->notify(Change::Reset);
        throw;
    }
    d->rows.noteDeleted(position);
    // The following row takes the deleted row's position. At the end, the previous row becomes
    // current at position - 1, which is -1 with no current row once the table is empty.
    if (const auto following = d->rows.rowAfter(key))
        d->setCurrent(following, position);
    else
        d->setCurrent(d->rows.rowAfter(key, false), position - 1);
    d->notify(Change::Reset);
}

void Table::appendRows(const std::function<void(const RowSink&)>& produce)
{
    storeAll(produce, false);
}

void Table::replaceRows(const std::function<void(const RowSink&)>& produce)
{
    storeAll(produce, true);
}

void Table::storeAll(const std::function<void(const RowSink&)>& produce, bool replacing)
{
    requireActive(*this);
    storePending();
    d->requireWritable();
    d->backend->appendAll(produce, replacing);
    // Every known row and position is stale after a bulk store, so the index starts over.
    d->restartRows();
    d->notify(Change::Reset);
}

bool Table::modified() const
{
    return d->modified();
}

bool Table::hasPending() const
{
    // An insert or edit with no change is not pending. storePending then cancels it rather than
    // storing an empty or unchanged row.
    return (d->state == State::Insert || d->state == State::Edit) && d->modified();
}

std::vector<std::pair<std::string, Value>> Table::pendingValues() const
{
    std::vector<std::pair<std::string, Value>> values;
    if (!hasPending())
        return values;
    for (size_t i = 0; i < d->fields.size(); ++i)
        values.emplace_back(d->fields[i].name, d->buffer[i]);
    return values;
}

void Table::storePending()
{
    if (hasPending())
        post();
    else
        cancel();
}

}  // namespace store

namespace store::detail {

// Drawn from the system's random source each time: a generator's state would
// be copied into a process forked from this one, which would then give the
// same tokens, and its new rows would be taken for this one's.
std::string newRowToken()
{
    std::random_device device;
    // Two 32-bit draws fill 64 bits. The shift happens on a 64-bit value, so the high half is
    // kept.
    const auto draw = [&device] { return (std::uint64_t{device()} << 32) | device(); };
    const std::uint64_t high = (draw() & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;   // version 4
    const std::uint64_t low = (draw() & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;    // RFC 4122 variant
    char text[37];
    // The groups of 8, 4, 4, 4 and 12 hex digits give 36 characters, and with the terminator they
    // fill `text` exactly.
    std::snprintf(text, sizeof text, "%08llx-%04llx-%04llx-%04llx-%012llx",
                  static_cast<unsigned long long>(high >> 32), static_cast<unsigned long long>((high >> 16) & 0xFFFF),
                  static_cast<unsigned long long>(high & 0xFFFF), static_cast<unsigned long long>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

std::string rowGoneText()
{
    return "строку удалило другое рабочее место или другая копия программы; изменения не сохранены";
}

std::string rowChangedText()
{
    return "строку изменило другое рабочее место или другая копия программы, пока она правилась здесь; "
           "изменения не сохранены, показана строка в её новом виде";
}

}  // namespace store::detail
