// The questionnaire texts of fpi-data import-items, read from a file as the
// command reads them: any file is loaded or refused with a message and a
// status, never a crash. The data directory has no tables, so a file that
// passes every check ends at the store's refusal, and nothing is written.
#include "tools/commands.h"

#include "scratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzz::ScratchDir dir;
    const std::string items = dir.write("items.txt", data, size);
    for (const tools::Args& args : {tools::Args{dir.path(), items}, tools::Args{dir.path(), items, "--any-items"}}) {
        const int status = tools::importItemsCommand(args);
        if (status != 1 && status != 2) {
            std::fprintf(stderr, "import-items into a directory without tables ended with status %d\n", status);
            std::abort();
        }
    }
    return 0;
}
