// A build without the Paradox import (-DFPI_PARADOX=OFF, where there is no
// pxlib): the import is refused, in Russian, whatever is asked of it.
#include "store/paradox/paradox_import.h"

namespace store {
namespace {

[[noreturn]] void refuse()
{
    throw ImportError(ImportError::Cause::FileAccess,
                      "Эта сборка программы не переносит таблицы Paradox; перенесите их программой, "
                      "собранной с библиотекой pxlib");
}

}  // namespace

std::string findCaseInsensitive(const std::string&, const std::string&)
{
    refuse();
}

std::int64_t importParadoxTable(const std::string&, const std::string&)
{
    refuse();
}

std::vector<ImportedTable> importParadoxDirectory(const std::string&, const std::string&)
{
    refuse();
}

}  // namespace store
