// The change log on a server read, a change put back, a subject erased.
#include "store/server/server_log.h"

#include "store/server/server_connection.h"
#include "store/server/server_values.h"
#include "store/file/sqlite_util.h"
#include "store/table_schema.h"

namespace store::detail {
namespace {

// The order must match the column indices that entryOf reads, 0 to 8.
const char kEntryColumns[] = "id, at, op, row_key, old_values, new_values, who, note, tbl";

std::string text(const PGresult* r, int row, int column)
{
    // A NULL column reads as an empty text.
    return PQgetisnull(r, row, column) ? "" : PQgetvalue(r, row, column);
}

Change entryOf(const PGresult* r, int row)
{
    Change c;
    // id is read without a NULL check. row stays unset when row_key is NULL.
    c.id = std::stoll(PQgetvalue(r, row, 0));
    c.at = text(r, row, 1);
    c.op = text(r, row, 2);
    if (!PQgetisnull(r, row, 3))
        c.row = std::stoll(PQgetvalue(r, row, 3));
    c.oldValues = text(r, row, 4);
    c.newValues = text(r, row, 5);
    c.who = text(r, row, 6);
    c.note = text(r, row, 7);
    c.table = text(r, row, 8);
    return c;
}

// The column that keys a table's rows in the log: a result's NN, another row's order.
std::string keyColumn(const std::string& table)
{
    // NN is quoted because it is an upper-case identifier.
    return table == resultsTable().stem ? quoted("NN") : std::string("row_order");
}

void requireTable(const std::string& table)
{
    // The name is later put into SQL as an identifier, so only the names of the data tables pass.
    for (const TableSchema* t : dataTables())
        if (t->stem == table)
            return;
    throw StoreError("Таблицы «" + table + "» в каталоге данных нет");
}

// The fields of the table that the entry's JSON holds, as a column list.
std::string fieldsIn(ServerConnection& c, const Change& change)
{
    // This keeps only the keys of the old values that are columns of the table. With no matching
    // key, string_agg gives NULL, which reads as an empty text.
    const ResultPtr keys = c.run(
        "SELECT string_agg(quote_ident(k), ',') FROM jsonb_object_keys($1::jsonb) k WHERE k IN "
        "(SELECT column_name FROM information_schema.columns WHERE table_name = $2)",
        {change.oldValues, change.table});
    return text(keys.get(), 0, 0);
}

void putBack(ServerConnection& c, const Change& change)
{
    const std::string columns = fieldsIn(c, change);
    // Builds a row of the table's type from the old values; only the listed columns are then
    // written.
    const std::string record = "jsonb_populate_record(NULL::" + quoted(change.table) + ", $1::jsonb)";
    // A deleted row is inserted again with its old values, including its key when the JSON holds
    // it.
    if (change.op == "delete") {
        c.run("INSERT INTO " + quoted(change.table) + " (" + columns + ") SELECT " + columns + " FROM " + record,
              {change.oldValues});
        return;
    }
    // An update is undone by setting the listed columns back on the row whose key is $2.
    const ResultPtr r = c.run("UPDATE " + quoted(change.table) + " SET (" + columns + ") = (SELECT " + columns +
                                  " FROM " + record + ") WHERE " + keyColumn(change.table) + " = $2",
                              {change.oldValues, std::to_string(*change.row)});
    // PQcmdTuples gives the count of rows hit as text. Any count other than "1" means that no
    // single row with that key remains.
    if (std::string(PQcmdTuples(r.get())) != "1")
        throw StoreError("Изменение не восстановлено: строки " + std::to_string(*change.row) + " больше нет");
}

bool rowExists(ServerConnection& c, const Change& change)
{
    // Checks whether a row with the entry's key exists now.
    const ResultPtr r = c.run("SELECT 1 FROM " + quoted(change.table) + " WHERE " + keyColumn(change.table) + " = $1",
                              {std::to_string(*change.row)});
    return PQntuples(r.get()) > 0;
}

std::optional<Change> laterChange(ServerConnection& c, const Change& change)
{
    // Finds the newest entry for the same table and row that is newer than the given one.
    const ResultPtr r = c.run(std::string("SELECT ") + kEntryColumns +
                                  " FROM fpi_change_log WHERE tbl = $1 AND row_key = $2 AND id > $3 "
                                  "ORDER BY id DESC LIMIT 1",
                              {change.table, std::to_string(*change.row), std::to_string(change.id)});
    if (PQntuples(r.get()) == 0)
        return std::nullopt;
    return entryOf(r.get(), 0);
}

// The JSON of column `json` names the person ($1, $2, $3), and holds a date
// before $4 when that is given.
std::string naming(const std::string& json)
{
    // Each name missing from the JSON compares as ''. A NULL $4 lifts the date limit; otherwise
    // Dat is compared with $4 as text.
    const std::string j = "(" + json + ")::jsonb";
    return "(coalesce(" + j + "->>'F', '') = $1 AND coalesce(" + j + "->>'I', '') = $2 AND coalesce(" + j +
           "->>'O', '') = $3 AND ($4::text IS NULL OR " + j + "->>'Dat' < $4))";
}

std::int64_t countOf(const PGresult* r)
{
    // PQcmdTuples takes a non-const pointer. It gives an empty text for a command without a row
    // count, which counts as 0.
    const char* n = PQcmdTuples(const_cast<PGresult*>(r));
    return n && *n ? std::stoll(n) : 0;
}

}  // namespace

std::vector<Change> readServerChanges(const std::string& directory, const ChangeFilter& filter)
{
    // The log is only read here, so the connection is read-only.
    ServerConnection c(directory, "Журнал изменений на сервере", true);
    std::string sql = std::string("SELECT ") + kEntryColumns + " FROM fpi_change_log WHERE true";
    std::vector<Param> params;
    // Parameters are numbered in the order they are pushed: with both filters, the row is $1 and
    // the date is $2; with the date alone, the date is $1.
    if (filter.row) {
        params.push_back(std::to_string(*filter.row));
        // A row filter always means a row of the results table.
        sql += " AND tbl = 'Result' AND row_key = $" + std::to_string(params.size());
    }
    if (filter.since) {
        params.push_back(filter.since->iso());
        sql += " AND at >= $" + std::to_string(params.size());
    }
    // Newest first.
    const ResultPtr r = c.run(sql + " ORDER BY id DESC", params);
    std::vector<Change> changes;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        changes.push_back(entryOf(r.get(), i));
    return changes;
}

std::string restoreServerChange(const std::string& directory, const std::string& table, std::int64_t id,
                                const std::string& name)
{
    requireTable(table);
    ServerConnection c(directory, "Журнал изменений на сервере");
    std::string done;
    // The read, the checks and the putting back run in one transaction, so a refusal or a failure
    // changes nothing.
    c.inTransaction([&] {
        const ResultPtr r = c.run(std::string("SELECT ") + kEntryColumns +
                                      " FROM fpi_change_log WHERE id = $1 AND tbl = $2",
                                  {std::to_string(id), table});
        if (PQntuples(r.get()) == 0)
            throw StoreError("Изменения " + name + " в журнале нет");
        const Change change = entryOf(r.get(), 0);
        // Only a delete or an update that recorded a row key and old values can be put back.
        if ((change.op != "delete" && change.op != "update") || !change.row || change.oldValues.empty())
            throw StoreError("Изменение " + name + " ничего не удаляло и не меняло; восстанавливать нечего");
        // Any later entry on the same row refuses the restore, so values written later are not
        // overwritten.
        if (const std::optional<Change> later = laterChange(c, change))
            throw StoreError("Изменение " + name + " не восстановлено: строку изменили позже (изменение " +
                             changeName(*later) + ", " + later->at + ", " + later->who + ")");
        // This check runs for results only, whose key NN could have been given to a new row since.
        if (change.op == "delete" && change.table == resultsTable().stem && rowExists(c, change))
            throw StoreError("Изменение " + name + " не восстановлено: строка с этим номером уже есть");
        // The third argument, true, limits the setting to this transaction.
        c.run("SELECT set_config('fpi.note', $1, true)", {"восстановление изменения " + name});
        putBack(c, change);
        done = change.op == "delete" ? "удалённая строка " + std::to_string(*change.row) + " восстановлена"
                                     : "строке " + std::to_string(*change.row) + " возвращены прежние значения";
    });
    return done;
}

namespace {

bool logWritable(ServerConnection& c)
{
    // Both rights are needed. appendServerChanges writes the log, and eraseOnServer deletes from
    // it.
    const ResultPtr allowed = c.run("SELECT has_table_privilege('fpi_change_log', 'INSERT, DELETE')");
    return text(allowed.get(), 0, 0) == "t";
}

}  // namespace

void requireServerLogWritable(const std::string& directory)
{
    ServerConnection c(directory, "Журнал изменений на сервере");
    if (!logWritable(c))
        throw StoreError("Копировать таблицы на сервер с их журналом изменений может только владелец таблиц: у роли "
                         "этого каталога данных нет права писать в журнал; ничего не скопировано");
}

void appendServerChanges(const std::string& directory, const std::vector<Change>& entries)
{
    ServerConnection c(directory, "Журнал изменений на сервере");
    // id is not listed, so it is left to the server.
    c.copyIn("COPY fpi_change_log (at, tbl, op, row_key, old_values, new_values, who, note) FROM STDIN",
             [&](const ServerConnection::LineSink& put) {
                 std::string line;
                 for (const Change& e : entries) {
                     line.clear();
                     // The values follow the COPY's column list in order; an entry without a row
                     // key sends NULL.
                     const Value values[] = {e.at, e.table, e.op, e.row ? Value(*e.row) : Value(), e.oldValues,
                                             e.newValues, e.who, e.note};
                     for (const Value& v : values) {
                         if (!line.empty())
                             line += '\t';
                         appendCopyValue(line, v);   // an empty text goes in as NULL
                     }
                     put(line + '\n');
                 }
             });
}

Erasure eraseOnServer(const std::string& directory, const Person& person, const std::optional<Date>& before,
                      const std::string& note)
{
    ServerConnection c(directory, "Журнал изменений на сервере");
    // This check comes first, so a role without the rights leaves everything untouched.
    if (!logWritable(c))
        throw StoreError("Стереть данные на сервере может только владелец таблиц: у роли этого каталога данных нет "
                         "права менять журнал изменений; ничего не стёрто");
    Erasure erased;
    // $4 is NULL when no date is given, and then every date of the person matches.
    const std::vector<Param> who = {person.surname, person.name, person.patronymic,
                                    before ? Param(before->iso()) : Param()};
    // A NULL name part matches an empty one, as in naming.
    const std::string rowNaming = "coalesce(\"F\", '') = $1 AND coalesce(\"I\", '') = $2 AND coalesce(\"O\", '') = $3";
    c.inTransaction([&] {
        // Set for this transaction only.
        c.run("SELECT set_config('fpi.quiet', 'on', true)");
        // The deleted results' NN values are returned so that their log entries can be deleted
        // too.
        const ResultPtr results = c.run("DELETE FROM \"Result\" WHERE " + rowNaming +
                                            " AND ($4::text IS NULL OR \"Dat\" < $4::date) RETURNING \"NN\"",
                                        who);
        erased.results = PQntuples(results.get());
        std::string numbers;
        // For example, rows 3 and 7 give "3,7" and then the array "{3,7}"; with no rows, "{}"
        // matches no entry.
        for (int i = 0; i < PQntuples(results.get()); ++i)
            numbers += (numbers.empty() ? "" : ",") + std::string(PQgetvalue(results.get(), i, 0));
        const std::vector<Param> name = {who[0], who[1], who[2]};
        // The subject's row goes only when none of the person's results remain, at any date. A
        // date limit that keeps later results also keeps the subject.
        const ResultPtr left = c.run("SELECT count(*) FROM \"Result\" WHERE " + rowNaming, name);
        if (std::stoll(PQgetvalue(left.get(), 0, 0)) == 0) {
            erased.subjects = countOf(c.run("DELETE FROM \"TestFam\" WHERE " + rowNaming, name).get());
            // $4 is NULL here, so the subject's entries go whatever their dates.
            erased.entries += countOf(c.run("DELETE FROM fpi_change_log WHERE tbl = 'TestFam' AND (" +
                                                naming("old_values") + " OR " + naming("new_values") + ")",
                                            {person.surname, person.name, person.patronymic, Param()})
                                          .get());
        }
        // Result entries go when they are keyed by an erased row or name the person in their old
        // or new values, within the date limit.
        erased.entries += countOf(c.run("DELETE FROM fpi_change_log WHERE tbl = 'Result' AND (row_key = ANY ($5::bigint[]) OR " +
                                            naming("old_values") + " OR " + naming("new_values") + ")",
                                        {who[0], who[1], who[2], who[3], "{" + numbers + "}"})
                                      .get());
        // Records the erasure itself as one entry with the counts, returning its time and author.
        const ResultPtr entry = c.run(
            "INSERT INTO fpi_change_log (at, tbl, op, who, note) VALUES (to_char(now() AT TIME ZONE 'UTC', "
            "'YYYY-MM-DD HH24:MI:SS'), 'Result', 'erase', session_user || coalesce('@' || host(inet_client_addr()), "
            "''), $1) RETURNING at, who",
            {note + ": результатов " + std::to_string(erased.results) + ", строк списка обследуемых " +
             std::to_string(erased.subjects) + ", записей журнала " + std::to_string(erased.entries)});
        erased.at = text(entry.get(), 0, 0);
        erased.who = text(entry.get(), 0, 1);
    });
    // VACUUM cannot run inside a transaction block, so it runs after the commit.
    c.run("VACUUM \"Result\", \"TestFam\", fpi_change_log");
    return erased;
}

}  // namespace store::detail
