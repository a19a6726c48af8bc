// fpi-data server-init and copy: the tables on a database server, and moving
// them between a server and table files.
#include "tools/commands.h"

#include "store/server/server.h"
#include "store/table_copy.h"
#include "store/table/value.h"

#include <cstdio>
#include <new>

namespace tools {
namespace {

// Help for server-init. It goes to standard output for --help and to standard error when the
// parameter count is wrong.
const char kServerInitHelp[] =
    "Использование: fpi-data server-init КАТАЛОГ [РОЛЬ]\n"
    "\n"
    "Создаёт таблицы TestFam, FpiBd и Result на сервере PostgreSQL, который\n"
    "назван в файле КАТАЛОГ/pg_service.conf (служба [fpi]), и журнал их изменений.\n"
    "Таблицы создаются все три сразу; если хотя бы одна уже есть, ничего не\n"
    "меняется. Таблицам, созданным до появления журнала, добавляется журнал.\n"
    "Подключаться нужно пользователем, которому разрешено создавать таблицы.\n"
    "\n"
    "На стандартный вывод печатаются команды SQL, которые дают роли РОЛЬ\n"
    "(по умолчанию fpi) ровно те права, что нужны программе: читать и менять\n"
    "строки трёх таблиц и читать журнал. Выполните их от имени владельца базы,\n"
    "например:\n"
    "  fpi-data server-init Data fpi | psql \"service=fpi\"\n"
    "\n"
    "Код завершения: 0 - таблицы созданы, 1 - неверные параметры,\n"
    "2 - сервер недоступен, отказал или таблицы уже есть.\n";

// Help for copy, shown the same way through helpOrUsage.
const char kCopyHelp[] =
    "Использование: fpi-data copy ИСТОЧНИК НАЗНАЧЕНИЕ\n"
    "\n"
    "Копирует все строки таблиц TestFam, FpiBd и Result из каталога данных\n"
    "ИСТОЧНИК в каталог данных НАЗНАЧЕНИЕ, сохраняя номера результатов NN\n"
    "и порядок строк. Каждый из каталогов может хранить таблицы в файлах\n"
    "или на сервере (файл pg_service.conf со службой [fpi]). Так таблицы\n"
    "переносятся на сервер, а с сервера - в файлы для резервной копии или\n"
    "одного рабочего места. ИСТОЧНИК только читается.\n"
    "\n"
    "Копирование идёт только в пустые таблицы: если в НАЗНАЧЕНИИ есть хотя бы\n"
    "одна строка, ничего не копируется. Каталог без файлов таблиц получает\n"
    "новые файлы, которые появляются все три сразу; на сервере таблицы должны\n"
    "быть созданы командой server-init.\n"
    "\n"
    "Код завершения: 0 - таблицы скопированы, 1 - неверные параметры,\n"
    "2 - таблицу не удалось прочитать или записать, либо в НАЗНАЧЕНИИ уже есть строки.\n";

}  // namespace

// Throws StoreError only when store::keptOnServer finds the directory keeps its tables on a
// server; otherwise it returns without effect. The message points the user to fpi-data copy.
void refuseServerDirectory(const std::string& directory)
{
    if (store::keptOnServer(directory))
        throw store::StoreError("Каталог данных «" + directory + "» хранит таблицы на сервере (файл " +
                                store::kServiceFileName +
                                "); эта команда работает только с файлами таблиц. Перенести таблицы между "
                                "сервером и файлами можно командой fpi-data copy");
}

// Takes one or two parameters, the data directory and an optional role; any other count gives
// status 1.
int serverInitCommand(const Args& args)
{
    if (const auto status = helpOrUsage(args, 1, 2, kServerInitHelp))
        return *status;
    try {
        // With no service file there is no server to connect to, so this fails before connecting.
        // It gives status 2, like any other StoreError.
        if (!store::keptOnServer(args[0]))
            throw store::StoreError("В каталоге «" + args[0] + "» нет файла " + store::kServiceFileName +
                                    " со службой [fpi]: неизвестно, на каком сервере создавать таблицы");
        // The messages go to standard error, so standard output holds only the SQL and can be
        // piped into psql. Upgraded means the tables already existed and were completed; any other
        // result is reported as created.
        if (store::createServerTables(args[0]) == store::ServerSetup::Upgraded)
            std::fprintf(stderr, "Таблицы уже были; добавлено то, чего прежняя версия программы не создавала (журнал изменений, индексы поиска): %s.\n",
                         store::serverDescription(args[0]).c_str());
        else
            std::fprintf(stderr, "Таблицы созданы: %s.\n", store::serverDescription(args[0]).c_str());
    } catch (const store::StoreError& e) {
        // Any StoreError gives status 2, and no grants are printed.
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    // Grants are printed only after the tables are in place. The role defaults to "fpi" when the
    // second parameter is absent.
    std::fputs(store::serverGrants(args.size() > 1 ? args[1] : "fpi").c_str(), stdout);
    // A failed flush of the grants gives status 2, even though the tables were already created.
    return std::fflush(stdout) == 0 ? 0 : 2;
}

// Takes exactly two parameters: the source data directory and the destination.
int copyCommand(const Args& args)
{
    if (const auto status = helpOrUsage(args, 2, 2, kCopyHelp))
        return *status;
    try {
        // One line per table that copyTables returns, with its row count. The cast matches the
        // %lld format whatever type rows has.
        for (const store::CopiedTable& t : store::copyTables(args[0], args[1]))
            std::printf("%s: %lld зап.\n", t.fileName.c_str(), static_cast<long long>(t.rows));
    } catch (const store::StoreError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    } catch (const std::bad_alloc&) {
        std::fputs("Не хватает памяти.\n", stderr);
        return 2;
    }
    // Printed only after every table was copied without an exception.
    std::printf("Таблицы из «%s» скопированы в «%s».\n", args[0].c_str(), args[1].c_str());
    // As in serverInitCommand, a failed flush of standard output turns success into status 2.
    return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace tools
