// fpi-data erase: a subject's data destroyed on request, with an act of destruction.
#include "tools/commands.h"

#include "report/erasure_act.h"
#include "store/change_log.h"
#include "store/result_table.h"
#include "toolkit/report_build.h"
#include "tools/page_output.h"

#include <iostream>
#include <sstream>

namespace tools {
namespace {

const char kHelp[] =
    "Использование: fpi-data erase КАТАЛОГ --subject \"Фамилия Имя Отчество\"\n"
    "                              [--before ДАТА] [--act ФАЙЛ.pdf]\n"
    "\n"
    "Уничтожает по запросу обследуемого его персональные данные: все его\n"
    "результаты (с --before - только полученные до ДАТЫ, ГГГГ-ММ-ДД), его строку\n"
    "в списке обследуемых (если результатов не осталось) и все записи журнала\n"
    "изменений с его значениями. В журнале остаётся запись о самом уничтожении:\n"
    "когда, кем и сколько строк, без имён. Затем таблицы переписываются заново,\n"
    "а их журналы записи очищаются, так что уничтоженные значения не остаются\n"
    "ни в одном байте файлов каталога. На сервере команду выполняет владелец\n"
    "таблиц.\n"
    "\n"
    "Акт об уничтожении (без персональных данных) записывается в ФАЙЛ.pdf,\n"
    "по умолчанию - в файл \"акт-уничтожения-ГГГГММДД-ЧЧММСС.pdf\" текущего\n"
    "каталога; ФАЙЛ проверяется до уничтожения, как у команды report.\n"
    "\n"
    "Код завершения: 0 - данные уничтожены и акт записан, 1 - неверные\n"
    "параметры, 2 - уничтожение или запись акта не удались (сказано, что\n"
    "успело выполниться; повторите команду после устранения причины).\n";

// The parsed command line: before is empty without --before, and act always holds a file name once
// readOptions has succeeded.
struct Options {
    std::string directory;
    std::string subject;
    std::optional<store::Date> before;
    std::string act;
};

bool readOptions(const Args& args, Options& o)
{
    o.directory = args[0];
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Every option takes a value, so an unknown word or a final option without one is refused;
        // a repeated option keeps its last value.
        if ((a != "--subject" && a != "--before" && a != "--act") || i + 1 >= args.size()) {
            std::cerr << "Неверный параметр: " << a << "\n\n" << kHelp;
            return false;
        }
        const std::string& value = args[++i];
        if (a == "--subject")
            o.subject = value;
        else if (a == "--act")
            o.act = value;
        else if (!(o.before = store::Date::fromIso(value)) || !o.before->valid()) {
            // fromIso must yield a date and that date must be valid, so a well-formed but
            // impossible date is refused too.
            std::cerr << "Неверная дата: " << value << " (нужна дата в виде ГГГГ-ММ-ДД)\n";
            return false;
        }
    }
    if (o.subject.empty()) {
        std::cerr << "Не указан обследуемый: --subject \"Фамилия Имя Отчество\"\n";
        return false;
    }
    // Without --act the file name is formatted from the current UTC time by this pattern, with no
    // directory part, so it lands in the current directory.
    if (o.act.empty())
        o.act = store::utcNow("акт-уничтожения-%Y%m%d-%H%M%S.pdf");
    return true;
}

// "Фамилия Имя Отчество": the first word, the second, the rest; each cut as the fields keep it.
store::Person personOf(const std::string& subject)
{
    // Words split at any whitespace: "A B" gives an empty patronymic, "A B C D" gives "C D";
    // firstChars then cuts each part to kNameLength.
    std::istringstream words(subject);
    std::string surname, name, word, patronymic;
    words >> surname >> name;
    while (words >> word)
        patronymic += (patronymic.empty() ? "" : " ") + word;
    return {store::firstChars(surname, store::kNameLength), store::firstChars(name, store::kNameLength),
            store::firstChars(patronymic, store::kNameLength)};
}

void printErasure(const store::Erasure& e)
{
    std::cout << "Уничтожено: результатов " << e.results << ", строк списка обследуемых " << e.subjects
              << ", записей журнала изменений " << e.entries << ", обследований с их ответами " << e.examinations
              << " (" << e.at << " UTC, " << e.who << ").\n";
}

}  // namespace

int eraseCommand(const Args& args)
{
    // From 3 parameters (the directory, --subject and its value) up to 7 (with the --before and
    // --act pairs added).
    if (const auto status = helpOrUsage(args, 3, 7, kHelp))
        return *status;
    Options o;
    if (!readOptions(args, o))
        return 1;
    OutputTarget target;
    try {
        // The act's file is checked before anything is erased, so a bad path stops the command
        // while the data is still intact.
        target = checkOutputTarget(o.act, o.directory);
    } catch (const FileError& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
    store::Erasure erased;
    try {
        erased = store::eraseSubject(o.directory, personOf(o.subject), o.before);
    } catch (const store::StoreError& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
    // The counts are printed as soon as the erasure is done, so they reach the user even if
    // writing the act fails afterwards.
    printErasure(erased);
    // Held until the function returns, so it lives through building and writing the act.
    const std::unique_ptr<QGuiApplication> app = guiApplication();
    try {
        // A false result ends with 2 without a message from this function.
        if (!writePageFile(report::buildErasureAct(erased, o.directory, o.before), PageFormat::Pdf, target))
            return 2;
    } catch (const std::exception& e) {
        std::cerr << "Акт об уничтожении не записан: " << e.what() << "\n";
        return 2;
    }
    std::cout << "Акт об уничтожении записан: " << target.shown << "\n";
    // A failed flush of standard output turns success into 2.
    return std::cout.flush() ? 0 : 2;
}

}  // namespace tools
