// A table file of a data directory, as the program opens it: any file is
// refused with StoreError or opened, walked to its end row by row, and
// closed; both walks meet every row exactly once. The bytes are tried as the
// questionnaire (fields from the file) and as the results (fields declared).
#include "store/result_table.h"
#include "store/table/table.h"

#include "scratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

void walk(const std::uint8_t* data, std::size_t size, const char* name, bool declared)
{
    const fuzz::ScratchDir dir;
    dir.write(name, data, size);
    store::Table table(name);
    table.setDirectoryPath(dir.path());
    if (declared)
        table.declareFields(store::resultFields());
    try {
        table.open();
        const std::int64_t count = table.recordCount();
        for (std::int64_t k = 0; k < count; ++k)
            table.rowAt(k);
        std::int64_t seen = 0;
        for (table.first(); !table.eof(); table.next()) {
            require(++seen <= count, "the walk from First by Next meets more rows than the table holds");
            for (const store::FieldDef& f : table.fields())
                if (!store::isNull(table.field(f.name)))
                    table.fieldText(f.name);
        }
        require(seen == count, "the walk from First by Next misses rows");
        seen = 0;
        table.forEachRow([&](std::vector<store::Value>&&) { ++seen; });
        require(seen == count, "forEachRow does not hand every row once");
        table.close();
    } catch (const store::StoreError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    require(store::initialiseEngine(), "the table engine does not start");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    walk(data, size, "FpiBd.db", false);
    walk(data, size, "Result.db", true);
    return 0;
}
