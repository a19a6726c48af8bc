// fpi-data: the command-line companion of the FPI program.
#include "tools/commands.h"
#include "tools/files.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

namespace {

// One subcommand: `name` is compared with the first argument, `run` receives the remaining
// arguments, and `summary` is one or more usage lines.
struct Command {
    const char* name;
    int (*run)(const tools::Args&);
    const char* summary;
};

// The order here is the order of the usage listing. The first entry whose name matches is run.
const Command kCommands[] = {
    {"score", tools::scoreCommand, "score [ФАЙЛ]                 подсчёт баллов по бланкам ответов (CSV на выход)"},
    {"create", tools::createCommand, "create КАТАЛОГ               новый каталог данных с образцами таблиц"},
    {"import-items", tools::importItemsCommand, "import-items КАТАЛОГ ФАЙЛ    загрузка текстов вопросов из файла"},
    {"import-paradox", tools::importParadoxCommand, "import-paradox ИСТОЧНИК КАТАЛОГ  перенос таблиц Paradox прежней установки"},
    {"export", tools::exportCommand, "export КАТАЛОГ [ФАЙЛ] [--format csv|xlsx|sav]  выгрузка результатов"},
    {"report", tools::reportCommand, "report КАТАЛОГ NN ФАЙЛ.pdf   отчёт о результате в PDF"},
    {"profile", tools::profileCommand,
     "profile КАТАЛОГ NN ФАЙЛ      профиль результата с прежними (PDF, SVG или PNG)\n"
     "  profile КАТАЛОГ --group [--since ДАТА] [--until ДАТА] ФАЙЛ  групповой профиль"},
    {"backup", tools::backupCommand, "backup КАТАЛОГ КОПИЯ         резервная копия таблиц, также во время работы программы"},
    {"check", tools::checkCommand, "check КАТАЛОГ                полная проверка таблиц на повреждения"},
    {"server-init", tools::serverInitCommand, "server-init КАТАЛОГ [РОЛЬ]   таблицы на сервере PostgreSQL и права для роли"},
    {"copy", tools::copyCommand, "copy ИСТОЧНИК НАЗНАЧЕНИЕ     перенос таблиц между файлами и сервером"},
    {"outbox", tools::outboxCommand, "outbox КАТАЛОГ [--send]      результаты, ожидающие записи в таблицу, и их запись"},
    {"history", tools::historyCommand, "history КАТАЛОГ [--row NN] [--since ДАТА] [--csv]  журнал изменений таблиц"},
    {"restore", tools::restoreCommand, "restore КАТАЛОГ ИЗМЕНЕНИЕ    отмена изменения из журнала"},
    {"erase", tools::eraseCommand,
     "erase КАТАЛОГ --subject \"Ф И О\" [--before ДАТА] [--act ФАЙЛ.pdf]  уничтожение данных обследуемого"},
    {"rescore", tools::rescoreCommand, "rescore КАТАЛОГ              пересчёт оценок по сохранённым ответам"},
    {"where", tools::whereCommand, "where                        каталог данных, который откроет программа fpi"},
};

// Prints the usage to `out`: standard output for --help, standard error for a missing or unknown
// command.
void printUsage(std::FILE* out)
{
    std::fprintf(out, "Использование: fpi-data КОМАНДА [ПАРАМЕТРЫ]\n\nКоманды:\n");
    for (const Command& c : kCommands)
        std::fprintf(out, "  %s\n", c.summary);
    std::fprintf(out, "\nПодробнее о команде: fpi-data КОМАНДА --help\n");
}

}  // namespace

int main(int argc, char** argv)
{
    // Runs before any command opens a file or writes, so closed standard streams are held before
    // other files can take their numbers.
    tools::guardStandardStreams();
    // No command name gives the usage on standard error and status 1.
    if (argc < 2) {
        printUsage(stderr);
        return 1;
    }
    const std::string name = argv[1];
    // Only as the first argument. After a command name, --help goes to that command.
    if (name == "--help" || name == "-h") {
        printUsage(stdout);
        return 0;
    }
    // The program name and command name are left out, so commands see only their own parameters.
    const tools::Args args(argv + 2, argv + argc);
    for (const Command& c : kCommands) {
        if (name != c.name)
            continue;
        try {
            // Any other exception from a command is not caught here.
            return c.run(args);
        } catch (const std::bad_alloc&) {
            // An input too large for the memory allowed: said, never a crash.
            std::fputs("Не хватает памяти: входные данные слишком велики для этого компьютера.\n", stderr);
            return 2;
        }
    }
    // An unknown name gives status 1, like any other bad parameter.
    std::fprintf(stderr, "Неизвестная команда: %s\n\n", name.c_str());
    printUsage(stderr);
    return 1;
}
