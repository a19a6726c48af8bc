#include "store/table_schema.h"

#include <algorithm>

#include "engine/scales.h"
#include "store/file/sqlite_util.h"

namespace store {
namespace {

constexpr int kNameLength = 15;
// A scale score as the conversion gives it.
constexpr std::int64_t kLowestScore = 1;
constexpr std::int64_t kHighestScore = 9;

FieldDef name(const char* field, const char* label = "")
{
    return {field, FieldKind::Text, kNameLength, label};
}

TableSchema makeResults()
{
    TableSchema t{"Result.db", "Result", "таблица результатов", {}, "NN", true, {"F", "I", "O"}};
    t.fields = {name("F", "Фамилия"), name("I", "Имя"), name("O", "Отчество"), {"Dat", FieldKind::Date, 0, "Дата обсл."}};
    for (int scale = 1; scale <= 12; ++scale)
        t.fields.push_back({"Tip" + std::to_string(scale), FieldKind::Integer, 0, engine::scale(scale).displayLabel, 16,
                            kLowestScore, kHighestScore});
    t.fields.push_back({"NN", FieldKind::Integer, 0, "", 32});
    return t;
}

// A field's type in a table file and on a server.
std::string fileType(const FieldDef& f)
{
    switch (f.kind) {
    case FieldKind::Text: return f.size > 0 ? "VARCHAR(" + std::to_string(f.size) + ")" : "TEXT";
    case FieldKind::Date: return "DATE";
    default: return f.bits == 16 ? "SMALLINT" : "INTEGER";
    }
}

std::string serverType(const FieldDef& f)
{
    switch (f.kind) {
    case FieldKind::Text: return f.size > 0 ? "varchar(" + std::to_string(f.size) + ")" : "text";
    case FieldKind::Date: return "date";
    default: return f.bits == 16 ? "smallint" : "integer";
    }
}

// The columns: the numbering one (`numbering`) first, then the others typed by `type`.
template <typename Type>
std::string columns(const TableSchema& table, const std::string& numbering, Type type)
{
    std::string sql = table.numberingField.empty() ? "" : detail::quoted(table.numberingField) + " " + numbering;
    for (const FieldDef& f : table.fields)
        if (f.name != table.numberingField)
            sql += (sql.empty() ? "" : ", ") + detail::quoted(f.name) + " " + type(f);
    return sql;
}

}  // namespace

const TableSchema& subjectsTable()
{
    static const TableSchema t{"TestFam.DB", "TestFam", "таблица обследуемых", {name("F"), name("I"), name("O")}, "",
                               false, {"F", "I", "O"}};
    return t;
}

const TableSchema& questionnaireTable()
{
    static const TableSchema t{"FpiBd.db", "FpiBd", "таблица вопросов",
                               {{"NumVopros", FieldKind::Integer, 0, ""}, {"Vopros", FieldKind::Text, 0, ""}}, "", false};
    return t;
}

const TableSchema& resultsTable()
{
    static const TableSchema t = makeResults();
    return t;
}

// Exam is the token drawn when the examination starts; Pos the place in the
// run (1 for the first item asked); Otvet 1 for "Да", 0 for "Нет"; Ms the time
// from the item appearing to the press.
const TableSchema& answersTable()
{
    static const TableSchema t{"Answers.db", "Answers", "таблица ответов",
                               {{"Exam", FieldKind::Text, 0, "Обследование"},
                                {"Pos", FieldKind::Integer, 0, "Порядок"},
                                {"NumVopros", FieldKind::Integer, 0, "Вопрос"},
                                {"Otvet", FieldKind::Integer, 0, "Ответ"},
                                {"Ms", FieldKind::Integer, 0, "Время, мс"}},
                               "", false};
    return t;
}

// State: "open" while it runs or was cut short, "done" once its result is
// stored or kept in the outbox, "abandoned" when the operator declined to go
// on; NN the result's row once stored (blank before, and for results stored
// before answers were kept); Version the questionnaire's, to resume only on
// the same items; Items how many it has.
const TableSchema& examinationsTable()
{
    static const TableSchema t{"Answers.db", "Exams", "таблица обследований",
                               {{"Exam", FieldKind::Text, 0, "Обследование"},
                                name("F"), name("I"), name("O"),
                                {"Dat", FieldKind::Date, 0, "Дата обсл."},
                                {"Version", FieldKind::Text, 0, ""},
                                {"Items", FieldKind::Integer, 0, ""},
                                {"State", FieldKind::Text, 0, ""},
                                {"NN", FieldKind::Integer, 0, ""},
                                {"Resumed", FieldKind::Integer, 0, ""}},
                               "", false};
    return t;
}

const std::vector<const TableSchema*>& dataTables()
{
    static const std::vector<const TableSchema*> tables = {&subjectsTable(), &questionnaireTable(), &resultsTable()};
    return tables;
}

const TableSchema& tableOfFile(const std::string& fileName)
{
    for (const TableSchema* t : dataTables())
        if (t->fileName == fileName)
            return *t;
    throw StoreError("«" + fileName + "» не таблица каталога данных");
}

const TableSchema* tableOfStem(const std::string& stem)
{
    for (const TableSchema* t : dataTables())
        if (t->stem == stem)
            return t;
    return nullptr;
}

std::string searchIndexName(const TableSchema& table, const std::string& field)
{
    return table.stem + "_" + field + "_search";
}

std::string searchIndexOf(const std::string& stem, const FieldDef& field)
{
    const TableSchema* table = tableOfStem(stem);
    if (!table || field.kind != FieldKind::Text)
        return {};
    const auto& searched = table->searchedFields;
    return std::find(searched.begin(), searched.end(), field.name) == searched.end()
               ? std::string()
               : searchIndexName(*table, field.name);
}

std::string fileColumnsSql(const TableSchema& table)
{
    return columns(table, "INTEGER PRIMARY KEY AUTOINCREMENT", fileType);
}

std::string serverTableSql(const TableSchema& table, const std::string& leading)
{
    return "CREATE TABLE " + detail::quoted(table.stem) + " (" + leading + ", " +
           columns(table, "integer GENERATED BY DEFAULT AS IDENTITY UNIQUE", serverType) + ")";
}

}  // namespace store
