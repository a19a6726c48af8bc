/*
 * Builds prefix-search conditions on fields of a table, together with the indexes they use. Each
 * value is cast to text with binary collation, so beginsWith's range test is the same expression
 * the index holds and can be answered from it. ensureSearchIndexes creates missing indexes where
 * it may write and reports, field by field, whether an index exists.
 */
#include "store/file/file_search.h"

#include "base/utf8.h"
#include "store/file/sqlite_util.h"
#include "store/table_schema.h"

namespace store::detail {

namespace {

// The text the field's value reads as, compared byte by byte.
std::string searchedText(const std::string& field)
{
    return "(CAST(" + quoted(field) + " AS TEXT) COLLATE BINARY)";
}

bool hasIndex(sqlite3* db, const std::string& path, const std::string& name)
{
    Statement q(db, "SELECT 1 FROM sqlite_schema WHERE type='index' AND name=?1", path);
    q.bind(1, name);
    return q.step();
}

}  // namespace

std::string beginsWith(const std::string& field)
{
    const std::string text = searchedText(field);
    return text + ">=:b AND " + text + "<:e";
}

void bindBeginning(Query& q, const std::string& beginning)
{
    q.bind(":b", beginning);
    q.bind(":e", base::utf8PastBeginning(beginning));
}

std::vector<bool> ensureSearchIndexes(sqlite3* db, const std::string& path, const std::vector<FieldDef>& fields,
                                      bool readOnly)
{
    const std::string stem = fileStem(path);
    const bool writable = !readOnly && sqlite3_db_readonly(db, "main") == 0;
    std::vector<bool> indexed(fields.size(), false);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string name = searchIndexOf(stem, fields[i]);
        // A field with no index name from searchIndexOf stays false.
        if (name.empty())
            continue;
        if (!hasIndex(db, path, name) && writable)
            execute(db,
                    ("CREATE INDEX IF NOT EXISTS " + quoted(name) + " ON " + quoted(stem) + " (" +
                     searchedText(fields[i].name) + ")")
                        .c_str(),
                    path);
        // Checked again after creating, so a file that could not be written reports false for a
        // missing index.
        indexed[i] = hasIndex(db, path, name);
    }
    return indexed;
}

}  // namespace store::detail
