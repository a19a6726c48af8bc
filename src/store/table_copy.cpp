#include "store/table_copy.h"

#include "base/utf8.h"
#include "store/change_log.h"
#include "store/directory/data_directory.h"
#include "store/table/field_schema.h"
#include "store/result_table.h"
#include "store/server/server.h"
#include "store/table/table.h"
#include "store/table_schema.h"

#include <filesystem>
#include <memory>

namespace store {

namespace {

namespace fs = std::filesystem;

std::unique_ptr<Table> openTable(const std::string& directory, const std::string& fileName, bool readOnly)
{
    auto table = std::make_unique<Table>(fileName);
    table->setDirectoryPath(directory);
    if (const TableSchema& schema = tableOfFile(fileName); schema.declared)
        table->declareFields(schema.fields);
    table->setReadOnly(readOnly);
    table->open();
    return table;
}

// For each field of `to`, its index among the fields of `from`; fails naming the missing one.
std::vector<size_t> fieldMap(const Table& from, const Table& to)
{
    std::vector<size_t> map;
    for (const FieldDef& f : to.fields())
        map.push_back(static_cast<size_t>(from.fieldIndex(f.name)));
    return map;
}

std::int64_t copyRows(const Table& from, Table& to)
{
    const std::vector<size_t> map = fieldMap(from, to);
    std::int64_t rows = 0;
    to.appendRows([&](const Table::RowSink& put) {
        std::vector<Value> row(map.size());
        from.forEachRow([&](std::vector<Value>&& values) {
            for (size_t i = 0; i < map.size(); ++i)
                row[i] = std::move(values[map[i]]);
            put(row);
            ++rows;
        });
    });
    return rows;
}

// Where a row stands in messages: its result number, or its place in the table.
std::string rowName(const Table& from, const std::vector<Value>& values, std::int64_t place)
{
    const auto& fields = from.fields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == "NN")
            if (const auto* nn = std::get_if<std::int64_t>(&values[i]))
                return "строка NN " + std::to_string(*nn);
    return "строка " + std::to_string(place);
}

// Fails, naming the row and field, on the first value the server cannot
// hold: too long a text or too large a number for its column, what is no
// number or date, text that is not UTF-8 or holds a NUL.
// Why the server would refuse `value` in `field`, or nothing.
std::string serverRefusal(const FieldDef& field, const Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value); text && field.kind == FieldKind::Text) {
        if (!base::validUtf8(*text))
            return "текст не в кодировке UTF-8";
        if (text->find('\0') != std::string::npos)
            return "в тексте нулевой байт";
    }
    try {
        detail::fitted(field, value, std::string());
    } catch (const StoreError& e) {
        return std::string(e.what()).substr(2);   // after the empty label's ": "
    }
    return {};
}

void checkServerHolds(const Table& from, const Table& to)
{
    const std::vector<size_t> map = fieldMap(from, to);
    std::int64_t place = 0;
    from.forEachRow([&](std::vector<Value>&& values) {
        ++place;
        for (size_t i = 0; i < map.size(); ++i) {
            const FieldDef& field = to.fields()[i];
            if (const std::string problem = serverRefusal(field, values[map[i]]); !problem.empty())
                throw StoreError(from.label() + ", " + rowName(from, values, place) + ", поле «" + field.name +
                                 "»: " + problem);
        }
    });
}

bool anyTableFile(const std::string& directory)
{
    std::error_code error;
    for (const std::string& name : tableFileNames())
        if (fs::exists(fs::u8path(directory) / name, error))
            return true;
    return false;
}

}  // namespace

void createEmptyTableFiles(const NewTables& tables)
{
    for (const TableSchema* t : dataTables())
        createTableFile(tables.path(t->fileName), fileColumnsSql(*t));
}

std::vector<CopiedTable> copyTables(const std::string& source, const std::string& destination)
{
    std::vector<std::unique_ptr<Table>> from;
    for (const std::string& name : tableFileNames())
        from.push_back(openTable(source, name, true));

    std::unique_ptr<NewTables> fresh;
    std::string target = destination;
    if (!keptOnServer(destination) && !anyTableFile(destination)) {
        fresh = std::make_unique<NewTables>(destination, tableFileNames(), NewTables::Target::NewOrExistingDirectory);
        createEmptyTableFiles(*fresh);
        target = fs::u8path(fresh->path(tableFileNames().front())).parent_path().u8string();
    }
    std::vector<std::unique_ptr<Table>> to;
    for (const std::string& name : tableFileNames()) {
        to.push_back(openTable(target, name, false));
        fieldMap(*from[to.size() - 1], *to.back());
        if (to.back()->recordCount() > 0)
            throw StoreError(to.back()->label() +
                             ": в таблице уже есть строки; копирование возможно только в пустые таблицы, "
                             "ничего не скопировано");
    }
    // Nothing is copied unless every row fits: a server refuses a whole table
    // at its first unfit value, after the tables before it were copied.
    if (keptOnServer(destination))
        for (size_t i = 0; i < to.size(); ++i)
            try {
                checkServerHolds(*from[i], *to[i]);
            } catch (const StoreError& e) {
                throw StoreError(std::string(e.what()) + "; ничего не скопировано");
            }
    requireLogCopyable(destination);
    std::vector<CopiedTable> copied;
    {
        // The rows come with the source's log, not as new entries of their own.
        const ChangeNote quiet("", true);
        for (size_t i = 0; i < to.size(); ++i)
            copied.push_back({tableFileNames()[i], copyRows(*from[i], *to[i])});
    }
    to.clear();
    copyChanges(source, target);
    if (fresh)
        fresh->place();
    return copied;
}

}  // namespace store
