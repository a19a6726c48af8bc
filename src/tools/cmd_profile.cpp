// fpi-data profile: the profile page of one result, or of a group of results.
#include "tools/commands.h"

#include "report/group_report.h"
#include "report/profile_report.h"
#include "store/result_table.h"
#include "store/table/table.h"
#include "tools/page_output.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <iostream>
#include <optional>
#include <utility>

namespace tools {
namespace {

// Implements `profile` in two modes, chosen by whether --group appears anywhere in the arguments.
// Both modes first work out the format from the file's extension and check the target with
// checkOutputTarget, before any table is opened. They then create the GUI application, build the
// page and write it with writePageFile. The single-result mode builds through buildResultPage with
// profilePage, and returns kDamagedValues when the row held values unfit for their fields. The
// group mode opens Result.db read-only and summarises the results within an optional period.
const char kHelp[] =
    "Использование: fpi-data profile КАТАЛОГ NN ФАЙЛ\n"
    "       fpi-data profile КАТАЛОГ --group [--since ДАТА] [--until ДАТА] ФАЙЛ\n"
    "\n"
    "Записывает профиль на одной странице A4. Формат задаёт расширение ФАЙЛА:\n"
    "PDF (.pdf, текст можно искать и копировать), SVG (.svg) или PNG (.png).\n"
    "\n"
    "Профиль результата NN из таблицы КАТАЛОГ/Result.db: фамилия, имя, отчество\n"
    "и дата, как в отчёте о результате; график двенадцати шкал по оценкам 1-9\n"
    "с выделенной полосой средних оценок 4-6; рядом - до пяти прежних\n"
    "результатов того же обследуемого (та же фамилия, имя и отчество) другими\n"
    "линиями, с датами в условных обозначениях; под графиком - таблица оценок.\n"
    "\n"
    "Групповой профиль (--group): число результатов, среднее и стандартное\n"
    "отклонение по каждой шкале с числом оценок и доля каждой оценки 1-9.\n"
    "--since и --until ограничивают период датой обследования (обе даты\n"
    "входят в период); ДАТА пишется в виде ДД.ММ.ГГГГ, например 05.03.2024\n"
    "(или ГГГГ-ММ-ДД).\n"
    "Результат без даты входит в групповой профиль только без этих параметров.\n"
    "\n"
    "ФАЙЛ записывается сначала во временный файл рядом и заменяет прежний,\n"
    "только когда всё записано; он доступен только владельцу. ФАЙЛОМ не может\n"
    "быть таблица каталога данных или её служебный файл (-wal, -shm), другая\n"
    "база данных SQLite, каталог, канал или устройство.\n"
    "\n"
    "Код завершения: 0 - файл записан, 1 - неверные параметры, нет такого\n"
    "результата или таблицы, 2 - файл нельзя заменять или не удалось записать\n"
    "(прежний файл тогда не изменяется), 3 - профиль результата записан, но\n"
    "в результате есть значения, не подходящие своим полям: они перечислены\n"
    "на стандартном выводе ошибок с номером NN и полем.\n";

// A date typed as ДД.ММ.ГГГГ (or ГГГГ-ММ-ДД), or a message on standard error and nothing.
std::optional<store::Date> typedDate(const std::string& text)
{
    // Spaces around the text are trimmed. The day-first form is tried first, then ISO, so both
    // 5.3.2024 and 2024-03-05 give 5 March 2024.
    const QString typed = QString::fromStdString(text).trimmed();
    QDate date = QDate::fromString(typed, QStringLiteral("d.M.yyyy"));
    if (!date.isValid())
        date = QDate::fromString(typed, Qt::ISODate);
    if (!date.isValid()) {
        std::cerr << "Дата «" << text << "» не распознана: укажите её в виде ДД.ММ.ГГГГ, например 05.03.2024.\n";
        return std::nullopt;
    }
    // Reached only for a date QDate accepted as valid.
    return store::Date{date.year(), date.month(), date.day()};
}

// The parsed group form: the data directory, an optional period and the output file.
struct GroupArgs {
    std::string directory;
    report::Period period;
    std::string file;
};

// The parameters of the group profile, or a message on standard error and nothing.
std::optional<GroupArgs> groupArgs(const Args& args)
{
    GroupArgs parsed;
    Args positional;
    // --group may appear anywhere and is dropped. Every other non-option word is positional, so
    // options may precede, follow or sit between the directory and the file.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--group")
            continue;
        if (a != "--since" && a != "--until") {
            positional.push_back(a);
            continue;
        }
        // A trailing --since or --until with no date is rejected before args[++i] could read past
        // the end.
        if (i + 1 == args.size()) {
            std::cerr << "После " << a << " укажите дату в виде ДД.ММ.ГГГГ.\n";
            return std::nullopt;
        }
        // A repeated --since or --until keeps the last date given.
        const std::optional<store::Date> date = typedDate(args[++i]);
        if (!date)
            return std::nullopt;
        (a == "--since" ? parsed.period.since : parsed.period.until) = date;
    }
    // Exactly the directory and the file must remain. An unknown option such as --foo counts as
    // positional, making three, and so fails here.
    if (positional.size() != 2) {
        std::cerr << "Неверные параметры.\n\n" << kHelp;
        return std::nullopt;
    }
    // Equal dates pass, giving a one-day period. Only an end before the start is refused.
    if (parsed.period.since && parsed.period.until && parsed.period.until->iso() < parsed.period.since->iso()) {
        std::cerr << "Начало периода (--since) позже его конца (--until).\n";
        return std::nullopt;
    }
    parsed.directory = positional[0];
    parsed.file = positional[1];
    return parsed;
}

// Any std::exception raised while opening or summarising the table is printed and becomes false,
// which groupProfile turns into status 1.
bool buildGroupPage(const GroupArgs& args, toolkit::BuiltReport& page)
{
    try {
        store::Table results("Result.db");
        results.setDirectoryPath(args.directory);
        results.declareFields(store::resultFields());
        // Read-only, because the group profile only reads results.
        results.setReadOnly(true);
        results.open();
        page = report::buildGroupPage(report::groupFigures(results, args.period), args.period);
        return true;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return false;
    }
}

// Passed to buildResultPage as the page builder; it builds from the profile of the table's current
// row.
toolkit::BuiltReport profilePage(store::Table& results)
{
    return report::buildProfilePage(report::profileOfCurrentRow(results));
}

// The target and format of the output, or a message on standard error and nothing.
std::optional<std::pair<OutputTarget, PageFormat>> output(const std::string& file, const std::string& directory,
                                                          int& status)
{
    // status tells the caller which exit code to use: 1 for an unknown extension, and 2 when
    // checkOutputTarget refuses the file.
    const std::optional<PageFormat> format = pageFormatOf(file);
    if (!format) {
        std::cerr << "Формат ФАЙЛА «" << file << "» не определён: его расширение должно быть .pdf, .svg или .png.\n";
        status = 1;
        return std::nullopt;
    }
    try {
        // checkOutputTarget also receives the data directory, so the output can be checked against
        // that directory's own files.
        return std::make_pair(checkOutputTarget(file, directory), *format);
    } catch (const FileError& e) {
        std::cerr << e.what() << "\n";
        status = 2;
        return std::nullopt;
    }
}

int groupProfile(const Args& args)
{
    const std::optional<GroupArgs> parsed = groupArgs(args);
    if (!parsed)
        return 1;
    int status = 0;
    const auto out = output(parsed->file, parsed->directory, status);
    if (!out)
        return status;
    // Created only after the arguments and the target have passed, and kept alive until the page
    // has been written.
    const std::unique_ptr<QGuiApplication> app = guiApplication();
    toolkit::BuiltReport page;
    if (!buildGroupPage(*parsed, page))
        return 1;
    return writePageFile(page, out->second, out->first) ? 0 : 2;
}

int resultProfile(const Args& args)
{
    if (args.size() != 3) {
        std::cerr << "Неверные параметры.\n\n" << kHelp;
        return 1;
    }
    std::int64_t number = 0;
    if (const std::string problem = rowNumberProblem(args[1], number); !problem.empty()) {
        std::cerr << problem << "\n";
        return 1;
    }
    int status = 0;
    const auto out = output(args[2], args[0], status);
    if (!out)
        return status;
    const std::unique_ptr<QGuiApplication> app = guiApplication();
    toolkit::BuiltReport page;
    bool damaged = false;
    // A missing row or table gives 1. damaged is set when the row held values unfit for their
    // fields; the page is still written, and the run ends with kDamagedValues.
    if (!buildResultPage(args[0], number, profilePage, page, damaged))
        return 1;
    if (!writePageFile(page, out->second, out->first))
        return 2;
    return damaged ? kDamagedValues : 0;
}

}  // namespace

int profileCommand(const Args& args)
{
    if (wantsHelp(args)) {
        std::cout << kHelp;
        return 0;
    }
    // --group anywhere, even after the file name, selects the group form.
    if (std::find(args.begin(), args.end(), "--group") != args.end())
        return groupProfile(args);
    return resultProfile(args);
}

}  // namespace tools
