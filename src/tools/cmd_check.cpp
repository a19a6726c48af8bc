// fpi-data check: every table file of a data directory checked whole.
#include "tools/commands.h"

#include "store/directory/backup.h"
#include "store/table/value.h"

#include <cstdio>

namespace tools {
namespace {

const char kHelp[] =
    "Использование: fpi-data check КАТАЛОГ\n"
    "\n"
    "Проверяет целиком каждую таблицу каталога данных КАТАЛОГ (TestFam.DB,\n"
    "FpiBd.db, Result.db): все страницы файла, порядок строк и индексы, а также\n"
    "то, что программа проверяет при открытии (обычная таблица, без триггеров).\n"
    "Таблицы только читаются; проверку можно выполнять во время работы программы.\n"
    "\n"
    "Повреждённую таблицу восстановите из резервной копии, снятой командой\n"
    "fpi-data backup, когда таблица была исправна. Специалист может попытаться\n"
    "спасти строки повреждённого файла командой sqlite3 ФАЙЛ .recover.\n"
    "\n"
    "Код завершения: 0 - все таблицы исправны, 1 - есть повреждённые или\n"
    "непригодные таблицы либо неверные параметры, 2 - каталог хранит таблицы\n"
    "на сервере.\n";

// SQLite's own findings shown under a damaged table, at most this many.
constexpr size_t kDetailsShown = 10;

}  // namespace

int checkCommand(const Args& args)
{
    // Exactly one parameter, the directory; any status from helpOrUsage ends the command before a
    // table is read.
    if (const auto status = helpOrUsage(args, 1, 1, kHelp))
        return *status;
    try {
        // Refused before any table is read; this is the only failure that yields 2, as the help
        // text says.
        refuseServerDirectory(args[0]);
    } catch (const store::StoreError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    bool allSound = true;
    // checkDirectory reports a damaged or unusable table through its problem text rather than by
    // throwing, so every table gets its own line.
    for (const store::CheckedTable& table : store::checkDirectory(args[0])) {
        if (table.problem.empty()) {
            std::printf("%s: исправна\n", table.fileName.c_str());
            continue;
        }
        allSound = false;
        std::printf("%s: %s\n", table.fileName.c_str(), table.problem.c_str());
        // At most kDetailsShown findings per table: with 25 of them, the first 10 are printed and
        // the rest are dropped.
        for (size_t i = 0; i < table.details.size() && i < kDetailsShown; ++i)
            std::printf("  SQLite: %s\n", table.details[i].c_str());
    }
    // A lost report outranks the check's outcome: a failed flush gives 2 even when every table was
    // sound.
    if (std::fflush(stdout) != 0)
        return 2;
    return allSound ? 0 : 1;
}

}  // namespace tools
