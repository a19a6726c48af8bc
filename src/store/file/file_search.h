#pragma once
// The search indexes of a table file: for each field a data directory's table
// searches by the beginning of its text (TableSchema::searchedFields), an
// index on the text its value reads as, compared byte by byte. Any writer's
// rows are in it, as SQLite keeps it itself; it answers the journal's search
// without reading the column.

#include "store/file/statement_cache.h"
#include "store/table/table.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace store::detail {

// Makes the missing search indexes of the file's table unless it is opened
// to be read only or cannot be written; for each of `fields`, whether the
// file has its index afterwards.
std::vector<bool> ensureSearchIndexes(sqlite3* db, const std::string& path, const std::vector<FieldDef>& fields,
                                      bool readOnly);

// The condition that the field's text begins with :b, as its index holds it
// (at least :b, below :e), and the binding of both for a beginning.
std::string beginsWith(const std::string& field);
void bindBeginning(Query& q, const std::string& beginning);

}  // namespace store::detail
