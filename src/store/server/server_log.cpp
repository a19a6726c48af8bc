#include "store/server/server_log.h"

#include "store/file/sqlite_util.h"
#include "store/table_schema.h"

namespace store::detail {

const char* const kServerLogTable = "fpi_change_log";

// Who: the login, the workstation's address (none over a local socket) and
// the program's name as it gave it. A session may ask for no entries
// ("fpi.quiet", while a copy carries a log over) only when it is the owner's.
std::string serverLogSql()
{
    std::string sql =
        "CREATE TABLE fpi_change_log (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, at text NOT NULL, "
        "tbl text NOT NULL, op text NOT NULL, row_key bigint, old_values text, new_values text, who text NOT NULL, "
        "note text);\n"
        "CREATE INDEX fpi_change_log_row ON fpi_change_log (row_key);\n"
        "CREATE OR REPLACE FUNCTION fpi_log_change() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
        "SET search_path = public AS $$DECLARE o jsonb; n jsonb; BEGIN "
        "IF current_setting('fpi.quiet', true) = 'on' AND session_user = current_user THEN RETURN NULL; END IF; "
        "IF TG_OP <> 'INSERT' THEN o := to_jsonb(OLD); END IF; "
        "IF TG_OP <> 'DELETE' THEN n := to_jsonb(NEW); END IF; "
        "INSERT INTO fpi_change_log (at, tbl, op, row_key, old_values, new_values, who, note) VALUES ("
        "to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'), TG_TABLE_NAME, lower(TG_OP), "
        "(coalesce(n, o) ->> CASE WHEN TG_TABLE_NAME = 'Result' THEN 'NN' ELSE 'row_order' END)::bigint, "
        "(o - 'row_order' - 'row_token')::text, (n - 'row_order' - 'row_token')::text, "
        "session_user || coalesce('@' || host(inet_client_addr()), '') || "
        "coalesce(' (' || nullif(current_setting('application_name', true), '') || ')', ''), "
        "nullif(current_setting('fpi.note', true), '')); "
        "RETURN NULL; END$$;\n";
    for (const TableSchema* t : dataTables())
        sql += "CREATE TRIGGER fpi_log AFTER INSERT OR UPDATE OR DELETE ON " + quoted(t->stem) +
               " FOR EACH ROW EXECUTE FUNCTION fpi_log_change();\n";
    return sql;
}

}  // namespace store::detail
