// fpi-data create and import-items: the data directory's tables.
#include "tools/commands.h"

#include "base/system_error.h"
#include "base/utf8.h"
#include "sample_subjects.h"
#include "engine/scoring_key.h"
#include "store/change_log.h"
#include "store/demonstration_items.h"
#include "store/directory/data_directory.h"
#include "store/directory/new_directory.h"
#include "store/result_table.h"
#include "store/server/server.h"
#include "store/table/table.h"
#include "store/table_schema.h"
#include "store/table_copy.h"
#include "tools/files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

namespace tools {
namespace {

namespace fs = std::filesystem;


const char kCreateHelp[] =
    "Использование: fpi-data create КАТАЛОГ\n"
    "\n"
    "Создаёт каталог данных с тремя таблицами: TestFam.DB (несколько вымышленных\n"
    "обследуемых), FpiBd.db (вопросы 1-114 с демонстрационными текстами; настоящие\n"
    "тексты загружаются командой import-items) и пустой Result.db.\n"
    "Существующие файлы таблиц не перезаписываются. Таблицы появляются все три\n"
    "сразу: прерванное создание не оставляет ни одной.\n"
    "\n"
    "Код завершения: 0 - каталог создан, 1 - неверные параметры,\n"
    "2 - файл не удалось создать или он уже существует.\n";

const char kImportHelp[] =
    "Использование: fpi-data import-items КАТАЛОГ ФАЙЛ [--any-items]\n"
    "\n"
    "Заменяет вопросы опросника в КАТАЛОГ/FpiBd.db вопросами из ФАЙЛА (UTF-8).\n"
    "Одна строка - один вопрос: номер (целое число), символ табуляции, текст.\n"
    "Вопросы задаются в порядке строк файла; пустые строки пропускаются.\n"
    "Опросник FPI - это вопросы с номерами от 1 до 114, каждый по одному разу:\n"
    "другой набор номеров не загружается, если не указан параметр --any-items\n"
    "(например, для сокращённого учебного опросника).\n"
    "Сначала проверяются все строки; если хотя бы одна ошибочна, таблица\n"
    "не меняется, а ошибки перечисляются с номерами строк.\n"
    "ФАЙЛ должен быть обычным файлом (не каталогом, каналом или устройством).\n"
    "\n"
    "Код завершения: 0 - вопросы загружены, 1 - ошибки в файле или параметрах,\n"
    "2 - файл или таблицу не удалось прочитать или записать.\n";

// Joins the directory and a table's file name with the platform's separator, e.g. "data" and
// "FpiBd.db" give "data/FpiBd.db" on POSIX.
std::string tablePath(const std::string& directory, const char* file)
{
    return (fs::path(directory) / file).string();
}

// ---- create ------------------------------------------------------------------

std::vector<std::vector<store::Value>> sampleSubjects()
{
    std::vector<std::vector<store::Value>> rows;
    std::istringstream in(kSampleSubjects);
    std::string line;
    // Each line of kSampleSubjects becomes one row with one text value per tab-separated field, in
    // the order F, I, O that createSampleTables names; a blank line yields no fields and is
    // skipped.
    while (std::getline(in, line)) {
        std::vector<store::Value> row;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t'))
            row.emplace_back(field);
        if (!row.empty())
            rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::vector<store::Value>> demonstrationItems()
{
    std::vector<std::vector<store::Value>> rows;
    // One row per item number from 1 to engine::kItemCount: the number as an integer, then its
    // demonstration text, matching the columns NumVopros, Vopros.
    for (int n = 1; n <= engine::kItemCount; ++n)
        rows.push_back({std::int64_t{n}, store::demonstrationItemText(n)});
    return rows;
}

// The three tables are built under a temporary name and appear together, so a
// failed or killed run leaves none of them.
void createSampleTables(const std::string& directory)
{
    // A server directory is refused before any file is made.
    refuseServerDirectory(directory);
    store::NewTables tables(directory, store::tableFileNames(), store::NewTables::Target::NewOrExistingDirectory);
    // The empty tables are filled through tables.path, which names the files not yet in place;
    // place() at the end is what makes all three appear.
    store::createEmptyTableFiles(tables);
    // Held as a local so that it covers both replaceRows calls below.
    const store::ChangeNote quiet("", true);   // the new tables' first rows are no change to anything
    // The column lists must match the field order of each row built above.
    store::replaceRows(tables.path("TestFam.DB"), {"F", "I", "O"}, sampleSubjects());
    store::replaceRows(tables.path("FpiBd.db"), {"NumVopros", "Vopros"}, demonstrationItems());
    tables.place();
}

// The directories above the new data directory; the data directory itself is made by createSampleTables.
void makeParentDirectories(const std::string& directory)
{
    fs::path parent = fs::path(directory);
    // Trailing separators are dropped first: "a/b/" becomes "a/b", whose parent is "a"; without
    // this, parent_path would give "a/b" and create the data directory itself.
    while (parent.has_relative_path() && parent.filename().empty())
        parent = parent.parent_path();   // "a/b/" names the directory b
    parent = parent.parent_path();
    // A bare name such as "data" has no parent, so nothing is made and the data directory appears
    // in the current directory.
    if (parent.empty())
        return;
    std::error_code error;
    // This overload reports failure through error instead of throwing; the error is turned into a
    // StoreError so that createCommand's one catch handles it. An existing directory is no error.
    fs::create_directories(parent, error);
    if (error)
        throw store::StoreError("Каталог «" + parent.string() + "» не удалось создать: "
                                + base::systemErrorText(error.value()));
}

// ---- import-items --------------------------------------------------------------

bool wholeNumber(const std::string& s, std::int64_t& n)
{
    // At most nine digits keeps stoll far from overflow; no sign is accepted, so "-3" and "+3"
    // fail, while "007" passes as 7.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = std::stoll(s);
    return true;
}

// The problem with one line of an items file, or empty when the line is good.
std::string lineProblem(const std::string& line, std::vector<store::Value>& row)
{
    if (!base::validUtf8(line))
        return "текст не в кодировке UTF-8";
    // Only the first tab splits the line; any later tabs stay in the text, where they are allowed.
    const auto tab = line.find('\t');
    if (tab == std::string::npos)
        return "нет символа табуляции между номером и текстом";
    std::int64_t number = 0;
    if (!wholeNumber(line.substr(0, tab), number))
        return "номер «" + line.substr(0, tab) + "» не является целым неотрицательным числом";
    const std::string text = line.substr(tab + 1);
    // A text of only spaces and tabs counts as empty.
    if (text.find_first_not_of(" \t") == std::string::npos)
        return "пустой текст вопроса";
    // Bytes below 0x20 other than tab, and DEL, are refused; every byte of a multibyte UTF-8
    // character is 0x80 or above, so Cyrillic text passes.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; }) ||
        text.find('\x7F') != std::string::npos)
        return "в тексте вопроса управляющие символы";
    // row is set only for a good line, so it stays empty for the caller on every error.
    row = {number, text};
    return {};
}

// Reads and checks every line; the rows when all are good, otherwise the errors.
bool readItems(std::istream& in, std::vector<std::vector<store::Value>>& rows, std::vector<std::string>& errors)
{
    std::string line;
    // lineNumber counts every line of the file, blank ones too, so each error names the line as an
    // editor numbers it.
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        // For files with CRLF line ends the CR goes before the blank check, so a line holding only
        // "\r" is skipped as blank.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::vector<store::Value> row;
        const std::string problem = lineProblem(line, row);
        if (problem.empty())
            rows.push_back(std::move(row));
        else
            errors.push_back("строка " + std::to_string(lineNumber) + ": " + problem);
    }
    // A file with nothing but blank lines is an error too, so it never replaces the questionnaire
    // with nothing.
    if (rows.empty() && errors.empty())
        errors.push_back("в файле нет ни одного вопроса");
    // rows may hold the good lines even when this returns false; the caller then reports the
    // errors and leaves the rows unused.
    return errors.empty();
}

// What keeps the items from being the questionnaire: numbers outside 1 to
// 114, numbers given more than once, numbers missing.
std::vector<std::string> questionnaireProblems(const std::vector<std::vector<store::Value>>& rows)
{
    // Counts each number; the map keeps them in ascending order, so the problems come out sorted
    // by number.
    std::map<std::int64_t, int> seen;
    for (const auto& row : rows)
        ++seen[std::get<std::int64_t>(row[0])];
    std::vector<std::string> problems;
    for (const auto& [number, times] : seen) {
        // Numbers from lineProblem are never negative, so only 0 and numbers above kItemCount land
        // here.
        if (number < 1 || number > engine::kItemCount)
            problems.push_back("номер " + std::to_string(number) + " вне 1-" + std::to_string(engine::kItemCount));
        else if (times > 1)
            problems.push_back("номер " + std::to_string(number) + " встречается " + std::to_string(times) + " раз");
    }
    std::string missing;   // as ranges: "3-7, 9"
    // Each gap is extended to its last missing number and the loop resumes after it: with only 1,
    // 2 and 8 present, missing reads "3-7, 9-114".
    for (std::int64_t first = 1; first <= engine::kItemCount; ++first) {
        if (seen.count(first))
            continue;
        std::int64_t last = first;
        while (last < engine::kItemCount && !seen.count(last + 1))
            ++last;
        missing += (missing.empty() ? "" : ", ") + std::to_string(first) +
                   (last > first ? "-" + std::to_string(last) : std::string());
        first = last;
    }
    if (!missing.empty())
        problems.push_back("нет вопросов с номерами " + missing);
    return problems;
}

// Replaces the questionnaire on the directory's server in one transaction;
// where the table is, for the report.
std::string replaceItemsOnServer(const std::string& directory, const std::vector<std::vector<store::Value>>& rows)
{
    const store::TableSchema& questionnaire = store::questionnaireTable();
    // The table is opened by the schema's file name and fields within the directory, so the copy
    // replaced is the one the directory's server holds.
    store::Table items(questionnaire.fileName);
    items.setDirectoryPath(directory);
    items.declareFields(questionnaire.fields);
    items.open();
    // The lambda hands every checked row to put, in the order of the file.
    items.replaceRows([&](const store::Table::RowSink& put) {
        for (const auto& row : rows)
            put(row);
    });
    return store::serverDescription(directory);
}

}  // namespace

int createCommand(const Args& args)
{
    if (const auto status = helpOrUsage(args, 1, 1, kCreateHelp))
        return *status;
    const std::string& directory = args[0];
    try {
        // Parents first: the new tables make only the data directory itself, not the directories
        // above it.
        makeParentDirectories(directory);
        createSampleTables(directory);
    } catch (const store::StoreError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    std::printf("Каталог данных «%s» создан.\n", directory.c_str());
    return 0;
}

int importItemsCommand(const Args& args)
{
    if (const auto status = helpOrUsage(args, 2, 3, kImportHelp))
        return *status;
    // A third parameter may only be the --any-items switch; anything else there is a parameter
    // error with status 1.
    const bool anyItems = args.size() == 3;
    if (anyItems && args[2] != "--any-items") {
        std::fprintf(stderr, "Неверные параметры.\n\n%s", kImportHelp);
        return 1;
    }
    std::string content;
    try {
        content = readInputFile(args[1]);
    } catch (const FileError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    // A byte order mark at the start is dropped before parsing, so the first line's number reads
    // as plain digits.
    std::istringstream in{std::string(base::withoutByteOrderMark(content))};
    std::vector<std::vector<store::Value>> rows;
    std::vector<std::string> errors;
    // The questionnaire checks run only when every line parsed; otherwise the line errors are
    // reported alone. With --any-items any non-empty set of good lines loads.
    if (readItems(in, rows, errors) && !anyItems)
        errors = questionnaireProblems(rows);
    if (!errors.empty()) {
        std::fprintf(stderr, "Файл «%s» не загружен, таблица не изменена:\n", args[1].c_str());
        for (const std::string& e : errors)
            std::fprintf(stderr, "  %s\n", e.c_str());
        return 1;
    }
    // The local file path is reported unless the directory keeps its tables on a server, in which
    // case the server's description replaces it.
    std::string where = tablePath(args[0], "FpiBd.db");
    // The log keeps the replaced items, each as a deletion with this note.
    const store::ChangeNote note("замена вопросов командой import-items");
    try {
        if (store::keptOnServer(args[0]))
            where = replaceItemsOnServer(args[0], rows);
        else
            store::replaceRows(where, {"NumVopros", "Vopros"}, rows);
    } catch (const store::StoreError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    std::printf("Загружено вопросов: %zu (таблица «%s»).\n", rows.size(), where.c_str());
    return 0;
}

}  // namespace tools
