// A build without the server engine (-DFPI_SERVER=OFF, where there is no
// libpq): the tables are files only, and a data directory kept on a server
// is refused, in Russian, wherever it is used.
#include "store/server/server.h"
#include "store/server/server_log.h"
#include "store/server/table_server.h"
#include "store/table/value.h"

namespace store {
namespace {

[[noreturn]] void refuse(const std::string& directory)
{
    throw StoreError("Каталог данных «" + directory + "» хранит таблицы на сервере базы данных, а эта сборка "
                     "программы работает только с файлами таблиц");
}

}  // namespace

std::string serverDescription(const std::string& directory)
{
    refuse(directory);
}

ServerSetup createServerTables(const std::string& directory)
{
    refuse(directory);
}

std::string serverGrants(const std::string&)
{
    throw StoreError("Эта сборка программы работает только с файлами таблиц, без сервера базы данных");
}

namespace detail {

bool serverAnswers(const std::string& directory, std::chrono::milliseconds)
{
    refuse(directory);
}

std::unique_ptr<TableBackend> openServerTable(const std::string& directory, const std::string&, int, bool)
{
    refuse(directory);
}

std::vector<Change> readServerChanges(const std::string& directory, const ChangeFilter&)
{
    refuse(directory);
}

std::string restoreServerChange(const std::string& directory, const std::string&, std::int64_t, const std::string&)
{
    refuse(directory);
}

void requireServerLogWritable(const std::string& directory)
{
    refuse(directory);
}

void appendServerChanges(const std::string& directory, const std::vector<Change>&)
{
    refuse(directory);
}

Erasure eraseOnServer(const std::string& directory, const Person&, const std::optional<Date>&, const std::string&)
{
    refuse(directory);
}

}  // namespace detail
}  // namespace store
