// Paper answer sheets (fpi-data score): any line is a sheet, skipped or bad,
// and a sheet's scale scores are stanines.
#include "engine/answer_sheet.h"

#include "base/utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void fail(const char* what)
{
    std::fputs(what, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const engine::SheetLine parsed = engine::parseSheetLine(line);
    switch (parsed.kind) {
    case engine::SheetLine::Skip:
        break;
    case engine::SheetLine::Bad:
        // Printed on standard error as it stands.
        if (parsed.reason.empty() || !base::validUtf8(parsed.reason))
            fail("a bad line's reason is empty or not UTF-8");
        break;
    case engine::SheetLine::Sheet: {
        // The label goes into the CSV output.
        if (!base::validUtf8(parsed.sheet.label) || parsed.sheet.label.find('\0') != std::string::npos)
            fail("a sheet's label is not clean UTF-8");
        const engine::ScoreSheet scores = engine::scoreAnswerSheet(parsed.sheet);
        for (int scale = 1; scale <= 12; ++scale)
            if (scores.raw(scale) < 0 || scores.stanine(scale) < 1 || scores.stanine(scale) > 9)
                fail("a sheet scored outside the scales");
        break;
    }
    }
    return 0;
}
