// Whether a data directory is kept on a server: the same in every build,
// one without the server engine too (server_absent.cpp).
#include "store/server/server.h"

#include <filesystem>

namespace store {

const char* const kServiceFileName = "pg_service.conf";

// A service file in any form counts, a link to nothing or a loop of links
// too: one that cannot be read is an error to report, never a silent turn to
// the table files.
bool keptOnServer(const std::string& directory)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(std::filesystem::u8path(directory) / kServiceFileName, error);
    return status.type() != std::filesystem::file_type::not_found && status.type() != std::filesystem::file_type::none;
}

}  // namespace store
