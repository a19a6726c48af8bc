/*
 * Implements TableBackend over one PostgreSQL table, through a ServerConnection shared with the
 * directory's other tables. fields must be called first: it reads the server's columns, matches
 * them with the declared fields and sets the select list, search-index flags, notification channel
 * and stored version that the other methods use. Reads build SQL with numbered parameters through
 * Statement, are filtered by the Visible condition and are ordered by the row-order column; long
 * scans go through one COPY or through growing chunks keyed on the last row number read. Updates
 * and removals lock and compare the row first, and dataVersion turns notifications and the stored
 * version into a local change count.
 */
#include "store/server/table_server.h"

#include "base/utf8.h"
#include "store/change_log.h"
#include "store/table_schema.h"
#include "store/table/field_schema.h"
#include "store/server/server_connection.h"
#include "store/server/server_values.h"
#include "store/file/sqlite_util.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

namespace store::detail {

const char* const kRowOrderColumn = "row_order";
const char* const kRowTokenColumn = "row_token";
const char* const kVersionsTable = "fpi_table_versions";

namespace {

// Rows are read in chunks of at most this many, so a scan of a large table
// holds little in memory; the first chunks are smaller, so one that stops
// early reads little.
constexpr int kChunkRows = 20000;
// The first chunk is 2048 rows and each later one doubles, up to kChunkRows: 2048, 4096, 8192,
// 16384, 20000, 20000 and so on.
constexpr int kFirstChunkRows = 2048;

// A statement's text and its parameters, numbered as they are added.
struct Statement {
    std::string sql;
    std::vector<Param> params;

    // Pushes the value's text form and returns its placeholder: the first call gives "$1", the
    // third "$3". A null Value becomes a null parameter, as does an empty string, because that is
    // what paramOf gives.
    std::string add(const Value& value)
    {
        params.push_back(paramOf(value));
        return "$" + std::to_string(params.size());
    }
};

class ServerTable final : public TableBackend {
public:
    ServerTable(const std::string& directory, const std::string& name, int busyTimeoutMs, bool readOnly)
        : name_(name), from_(quoted(name)), connection_(directory, "Таблица «" + name + "»", readOnly)
    {
        // The first label goes to the connection's constructor, which can fail before where() can
        // describe the service; once connected, the label also names the server and database.
        connection_.setLabel("Таблица «" + name + "» (" + connection_.where() + ")");
        // The busy timeout is kept as the session's lock_timeout, applied before each of this
        // table's statements.
        setBusyTimeout(busyTimeoutMs);
    }

    const std::string& label() const override { return connection_.label(); }

    std::vector<FieldDef> fields(const std::vector<FieldDef>& declared, int& autoField) override
    {
        // Lists the table's live columns in column order. to_regclass gives null for an unknown
        // name, so a missing table yields no rows rather than an error; the third column is 't'
        // for identity columns.
        const ResultPtr columns = connection_.run(
            "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attidentity <> '' FROM pg_attribute a "
            "WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
            {from_});
        std::vector<FieldDef> stored;
        int storedAuto = -1;
        bool ordered = false;
        for (int row = 0; row < PQntuples(columns.get()); ++row) {
            const std::string column = PQgetvalue(columns.get(), row, 0);
            const std::string type = PQgetvalue(columns.get(), row, 1);
            // The row-order and token columns stay out of the fields; finding the token column is
            // what turns tokens_ on.
            if (column == kRowOrderColumn) {
                ordered = true;
                continue;
            }
            if (column == kRowTokenColumn) {
                tokens_ = true;
                continue;
            }
            if (PQgetvalue(columns.get(), row, 2)[0] == 't')
                storedAuto = static_cast<int>(stored.size());
            // A column of type integer is marked as 32 bits; any other type keeps what
            // fieldFromColumn gives.
            stored.push_back(fieldFromColumn(column, type));
            if (type == "integer")
                stored.back().bits = 32;
        }
        // No stored fields means the table was not found, or it has only the bookkeeping columns.
        if (stored.empty())
            connection_.fail("на сервере нет такой таблицы; создайте таблицы командой fpi-data server-init");
        if (!ordered)
            connection_.fail(std::string("в таблице на сервере нет столбца порядка строк «") + kRowOrderColumn +
                             "»; таблицы для программы создаёт команда fpi-data server-init");
        // The declared fields are reconciled with the stored ones by matchFields; every later
        // field index refers to fields_ as it comes out of this.
        Schema schema = matchFields(stored, storedAuto, declared, label());
        fields_ = std::move(schema.fields);
        autoField_ = schema.autoField;
        // Cleared so that a repeated call does not append to the old list; the list names the
        // fields in fields_ order, which rowOf and the COPY lines rely on.
        selectList_.clear();
        for (const FieldDef& f : fields_)
            selectList_ += (selectList_.empty() ? "" : ",") + quoted(f.name);
        searchIndexed_ = searchIndexes();
        // Listening starts before the stored version is read, so a change committed after that
        // read still arrives as a notification.
        connection_.listen("fpi_" + name_);
        storedVersion_ = storedVersion();
        // dataVersion rereads the stored version only after a reconnection beyond this count.
        reconnectionsSeen_ = connection_.reconnections();
        autoField = autoField_;
        return fields_;
    }

    void setBusyTimeout(int milliseconds) override
    {
        // Zero or negative values become 1 ms, because a lock_timeout of 0 would mean waiting
        // without a limit.
        connection_.setSession("lock_timeout", std::to_string(std::max(milliseconds, 1)));
    }

    std::optional<std::vector<Value>> readRow(std::int64_t key) override
    {
        const ResultPtr result = connection_.run(
            "SELECT " + selectList_ + " FROM " + from_ + " WHERE " + kRowOrderColumn + " = $1", {paramOf(key)});
        if (PQntuples(result.get()) == 0)
            return std::nullopt;
        // Column 0 is the first field here, because the select list holds only the fields.
        return rowOf(result.get(), 0, 0);
    }

    std::optional<std::int64_t> keyAfter(const Visible& visible, std::optional<std::int64_t> after,
                                         bool forward) override
    {
        // Without `after`, gives the first visible key, or the last when going backward; otherwise
        // the nearest key strictly beyond it. With keys 3, 7, 9 and after 7, forward gives 9 and
        // backward gives 3.
        Statement s = where(visible, std::string("SELECT ") + kRowOrderColumn);
        if (after)
            s.sql += std::string(" AND ") + kRowOrderColumn + (forward ? " > " : " < ") + s.add(*after);
        s.sql += std::string(" ORDER BY ") + kRowOrderColumn + (forward ? "" : " DESC") + " LIMIT 1";
        const ResultPtr result = connection_.run(s.sql, s.params);
        if (PQntuples(result.get()) == 0)
            return std::nullopt;
        return integerAt(result.get(), 0, 0);
    }

    std::int64_t count(const Visible& visible) override
    {
        const Statement s = where(visible, "SELECT count(*)");
        return integerAt(connection_.run(s.sql, s.params).get(), 0, 0);
    }

    // Ordered, the keys are read from their index alone.
    std::vector<std::int64_t> keyWindow(const Visible& visible, std::int64_t position, std::int64_t size) override
    {
        Statement s = where(visible, std::string("SELECT ") + kRowOrderColumn);
        // OFFSET counts visible rows in key order, so position 0 with size 50 gives the first 50
        // visible keys.
        s.sql += std::string(" ORDER BY ") + kRowOrderColumn + " LIMIT " + s.add(Value(size)) + " OFFSET " +
                 s.add(Value(position));
        const ResultPtr result = connection_.run(s.sql, s.params);
        std::vector<std::int64_t> ids(static_cast<size_t>(PQntuples(result.get())));
        for (size_t row = 0; row < ids.size(); ++row)
            ids[row] = integerAt(result.get(), static_cast<int>(row), 0);
        return ids;
    }

    std::int64_t countBefore(const Visible& visible, std::int64_t key) override
    {
        Statement s = where(visible, "SELECT count(*)");
        // Strictly less, so the count is the zero-based position of `key` among the visible rows:
        // with keys 3, 7, 9, key 9 gives 2.
        s.sql += std::string(" AND ") + kRowOrderColumn + " < " + s.add(Value(key));
        return integerAt(connection_.run(s.sql, s.params).get(), 0, 0);
    }

    std::optional<std::int64_t> locate(const Visible& visible, int field, const Value& value) override
    {
        Statement s = where(visible, std::string("SELECT ") + kRowOrderColumn);
        // IS NOT DISTINCT FROM lets a null parameter match null cells, which = would not.
        s.sql += " AND " + quoted(fields_[static_cast<size_t>(field)].name) + " IS NOT DISTINCT FROM " + s.add(value);
        s.sql += std::string(" ORDER BY ") + kRowOrderColumn + " LIMIT 1";
        const ResultPtr result = connection_.run(s.sql, s.params);
        if (PQntuples(result.get()) == 0)
            return std::nullopt;
        return integerAt(result.get(), 0, 0);
    }

    void scan(const Visible& visible, int field, std::optional<std::int64_t> from, bool forward,
              const std::function<bool(const Cell&)>& take) override
    {
        const FieldDef& f = fields_[static_cast<size_t>(field)];
        if (!from) {
            // The whole column, in one COPY: much quicker than in chunks. One
            // that stops early has still had every line read.
            CopyCell cell(f);
            // Turns false once take declines; copyOut still delivers the remaining lines, and they
            // are skipped.
            bool taking = true;
            connection_.copyOut(copyOfColumn(visible, quoted(f.name), forward), [&](std::string_view line) {
                if (!taking)
                    return;
                // The cell only views the line, so it is valid only inside this callback.
                cell.setLine(line);
                taking = take(cell);
            });
            return;
        }
        // From a given key the rows come in chunks; the field is column 1, after the row-order key
        // in column 0.
        inChunks(visible, quoted(f.name), from, forward, [&](const PGresult* result) {
            ServerCell cell(result, 1, f);
            for (int row = 0; row < PQntuples(result); ++row) {
                cell.setRow(row);
                // Returning false stops inChunks before it asks for another chunk.
                if (!take(cell))
                    return false;
            }
            return true;
        });
    }

    // .at throws for an index outside the fields instead of reading past the list.
    bool searchIndexed(int field) const override { return searchIndexed_.at(static_cast<size_t>(field)); }

    bool beginningInUse(const Visible& visible, int field, const std::string& beginning) override
    {
        const Statement s = beginningWith(visible, "SELECT 1", field, beginning);
        // LIMIT 1 is enough, because only whether some row exists matters.
        return PQntuples(connection_.run(s.sql + " LIMIT 1", s.params).get()) > 0;
    }

    // Asked with the beginning itself, the server plans the query by how
    // many rows begin so: through the field's index, or in row order.
    std::optional<std::int64_t> keyBeginningWith(const Visible& visible, int field, const std::string& beginning,
                                                 std::int64_t after, bool forward) override
    {
        Statement s = beginningWith(visible, std::string("SELECT ") + kRowOrderColumn, field, beginning);
        // The search resumes strictly past `after`, in the direction asked.
        s.sql += std::string(" AND ") + kRowOrderColumn + (forward ? " > " : " < ") + s.add(Value(after)) +
                 " ORDER BY " + kRowOrderColumn + (forward ? "" : " DESC") + " LIMIT 1";
        const ResultPtr result = connection_.run(s.sql, s.params);
        if (PQntuples(result.get()) == 0)
            return std::nullopt;
        return integerAt(result.get(), 0, 0);
    }

    void scanRows(const Visible& visible, const std::function<void(std::vector<Value>&&)>& take) override
    {
        // Whole rows, forward from the start; the fields begin at column 1, after the row-order
        // key.
        inChunks(visible, selectList_, std::nullopt, true, [&](const PGresult* result) {
            for (int row = 0; row < PQntuples(result); ++row)
                take(rowOf(result, row, 1));
            return true;
        });
    }

    // A try that brings a token already stored finds the row stored by an
    // earlier try whose answer was lost.
    std::int64_t insert(const RowChange& row) override
    {
        Statement s;
        std::string columns;
        std::string marks;
        // Only changed fields are named, so the server fills every other column with its default.
        for (size_t i = 0; i < fields_.size(); ++i)
            if (row.changed[i]) {
                columns += (columns.empty() ? "" : ",") + quoted(fields_[i].name);
                marks += (marks.empty() ? "" : ",") + s.add(row.values[i]);
            }
        // A token is sent only when the table has a token column and the row brings a non-empty
        // token.
        const bool tokened = tokens_ && !row.token.empty();
        if (tokened) {
            columns += (columns.empty() ? "" : ",") + std::string(kRowTokenColumn);
            marks += (marks.empty() ? "" : ",") + s.add(row.token);
        }
        // With no columns at all, DEFAULT VALUES is used. With a token, a conflicting token
        // inserts nothing and RETURNING gives no row, which leads to the lookup below.
        s.sql = "INSERT INTO " + from_ + (columns.empty() ? " DEFAULT VALUES" : " (" + columns + ") VALUES (" + marks + ")") +
                (tokened ? std::string(" ON CONFLICT (") + kRowTokenColumn + ") DO NOTHING" : std::string()) +
                " RETURNING " + kRowOrderColumn;
        const ResultPtr inserted = connection_.run(s.sql, s.params);
        if (PQntuples(inserted.get()) > 0)
            return integerAt(inserted.get(), 0, 0);
        // No row came back, so the token was already stored; the row holding it gives the number,
        // and finding none is an error.
        const ResultPtr earlier = connection_.run(
            std::string("SELECT ") + kRowOrderColumn + " FROM " + from_ + " WHERE " + kRowTokenColumn + " = $1",
            {Param(row.token)});
        if (PQntuples(earlier.get()) == 0)
            connection_.fail("строка не сохранена: сервер не вернул её номер");
        return integerAt(earlier.get(), 0, 0);
    }

    void update(std::int64_t key, const std::vector<Value>& before, const RowChange& row) override
    {
        Statement s;
        std::string assignments;
        for (size_t i = 0; i < fields_.size(); ++i)
            if (row.changed[i])
                assignments += (assignments.empty() ? "" : ",") + quoted(fields_[i].name) + "=" + s.add(row.values[i]);
        // When nothing changed, no statement is run and no lock is taken.
        if (assignments.empty())
            return;
        s.sql = "UPDATE " + from_ + " SET " + assignments + " WHERE " + kRowOrderColumn + " = " + s.add(key);
        connection_.inTransaction([&] {
            // The check and the write share one transaction, so the row locked FOR UPDATE cannot
            // change between the comparison and the update.
            lockUnchanged(key, before);
            connection_.run(s.sql, s.params);
        });
    }

    void remove(std::int64_t key, const std::vector<Value>& before) override
    {
        connection_.inTransaction([&] {
            // As in update, the lock and comparison come before the delete in the same
            // transaction.
            lockUnchanged(key, before);
            connection_.run("DELETE FROM " + from_ + " WHERE " + kRowOrderColumn + " = $1", {paramOf(key)});
        });
    }

    void appendAll(const std::function<void(const RowSink&)>& produce, bool replacing) override
    {
        connection_.inTransaction([&] {
            // SHARE ROW EXCLUSIVE conflicts with row writes and with itself, so no other writer
            // can change the table until commit; the emptiness check and the copy therefore see
            // the same table.
            connection_.run("LOCK TABLE " + from_ + " IN SHARE ROW EXCLUSIVE MODE");
            // What the log says of these rows (server_log.h), for this transaction only.
            connection_.run("SELECT set_config('fpi.note', $1, true), set_config('fpi.quiet', $2, true)",
                            {ChangeNote::note(), std::string(ChangeNote::quiet() ? "on" : "off")});
            // Replacing empties the table inside the transaction, so a failed copy leaves the old
            // rows in place; otherwise a table that already has rows is refused.
            if (replacing)
                connection_.run("DELETE FROM " + from_);
            else if (PQntuples(connection_.run("SELECT 1 FROM " + from_ + " LIMIT 1").get()) > 0)
                connection_.fail("в таблице уже есть строки, копировать в неё нельзя");
            // The columns are named as in selectList_, so each line carries the fields in fields_
            // order.
            connection_.copyIn("COPY " + from_ + " (" + selectList_ + ") FROM STDIN", [&](const auto& putLine) {
                std::string line;
                produce([&](const std::vector<Value>& row) {
                    line.clear();
                    for (size_t i = 0; i < fields_.size(); ++i) {
                        if (i > 0)
                            line += '\t';
                        // A row shorter than fields_ is padded with \N; values beyond the last
                        // field are not written.
                        appendCopyValue(line, i < row.size() ? row[i] : Value());
                    }
                    line += '\n';
                    // `line` is reused for every row, so its buffer is not reallocated for each
                    // one.
                    putLine(line);
                });
            });
            // The server goes on numbering after the highest row number copied in.
            if (autoField_ >= 0) {
                const std::string nn = quoted(fields_[static_cast<size_t>(autoField_)].name);
                // HAVING drops the single aggregate row when the table is empty, so setval is
                // never given a null; pg_get_serial_sequence takes the quoted table name and the
                // bare column name.
                connection_.run("SELECT setval(pg_get_serial_sequence($1, $2), max(" + nn + ")) FROM " + from_ +
                                    " HAVING max(" + nn + ") IS NOT NULL",
                                {from_, fields_[static_cast<size_t>(autoField_)].name});
            }
        });
    }

    // Counts the changes others commit as their notifications arrive. After
    // the connection was lost, what was missed meanwhile is seen in the
    // table's stored version; while the server cannot be reached, nothing is
    // known to have changed (and reading the rows fails anyway).
    std::int64_t dataVersion() override
    {
        // Notifications caused by this connection's own statements do not raise version_, but
        // every payload still raises storedVersion_. A payload that is not a number parses as 0.
        connection_.takeNotifications([&](bool own, const char* payload) {
            if (!own)
                ++version_;
            std::int64_t stored = 0;
            std::from_chars(payload, payload + std::strlen(payload), stored);
            storedVersion_ = std::max(storedVersion_, stored);
        });
        // Nothing more to check unless the connection is up and has been remade since the last
        // look.
        if (!connection_.reconnectIfLost() || connection_.reconnections() == reconnectionsSeen_)
            return version_;
        reconnectionsSeen_ = connection_.reconnections();
        try {
            const std::int64_t stored = storedVersion();
            // A stored version that differs from the last one known means changes happened while
            // disconnected; they are counted as one.
            if (stored != storedVersion_)
                ++version_;
            storedVersion_ = stored;
        } catch (const StoreError&) {
            ++version_;   // not known: taken as changed
        }
        return version_;
    }

    bool keepsTokens() const override { return tokens_; }

    void requireReachable() override
    {
        // An empty libpq message matches none of the known messages, so the text is the general
        // cannot-connect reason, with nothing in brackets.
        if (!connection_.reconnectIfLost())
            connection_.fail(connectionFailureText(""), StoreError::Cause::Unreachable);
    }

private:
    // The condition that makes a row visible, the row number written out
    // (COPY takes no parameters).
    static std::string condition(const Visible& visible)
    {
        // The row number is written into the text rather than passed as a parameter: an equals of
        // 12 gives the quoted field name, then "= 12". With no filter the condition is true, so
        // callers can always append AND.
        return visible.equals ? quoted(visible.field) + " = " + std::to_string(*visible.equals) : std::string("true");
    }

    // "SELECT … FROM t WHERE <visible>".
    Statement where(const Visible& visible, const std::string& select) const
    {
        return {select + " FROM " + from_ + " WHERE " + condition(visible), {}};
    }

    // … AND the field's text begins with `beginning`, compared character by
    // character as its search index holds it.
    Statement beginningWith(const Visible& visible, const std::string& select, int field,
                            const std::string& beginning) const
    {
        Statement s = where(visible, select);
        const std::string column = quoted(fields_[static_cast<size_t>(field)].name);
        // The ~>=~ and ~<~ operators compare text character by character, as a text_pattern_ops
        // index orders it; the range runs from the beginning itself up to, but not including, what
        // base::utf8PastBeginning returns.
        s.sql += " AND " + column + " ~>=~ " + s.add(Value(beginning)) + " AND " + column + " ~<~ " +
                 s.add(Value(base::utf8PastBeginning(beginning)));
        return s;
    }

    // For each field, whether the server keeps its search index.
    std::vector<bool> searchIndexes()
    {
        std::vector<bool> indexed(fields_.size(), false);
        for (size_t i = 0; i < fields_.size(); ++i) {
            // An empty name from searchIndexOf means the field has no search index; otherwise
            // to_regclass tells whether an index of that name exists on the server.
            const std::string index = searchIndexOf(name_, fields_[i]);
            indexed[i] = !index.empty() &&
                         PQgetvalue(connection_.run("SELECT to_regclass($1) IS NOT NULL", {quoted(index)}).get(), 0, 0)[0] == 't';
        }
        return indexed;
    }

    // "COPY (SELECT <column> FROM t WHERE <visible> ORDER BY <row order>) TO STDOUT".
    std::string copyOfColumn(const Visible& visible, const std::string& column, bool forward) const
    {
        return "COPY (SELECT " + column + " FROM " + from_ + " WHERE " + condition(visible) + " ORDER BY " +
               kRowOrderColumn + (forward ? "" : " DESC") + ") TO STDOUT";
    }

    std::vector<Value> rowOf(const PGresult* result, int row, int firstColumn) const
    {
        std::vector<Value> values;
        values.reserve(fields_.size());
        // One value per field, read from firstColumn on: 0 for plain selects, and 1 when the
        // row-order key comes first.
        for (size_t i = 0; i < fields_.size(); ++i)
            values.push_back(valueOf(result, row, firstColumn + static_cast<int>(i), fields_[i]));
        return values;
    }

    // Hands the visible rows' `columns` (after the row-order key in column 0)
    // to `take` a chunk at a time, until it returns false or the rows end.
    void inChunks(const Visible& visible, const std::string& columns, std::optional<std::int64_t> from, bool forward,
                  const std::function<bool(const PGresult*)>& take)
    {
        std::optional<std::int64_t> last;
        for (int chunk = kFirstChunkRows;; chunk = std::min(chunk * 2, kChunkRows)) {
            Statement s = where(visible, std::string("SELECT ") + kRowOrderColumn + "," + columns);
            // Each chunk after the first starts strictly past the last key read; the first starts
            // at `from` itself, inclusive.
            if (last)
                s.sql += std::string(" AND ") + kRowOrderColumn + (forward ? " > " : " < ") + s.add(*last);
            else if (from)
                s.sql += std::string(" AND ") + kRowOrderColumn + (forward ? " >= " : " <= ") + s.add(*from);
            s.sql += std::string(" ORDER BY ") + kRowOrderColumn + (forward ? "" : " DESC") + " LIMIT " +
                     std::to_string(chunk);
            const ResultPtr result = connection_.run(s.sql, s.params);
            const int rows = PQntuples(result.get());
            // Stops on an empty chunk, when take declines, or on a short chunk, which means the
            // rows ran out: a 2048-row chunk that returns 1500 rows ends the scan without another
            // query.
            if (rows == 0 || !take(result.get()) || rows < chunk)
                return;
            // The key in column 0 of the chunk's final row bounds the next query.
            last = integerAt(result.get(), rows - 1, 0);
        }
    }

    // Locks the row for the rest of the transaction; refuses when it is gone
    // or (unless `before` is empty) no longer holds `before`.
    void lockUnchanged(std::int64_t key, const std::vector<Value>& before)
    {
        const ResultPtr locked = connection_.run(
            "SELECT " + selectList_ + " FROM " + from_ + " WHERE " + kRowOrderColumn + " = $1 FOR UPDATE",
            {paramOf(key)});
        if (PQntuples(locked.get()) == 0)
            throw RowConflict(label() + ": " + rowGoneText());
        // An empty `before` only requires the row to exist; otherwise every field read back must
        // equal `before`.
        if (!before.empty() && rowOf(locked.get(), 0, 0) != before)
            throw RowConflict(label() + ": " + rowChangedText());
    }

    // The count of the table's committed changes the server keeps.
    std::int64_t storedVersion()
    {
        const ResultPtr result = connection_.run(
            std::string("SELECT version FROM ") + kVersionsTable + " WHERE name = $1", {Param(name_)});
        // A table missing from the versions table counts as version 0.
        return PQntuples(result.get()) == 0 ? 0 : integerAt(result.get(), 0, 0);
    }

    std::string name_;
    std::string from_;
    ServerConnection connection_;
    bool tokens_ = false;   // the table keeps new rows' tokens
    // The local change count that dataVersion returns; it only ever rises.
    std::int64_t version_ = 0;
    // The highest stored version seen, whether read from the table or from a notification's
    // payload.
    std::int64_t storedVersion_ = 0;
    // The connection's reconnection count when the stored version was last reread.
    std::int64_t reconnectionsSeen_ = 0;
    std::vector<FieldDef> fields_;
    // -1 when no field is the identity column.
    int autoField_ = -1;
    std::string selectList_;
    std::vector<bool> searchIndexed_;   // by field (searchIndexes)
};

}  // namespace

std::unique_ptr<TableBackend> openServerTable(const std::string& directory, const std::string& name, int busyTimeoutMs,
                                              bool readOnly)
{
    return std::make_unique<ServerTable>(directory, name, busyTimeoutMs, readOnly);
}

}  // namespace store::detail
