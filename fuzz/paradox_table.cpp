// Paradox tables of an earlier installation: any file is read record by
// record or refused with ImportError, and every text comes out as UTF-8.
// The bytes after the line "--MB--" (when there is one) are the table's memo
// file, where long memo and blob values live.
#include "store/paradox/paradox_reader.h"

#include "base/utf8.h"
#include "scratch.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace {

constexpr std::string_view kMemoMark = "\n--MB--\n";

void requireUtf8(const std::string& text, const char* what)
{
    if (!base::validUtf8(text)) {
        std::fprintf(stderr, "%s of a Paradox table is not UTF-8 once read\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzz::ScratchDir dir;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t mark = bytes.find(kMemoMark);
    const std::string table = dir.write("Result.db", data, std::min(mark, size));
    std::error_code ignored;
    std::filesystem::remove(dir.file("Result.MB"), ignored);
    if (mark != std::string_view::npos)
        dir.write("Result.MB", data + mark + kMemoMark.size(), size - mark - kMemoMark.size());
    try {
        store::paradox::ParadoxReader reader(table);
        for (const store::paradox::Field& f : reader.header().fields)
            requireUtf8(reader.fieldName(f), "a field name");
        for (std::int64_t n = 0; n < reader.header().recordCount; ++n)
            for (const store::paradox::Cell& cell : reader.record(n))
                if (cell.kind == store::paradox::Cell::Text)
                    requireUtf8(cell.bytes, "a text");
    } catch (const store::ImportError&) {
    }
    return 0;
}
