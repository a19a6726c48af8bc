// The table's place, its opening and closing, its filter and its listeners.
#include "store/table/table_impl.h"

#include "store/server/server.h"
#include "store/file/table_file.h"
#include "store/server/table_server.h"

#include <algorithm>
#include <cctype>

namespace store {

using detail::tableLabel;

namespace {

// "Field=number": the field's name (letters, digits, '_') and a decimal whole number.
std::optional<detail::Visible> parseFilter(const std::string& expression)
{
    // Accepts "name=number". Example: "NN=-5" gives field "NN" and -5. "=5", "N N=5", "NN=" and
    // "NN=-" give nullopt.
    const size_t equals = expression.find('=');
    if (equals == std::string::npos || equals == 0 ||
        !std::all_of(expression.begin(), expression.begin() + equals,
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }))
        return std::nullopt;
    std::string digits = expression.substr(equals + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative)
        digits.erase(0, 1);
    // At most 18 digits, so stoll cannot overflow.
    if (digits.empty() || digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::int64_t n = std::stoll(digits);
    return detail::Visible{expression.substr(0, equals), negative ? -n : n};
}

}  // namespace

void requireActive(const Table& table)
{
    if (!table.active())
        throw StoreError(tableLabel(table.filePath()) + ": таблица не открыта");
}

// Matches names without regard to ASCII case. When no field matches, control reaches fail.
int Table::Impl::indexOf(const std::string& name) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (detail::sameName(fields[i].name, name))
            return static_cast<int>(i);
    fail("нет поля «" + name + "»");
}

const std::string& Table::Impl::filterField(const std::string& name) const
{
    // Only integer fields can be filtered on. The field's own spelling of the name is returned,
    // not the caller's.
    const FieldDef& field = fields[static_cast<size_t>(indexOf(name))];
    if (field.kind != FieldKind::Integer)
        fail("поле «" + field.name + "» не целое, отбор по нему невозможен");
    return field.name;
}

std::vector<Value> Table::Impl::readRow(std::int64_t key) const
{
    auto values = backend->readRow(key);
    // An empty result means the row no longer exists in the file.
    if (!values)
        fail("строку удалило другое рабочее место или другая копия программы");
    return std::move(*values);
}

void Table::Impl::setCurrent(std::optional<std::int64_t> key, std::int64_t pos)
{
    current = key;
    // A position of -1 goes with no current row. The cached values of the old row are dropped.
    position = key ? pos : -1;
    eofFlag = false;
    currentValues.reset();
}

void Table::Impl::restartRows()
{
    detail::Visible visible;
    // The filter applies only while filtering is on and a filter value is set. Otherwise every row
    // is visible.
    if (filtered && filter.equals)
        visible = {filterField(filter.field), filter.equals};
    rows.reset(backend.get(), std::move(visible));
    setCurrent(std::nullopt, -1);
    // Moves to the first visible row at position 0; with no rows, the key is empty and the
    // position is -1.
    setCurrent(rows.rowAfter(std::nullopt), 0);
}

Table::Table(std::string tableName) : tableName_(std::move(tableName)), d(std::make_unique<Impl>()) {}

Table::~Table() = default;

void Table::setDatabase(Database* database)
{
    if (active())
        d->fail("нельзя сменить базу данных открытой таблицы");
    // Clearing the directory makes the database's directory the one filePath uses.
    d->database = database;
    d->directory.clear();
}

void Table::setDirectoryPath(const std::string& directory)
{
    if (active())
        d->fail("нельзя сменить каталог открытой таблицы");
    d->database = nullptr;
    d->directory = directory;
}

std::string Table::filePath() const
{
    // Adds a '/' when the directory lacks one. An empty directory leaves the bare table name.
    std::string dir = d->database ? d->database->directory() : d->directory;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + tableName_;
}

std::string Table::label() const
{
    return active() ? d->label : tableLabel(filePath());
}

void Table::setBusyTimeout(int milliseconds)
{
    // Kept for later opens, and also applied at once to a backend that is already open.
    d->busyTimeoutMs = milliseconds;
    if (d->backend)
        d->backend->setBusyTimeout(milliseconds);
}

void Table::setReadOnly(bool on)
{
    if (active())
        d->fail("нельзя сменить режим открытой таблицы");
    d->readOnly = on;
}

void Table::declareFields(std::vector<FieldDef> fields)
{
    if (active())
        d->fail("нельзя менять поля открытой таблицы");
    d->declared = std::move(fields);
}

void Table::open()
{
    if (active())
        return;
    d->path = filePath();
    d->label = tableLabel(d->path);
    if (d->database && !d->database->connected())
        d->fail("база данных не подключена");
    if (!d->database && d->directory.empty())
        d->fail("не указан каталог таблицы");
    const std::string directory = d->database ? d->database->directory() : d->directory;
    // A directory kept on a server opens the table by its stem there. Otherwise the file at the
    // path is opened.
    d->backend = keptOnServer(directory) ? detail::openServerTable(directory, detail::fileStem(d->path), d->busyTimeoutMs,
                                                                    d->readOnly)
                                         : detail::openFileTable(d->path, d->busyTimeoutMs, d->readOnly);
    // When reading fields or rows fails, the backend and row index are released and the state
    // stays Inactive, so the table remains closed.
    try {
        d->label = d->backend->label();
        d->fields = d->backend->fields(d->declared, d->autoField);
        d->readVersion = d->backend->dataVersion();
        d->restartRows();
    } catch (...) {
        d->backend.reset();
        d->rows.reset(nullptr, {});
        throw;
    }
    // State and listeners change only after everything has been read successfully.
    d->state = State::Browse;
    d->notify(Change::Reset);
}

void Table::close()
{
    if (!active())
        return;
    // The row index holds a raw pointer to the backend, so it is cleared before the backend is
    // released.
    d->rows.reset(nullptr, {});
    d->backend.reset();
    d->state = State::Inactive;
    d->buffer.clear();
    d->before.clear();
    d->changed.clear();
    d->fields.clear();
    d->setCurrent(std::nullopt, -1);
    d->notify(Change::Reset);
}

bool Table::active() const
{
    return d->state != State::Inactive;
}

Table::State Table::state() const
{
    return d->state;
}

const std::vector<FieldDef>& Table::fields() const
{
    return d->fields;
}

int Table::fieldIndex(const std::string& name) const
{
    requireActive(*this);
    return d->indexOf(name);
}

void Table::setFilter(const std::string& expression)
{
    const auto value = parseFilter(expression);
    // An invalid expression throws before anything changes. An empty expression clears the filter.
    if (!value && !expression.empty())
        throw StoreError(tableLabel(filePath()) + ": неверное условие отбора «" + expression +
                         "»; допускается только поле=целое число, например NN=5");
    // The field is validated before the pending edits are stored and the filter is replaced.
    if (active() && value)
        d->filterField(value->field);
    // Rows are restarted only while filtering is on. Otherwise the new text waits for
    // setFiltered(true).
    if (active() && d->filtered)
        storePending();
    d->filterText = expression;
    d->filter = value.value_or(detail::Visible{});
    if (active() && d->filtered) {
        d->restartRows();
        d->notify(Change::Reset);
    }
}

const std::string& Table::filter() const
{
    return d->filterText;
}

void Table::setFiltered(bool on)
{
    if (on == d->filtered)
        return;
    // A closed table only records the flag, which restartRows honours when the table opens.
    if (!active()) {
        d->filtered = on;
        return;
    }
    storePending();
    if (on && d->filter.equals)
        d->filterField(d->filter.field);
    d->filtered = on;
    d->restartRows();
    d->notify(Change::Reset);
}

bool Table::filtered() const
{
    return d->filtered;
}

int Table::subscribe(std::function<void(Change)> listener)
{
    // Ids keep increasing and are not reused. Unsubscribing an unknown id does nothing.
    const int id = d->nextListener++;
    d->listeners.emplace(id, std::move(listener));
    return id;
}

void Table::unsubscribe(int id)
{
    d->listeners.erase(id);
}

void Table::refresh()
{
    requireActive(*this);
    const std::int64_t version = d->backend->dataVersion();
    d->backend->requireReachable();   // what was read stays, but is not said to be afresh
    // Unchanged data leaves the row index and the current row as they are.
    if (version == d->readVersion)
        return;
    storePending();
    d->readVersion = version;
    d->rows.forget();
    d->currentValues.reset();
    // When the current row still exists, it stays current with an unknown position of -1.
    // Otherwise the rows restart at the first visible row.
    if (d->current && d->backend->readRow(*d->current))
        d->position = -1;
    else
        d->restartRows();
    d->notify(Change::Reset);
}

bool Table::keepsTokens() const
{
    return active() && d->backend->keepsTokens();
}

std::int64_t Table::dataVersion() const
{
    // An inactive table reports version 0.
    return active() ? d->backend->dataVersion() : 0;
}

}  // namespace store
