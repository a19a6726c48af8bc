// The cursor over the visible rows: the current row's values, moving, and
// finding rows.
#include "store/table/table_impl.h"

#include <algorithm>

namespace store {

// In Insert or Edit the value comes from the edit buffer, so unposted changes are seen. Otherwise
// the current row is read once and cached in currentValues until something resets the cache. With
// no current row the answer is null.
Value Table::field(const std::string& name) const
{
    const int index = fieldIndex(name);
    if (d->state == State::Insert || d->state == State::Edit)
        return d->buffer[static_cast<size_t>(index)];
    if (!d->current)
        return {};
    if (!d->currentValues)
        d->currentValues = d->readRow(*d->current);
    return (*d->currentValues)[static_cast<size_t>(index)];
}

std::string Table::fieldText(const std::string& name) const
{
    const Value v = field(name);
    // The failure is raised only when browsing with no row, because a null read from an empty
    // table must not pass as a blank field. While inserting, the buffer's null goes on to toText
    // instead.
    if (!d->current && d->state == State::Browse)
        d->fail("в таблице нет строк, поле «" + name + "» прочитать нельзя");
    return toText(v, d->fieldLabel(name));
}

std::int32_t Table::fieldInt(const std::string& name) const
{
    const Value v = field(name);
    if (!d->current && d->state == State::Browse)
        d->fail("в таблице нет строк, поле «" + name + "» прочитать нельзя");
    return toInt32(v, d->fieldLabel(name));
}

void Table::first()
{
    requireActive(*this);
    storePending();
    // rowAfter with no key gives the first visible row, or none when nothing is visible. Its
    // position is known to be 0. storePending runs before the move so that a failing post raises
    // while the old row is still current.
    d->setCurrent(d->rows.rowAfter(std::nullopt), 0);
    d->notify(Change::Cursor);
}

void Table::next()
{
    requireActive(*this);
    storePending();
    const auto following = d->current ? d->rows.rowAfter(d->current) : std::nullopt;
    // On the last row, or with no row at all, the cursor stays where it is and only the end flag
    // is set. No Cursor notification is sent, since nothing moved.
    if (!following) {
        d->eofFlag = true;
        return;
    }
    // The position advances only when it is known. -1 means unknown, and recNo works it out later.
    d->setCurrent(following, d->position >= 0 ? d->position + 1 : -1);
    d->notify(Change::Cursor);
}

bool Table::eof() const
{
    if (!active())
        return true;
    // A row being inserted is shown as a row, so the cursor is never at the end while one exists.
    if (d->state == State::Insert)
        return false;
    return d->eofFlag || !d->current;
}

std::int64_t Table::recordCount() const
{
    return active() ? d->rows.count() : 0;
}

std::int64_t Table::recNo() const
{
    if (!active())
        return -1;
    if (d->state == State::Insert)
        return d->insertPosition;
    if (!d->current)
        return -1;
    // The position is found lazily through the row index and cached. After setCurrent with -1, the
    // first recNo pays for the lookup.
    if (d->position < 0)
        d->position = d->rows.positionOf(*d->current);
    return d->position;
}

void Table::moveTo(std::int64_t position)
{
    requireActive(*this);
    storePending();
    const std::int64_t count = d->rows.count();
    if (count == 0) {
        d->setCurrent(std::nullopt, -1);
    } else {
        // For example, with 5 visible rows, position 9 lands on 4 and -3 lands on 0.
        const std::int64_t at = std::clamp<std::int64_t>(position, 0, count - 1);
        d->setCurrent(d->rows.keyAt(at), at);
    }
    d->notify(Change::Cursor);
}

std::vector<Value> Table::rowAt(std::int64_t position) const
{
    requireActive(*this);
    // Messages count rows from 1, so position 0 is reported as row 1.
    if (position < 0 || position >= d->rows.count())
        d->fail("нет строки с номером " + std::to_string(position + 1));
    return d->readRow(d->rows.keyAt(position));
}

bool Table::locate(const std::string& field, const Value& value)
{
    const int index = fieldIndex(field);
    storePending();
    // The backend searches the visible rows directly. The position of the row it finds is left
    // unknown (-1) until recNo asks for it.
    const auto found = d->backend->locate(d->rows.visible(), index, value);
    if (!found)
        return false;
    d->setCurrent(found, -1);
    d->notify(Change::Cursor);
    return true;
}

void Table::forEachRow(const std::function<void(std::vector<Value>&&)>& take) const
{
    requireActive(*this);
    d->backend->scanRows(d->rows.visible(), take);
}

std::int64_t Table::findRow(const std::string& field, std::int64_t from, int step, const std::string& prefix,
                            const SearchKey& keyOf, const SearchSpellings& spellings) const
{
    const int index = fieldIndex(field);
    return d->rows.findRow(index, from, step, prefix, keyOf, spellings);
}

}  // namespace store
