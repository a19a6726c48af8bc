#include "store/server/server.h"

#include "store/server/server_connection.h"
#include "store/server/server_log.h"
#include "store/file/sqlite_util.h"
#include "store/table_schema.h"
#include "store/server/table_server.h"

namespace store {

namespace {

// A string constant in SQL ('it''s').
std::string literal(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The tables one after another, each as `item` writes it, separated by commas.
template <typename Item>
std::string tableList(Item item)
{
    std::string list;
    for (const TableSchema* t : dataTables())
        list += (list.empty() ? "" : ", ") + item(*t);
    return list;
}

// The row-order column and the new rows' tokens, before the fields.
std::string rowOrder()
{
    return std::string(detail::kRowOrderColumn) + " bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, " +
           detail::kRowTokenColumn + " uuid UNIQUE";
}

// The search indexes: each on its field's text compared character by
// character, so a search by a beginning is a range of the index.
std::string searchIndexesSql()
{
    std::string sql;
    for (const TableSchema* t : dataTables())
        for (const std::string& field : t->searchedFields)
            sql += "CREATE INDEX IF NOT EXISTS " + detail::quoted(searchIndexName(*t, field)) + " ON " +
                   detail::quoted(t->stem) + " (" + detail::quoted(field) + " text_pattern_ops);\n";
    return sql;
}

// The three tables as the files hold them, each with its row-order column;
// the results' row number is the server's to fill, and never given twice.
std::string tablesSql()
{
    std::string sql;
    for (const TableSchema* t : dataTables()) {
        sql += serverTableSql(*t, rowOrder()) + ";\n";
        for (const FieldDef& f : t->fields)
            if (!f.displayLabel.empty())
                sql += "COMMENT ON COLUMN " + detail::quoted(t->stem) + "." + detail::quoted(f.name) + " IS " +
                       literal(f.displayLabel) + ";\n";
    }
    // Every committed change counts up its table's version and announces it,
    // so other workstations see it, also those that were disconnected meanwhile.
    // The function runs with its owner's rights: the program's role only reads the versions.
    sql += std::string("CREATE TABLE ") + detail::kVersionsTable +
           " (name text PRIMARY KEY, version bigint NOT NULL);\n"
           "INSERT INTO " + detail::kVersionsTable + " VALUES " + tableList([](const TableSchema& t) {
               return "(" + literal(t.stem) + ", 0)";
           }) + ";\n"
           "CREATE OR REPLACE FUNCTION fpi_table_changed() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
           "SET search_path = public AS $$DECLARE v bigint; BEGIN "
           "UPDATE " + detail::kVersionsTable + " SET version = version + 1 WHERE name = TG_TABLE_NAME RETURNING version INTO v; "
           "PERFORM pg_notify('fpi_' || TG_TABLE_NAME, v::text); RETURN NULL; END$$;\n";
    for (const TableSchema* t : dataTables())
        sql += "CREATE TRIGGER fpi_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON " + detail::quoted(t->stem) +
               " FOR EACH STATEMENT EXECUTE FUNCTION fpi_table_changed();\n";
    return sql + searchIndexesSql() + detail::serverLogSql();
}
}  // namespace

std::string serverDescription(const std::string& directory)
{
    return detail::describeService(detail::serviceSettings(directory));
}

namespace {

bool exists(detail::ServerConnection& connection, const std::string& name)
{
    const detail::ResultPtr found = connection.run("SELECT to_regclass($1) IS NOT NULL", {name});
    return PQgetvalue(found.get(), 0, 0)[0] == 't';
}

bool missingSearchIndex(detail::ServerConnection& connection)
{
    for (const TableSchema* t : dataTables())
        for (const std::string& field : t->searchedFields)
            if (!exists(connection, detail::quoted(searchIndexName(*t, field))))
                return true;
    return false;
}

// Adds the change log and the search indexes where they are missing; true when any was.
bool upgrade(detail::ServerConnection& connection)
{
    bool added = false;
    if (!exists(connection, detail::kServerLogTable)) {
        connection.run(detail::serverLogSql());
        added = true;
    }
    if (missingSearchIndex(connection)) {
        connection.run(searchIndexesSql());
        added = true;
    }
    return added;
}

}  // namespace

ServerSetup createServerTables(const std::string& directory)
{
    detail::ServerConnection connection(directory, "Сервер базы данных");
    connection.setLabel("Сервер базы данных (" + connection.where() + ")");
    ServerSetup done = ServerSetup::Created;
    connection.inTransaction([&] {
        int present = 0;
        for (const TableSchema* t : dataTables())
            present += exists(connection, detail::quoted(t->stem)) ? 1 : 0;
        // Tables made by an earlier version get what it did not make, and nothing else.
        if (present == static_cast<int>(dataTables().size()) && upgrade(connection)) {
            done = ServerSetup::Upgraded;
            return;
        }
        for (const TableSchema* t : dataTables())
            if (exists(connection, detail::quoted(t->stem)))
                connection.fail("таблица «" + t->stem +
                                "» уже есть; существующие таблицы не изменяются, новые не созданы");
        connection.run(tablesSql());
    });
    return done;
}

std::string serverGrants(const std::string& role)
{
    const std::string who = detail::quoted(role);
    return "GRANT USAGE ON SCHEMA public TO " + who +
           ";\nGRANT SELECT, INSERT, UPDATE, DELETE ON " +
           tableList([](const TableSchema& t) { return detail::quoted(t.stem); }) + " TO " + who +
           ";\nGRANT SELECT ON " + detail::kVersionsTable + ", " + detail::kServerLogTable + " TO " + who + ";\n";
}

}  // namespace store
