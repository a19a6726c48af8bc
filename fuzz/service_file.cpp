// The service file pg_service.conf of a data directory kept on a server: any
// file gives the service's settings or a StoreError, and never a password.
#include "store/server/server_connection.h"

#include "scratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzz::ScratchDir dir;
    dir.write("pg_service.conf", data, size);
    try {
        const auto settings = store::detail::serviceSettings(dir.path());
        for (const auto& [key, value] : settings)
            if (key == "password") {
                std::fputs("a password was taken from the data directory\n", stderr);
                std::abort();
            }
        store::detail::describeService(settings);
    } catch (const store::StoreError&) {
    }
    return 0;
}
