// fpi-data export: the results table as CSV, an Excel workbook or an SPSS data file.
#include "tools/commands.h"

#include "report/journal_export.h"
#include "store/change_log.h"
#include "store/demonstration_items.h"
#include "store/result_table.h"
#include "store/table/table.h"
#include "store/table_schema.h"
#include "tools/files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <variant>

namespace tools {
namespace {

const char kHelp[] =
    "Использование: fpi-data export КАТАЛОГ [ФАЙЛ] [--format csv|xlsx|sav]\n"
    "               fpi-data export КАТАЛОГ [ФАЙЛ] --answers\n"
    "\n"
    "Выгружает результаты обследований из КАТАЛОГ/Result.db для электронных\n"
    "таблиц и статистических программ, строки в порядке таблицы. Формат задаёт\n"
    "параметр --format, а без него - расширение ФАЙЛА (.csv, .xlsx, .sav);\n"
    "при другом расширении и без ФАЙЛА - CSV. Без ФАЙЛА CSV выводится\n"
    "на стандартный вывод; xlsx и sav записываются только в ФАЙЛ.\n"
    "\n"
    "CSV: UTF-8 с меткой порядка байтов, разделитель «;», первая строка\n"
    "NN;F;I;O;Dat;Tip1;...;Tip12, даты в виде ГГГГ-ММ-ДД. Текст, который\n"
    "электронная таблица приняла бы за формулу (начинается с =, +, -, @,\n"
    "табуляции или возврата каретки), записывается в кавычках с апострофом\n"
    "впереди, например \"'=A1\", и показывается как текст. Числа (NN,\n"
    "Tip1-Tip12) записываются как есть.\n"
    "\n"
    "xlsx: книга Excel с одним листом; первая строка - заголовки столбцов\n"
    "журнала, она закреплена и снабжена фильтром; NN и оценки - числа, даты -\n"
    "даты в виде ДД.ММ.ГГГГ, фамилии, имена и отчества - текст (никогда\n"
    "не формулы). В книгу помещается не больше 1048575 результатов.\n"
    "\n"
    "sav: файл данных SPSS (читается и PSPP) в кодировке UTF-8; переменные\n"
    "NN, F, I, O, Dat, Tip1-Tip12 с русскими метками, Dat - дата SPSS.\n"
    "\n"
    "Если в каталоге сохранены ответы обследуемых (файл Answers.db), после\n"
    "Tip12 идут столбцы i1-i114 (ответ на вопрос с этим номером: 1 - да,\n"
    "0 - нет; пусто, если ответы результата не сохранены) и Flags (признаки\n"
    "недостоверности протокола).\n"
    "\n"
    "--answers: вместо результатов выгружаются ответы всех сохранённых\n"
    "обследований в длинном виде, CSV, по строке на ответ: Exam (метка\n"
    "обследования), NN (номер результата), State (done - завершено,\n"
    "open - прервано, storing - прервано при записи результата, abandoned -\n"
    "прекращено), F, I, O, Dat, Pos (порядок\n"
    "вопроса в обследовании), NumVopros, Otvet (1 - да, 0 - нет), Ms (время\n"
    "ответа в миллисекундах).\n"
    "\n"
    "ФАЙЛ записывается сначала во временный файл рядом и заменяет прежний, только\n"
    "когда всё записано; он доступен только владельцу. ФАЙЛОМ не может быть\n"
    "таблица каталога данных или её служебный файл (-wal, -shm), другая база\n"
    "данных SQLite, каталог, канал или устройство.\n"
    "\n"
    "Код завершения: 0 - выгрузка выполнена, 1 - неверные параметры,\n"
    "2 - таблицу не удалось прочитать, файл нельзя заменять или не удалось\n"
    "записать (прежний файл тогда не изменяется), 3 - выгрузка выполнена, но\n"
    "в таблице есть значения, не подходящие своим полям (оценка вне 1-9, не\n"
    "дата, текст с управляющими символами или не в UTF-8): они записаны как\n"
    "хранятся (в xlsx и sav - насколько формат позволяет) и перечислены\n"
    "на стандартном выводе ошибок с номером NN и полем.\n"
    "\n"
    "Результаты, полученные, пока вопросы опросника в КАТАЛОГЕ были\n"
    "демонстрационными текстами образца (по журналу изменений), перечисляются\n"
    "на стандартном выводе ошибок с номерами NN.\n";

// file is empty for standard output, and format ends up Csv whenever answers is set.
struct ExportArgs {
    std::string directory;
    std::optional<std::string> file;
    report::ExportFormat format = report::ExportFormat::Csv;
    bool answers = false;   // the answers in long form instead of the results
};

// The parameters, or a message on standard error and nothing.
std::optional<ExportArgs> parseArgs(const Args& args)
{
    Args positional;
    std::optional<report::ExportFormat> format;
    bool answers = false;
    // Options may stand anywhere among the positional parameters; --answers takes no value.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--answers") {
            answers = true;
            continue;
        }
        // Both "--format xlsx" and "--format=xlsx" are accepted; substr(9) skips the nine
        // characters of "--format=".
        const bool named = a.rfind("--format=", 0) == 0;
        if (a != "--format" && !named) {
            positional.push_back(a);
            continue;
        }
        // A "--format" at the very end lacks its value. A repeated --format keeps the last one.
        if (!named && i + 1 == args.size()) {
            std::fprintf(stderr, "После --format укажите формат: csv, xlsx или sav.\n");
            return std::nullopt;
        }
        const std::string name = named ? a.substr(9) : args[++i];
        format = report::exportFormatNamed(name);
        if (!format) {
            std::fprintf(stderr, "Неизвестный формат выгрузки «%s»: допустимы csv, xlsx и sav.\n", name.c_str());
            return std::nullopt;
        }
    }
    // One or two positional parameters: the directory, then the file.
    if (positional.empty() || positional.size() > 2) {
        std::fprintf(stderr, "Неверные параметры.\n\n%s", kHelp);
        return std::nullopt;
    }
    // Only an explicit non-CSV format is refused with --answers; the file's extension is never
    // consulted then, so "out.xlsx --answers" writes CSV.
    if (answers && format && *format != report::ExportFormat::Csv) {
        std::fprintf(stderr, "Ответы выгружаются только в CSV.\n");
        return std::nullopt;
    }
    ExportArgs parsed{positional[0], std::nullopt, report::ExportFormat::Csv, answers};
    if (positional.size() == 2)
        parsed.file = positional[1];
    // The extension decides only when no --format was given and this is not an answers export.
    if (!format && parsed.file && !answers)
        format = report::exportFormatOfPath(*parsed.file);
    parsed.format = format.value_or(report::ExportFormat::Csv);
    // A workbook or data file cannot go to standard output; exportSuffix's first character is
    // skipped so the message names the format alone.
    if (!parsed.file && parsed.format != report::ExportFormat::Csv) {
        std::fprintf(stderr, "Выгрузка в формате %s записывается только в файл: укажите ФАЙЛ.\n",
                     report::exportSuffix(parsed.format) + 1);
        return std::nullopt;
    }
    return parsed;
}

// What the export writes to its sink.
std::vector<report::DamagedValue> writeExport(const ExportArgs& args, const store::Table& results,
                                              const report::AnswerColumns& answers, const report::ByteSink& sink)
{
    // The answers export reads the directory by itself, ignoring results and format, and reports
    // no damaged values.
    if (args.answers) {
        report::exportAnswers(args.directory, sink);
        return {};
    }
    return report::exportResults(results, args.format, sink, &answers);
}

std::vector<report::DamagedValue> exportTo(const ExportArgs& args, const std::optional<OutputTarget>& target)
{
    // Answer columns are looked up only for a results export; the answers export gets an empty
    // set.
    const report::AnswerColumns answers = args.answers ? report::AnswerColumns() : report::answerColumns(args.directory);
    // The results table is opened read-only even for the answers export, so an unreadable
    // Result.db fails before any output either way.
    store::Table results("Result.db");
    results.setDirectoryPath(args.directory);
    results.declareFields(store::resultFields());
    results.setReadOnly(true);
    results.open();
    std::vector<report::DamagedValue> damaged;
    if (target) {
        // damaged is captured by reference, so the list the lambda gets from writeExport is what
        // this returns.
        replaceFileStreamed(*target, [&](const OutputSink& sink) { damaged = writeExport(args, results, answers, sink); });
        return damaged;
    }
    // Standard output gets the whole CSV at once, only once the table has been read through.
    std::string csv;
    // The whole CSV is built in memory first, so a read error leaves standard output untouched.
    damaged = writeExport(args, results, answers, [&csv](std::string_view bytes) { csv += bytes; });
    // The table is closed before any byte is written.
    results.close();
    writeStandardOutput(csv);
    finishStandardOutput();
    return damaged;
}

// True when the directory's questionnaire holds demonstration items. A
// questionnaire that cannot be read is not the export's business.
bool onDemonstrationItems(const std::string& directory)
{
    const store::TableSchema& schema = store::questionnaireTable();
    store::Table items(schema.fileName);
    items.setDirectoryPath(directory);
    items.declareFields(schema.fields);
    items.setReadOnly(true);
    bool demonstration = false;
    try {
        items.open();
        // The position of the Vopros column in each row, looked up once.
        const auto text = static_cast<size_t>(items.fieldIndex("Vopros"));
        items.forEachRow([&](std::vector<store::Value>&& row) {
            // One item with demonstration text is enough; values that are not text are skipped.
            demonstration = demonstration ||
                            (std::holds_alternative<std::string>(row[text]) &&
                             store::isDemonstrationItem(std::get<std::string>(row[text])));
        });
    } catch (const store::StoreError&) {
        // An unreadable or missing questionnaire counts as not holding demonstration items, and no
        // result is named from it.
        return false;
    }
    return demonstration;
}

// The NN of the stored results taken while the questionnaire held
// demonstration items, oldest first. The change log is walked from the
// newest change back, starting from the questionnaire as it is now: a
// deletion or change of an item tells what the questionnaire held before it.
// Results the log does not know (or a directory without a log) are not named.
std::vector<std::int64_t> resultsOnDemonstrationItems(const std::string& directory)
{
    // The walk starts from the questionnaire's state now; each older item change met on the way
    // back resets it.
    bool demonstration = onDemonstrationItems(directory);
    std::set<std::int64_t> removed;
    std::vector<std::int64_t> marked;
    std::vector<store::Change> changes;
    try {
        changes = store::readChanges(directory, {});
    } catch (const store::StoreError&) {
        // Without a readable log no result is named.
        return marked;
    }
    // A result stored in the same second as a change of the items is taken as
    // the later of the two: the log's times go no finer.
    std::stable_sort(changes.begin(), changes.end(), [](const store::Change& a, const store::Change& b) {
        // Newest first; at equal times Result changes sort ahead, so walking back meets a result
        // before an item change of the same second. Other ties keep the log's order through
        // stable_sort.
        return a.at != b.at ? a.at > b.at : (a.table == "Result") > (b.table == "Result");
    });
    // Walking back, a Result deletion is met before the insertion of that NN, so a row later
    // removed is never marked: NN 6 inserted then deleted is skipped, while NN 5 inserted on
    // demonstration items and kept is marked.
    for (const store::Change& change : changes) {
        // The old values of a deleted or changed item tell whether the questionnaire held
        // demonstration text before that change; each such change overwrites the flag, so the
        // oldest of a group decides.
        if (change.table == "FpiBd" && (change.op == "delete" || change.op == "update"))
            demonstration = change.oldValues.find(store::kDemonstrationItemMarker) != std::string::npos;
        else if (change.table == "Result" && change.row && change.op == "delete")
            removed.insert(*change.row);
        else if (change.table == "Result" && change.row && change.op == "insert" && demonstration &&
                 removed.count(*change.row) == 0)
            marked.push_back(*change.row);
    }
    // Collected newest first, so reversed to give oldest first.
    std::reverse(marked.begin(), marked.end());
    return marked;
}

// Names on standard error the results taken on demonstration items.
void warnDemonstrationResults(const std::string& directory)
{
    const std::vector<std::int64_t> marked = resultsOnDemonstrationItems(directory);
    if (marked.empty())
        return;
    std::string numbers;
    // Numbers joined with ", ", e.g. "3, 7, 12".
    for (const std::int64_t nn : marked)
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(nn);
    std::fprintf(stderr,
                 "Результаты NN %s получены на демонстрационных вопросах, а не на вопросах FPI, "
                 "и ничего не говорят об обследуемых.\n",
                 numbers.c_str());
}

}  // namespace

int exportCommand(const Args& args)
{
    // Help goes to standard output with status 0 before any parsing.
    if (wantsHelp(args)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    const std::optional<ExportArgs> parsed = parseArgs(args);
    if (!parsed)
        return 1;
    try {
        // The target is checked before the table is even opened.
        std::optional<OutputTarget> target;
        // With a file, the target is checked against the directory; without one, standard output
        // is checked instead.
        if (parsed->file)
            target = checkOutputTarget(*parsed->file, parsed->directory);
        else
            checkStandardOutput(parsed->directory);
        // Damaged values do not stop the export: they are written as stored and only listed
        // afterwards.
        const std::vector<report::DamagedValue> damaged = exportTo(*parsed, target);
        for (const report::DamagedValue& value : damaged)
            warnDamagedValue(value.number, value.field, value.problem);
        // The demonstration warning is printed after every export that completes and never changes
        // the status.
        warnDemonstrationResults(parsed->directory);
        // kDamagedValues, status 3 by the help text, comes after the warnings so that all of them
        // are printed first.
        if (!damaged.empty())
            return kDamagedValues;
    } catch (const store::StoreError& e) {
        // Store, file and export failures each end with 2 after their message.
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    } catch (const FileError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    } catch (const report::ExportError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}

}  // namespace tools
