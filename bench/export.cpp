// The journal's exports of a million results to a file, each format in the
// time it takes and the memory it needs above the program's with the table
// open and read; the file written through the program's checked saving.
#include "million_results.h"
#include "report/journal_export.h"
#include "store/result_table.h"
#include "toolkit/report_file.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

struct Million {
    Million()
    {
        bench::createResults(dir.path().toStdString() + "/Result.db", bench::kMillion);
        table.setDirectoryPath(dir.path().toStdString());
        table.declareFields(store::resultFields());
        table.setReadOnly(true);
        table.open();
        // The table file is mapped into memory as it is read: read once here,
        // its pages count as the program's before an export, not as the export's.
        table.forEachRow([](std::vector<store::Value>&&) {});
    }
    QTemporaryDir dir;
    store::Table table{"Result.db"};
};

Million& million()
{
    static Million m;
    return m;
}

void ExportAMillion(benchmark::State& state, report::ExportFormat format)
{
    Million& m = million();
    const QString path = m.dir.filePath(QString::fromLatin1("out") + QString::fromLatin1(report::exportSuffix(format)));
    const double idle = bench::residentMb();
    bench::resetPeak();
    for (auto _ : state) {
        toolkit::saveCheckedFile(path, [&](QIODevice& device) {
            report::exportResults(m.table, format, [&device](std::string_view bytes) {
                device.write(bytes.data(), qint64(bytes.size()));
            });
        });
    }
    state.counters["MB_peak_above_idle"] = bench::peakMb() - idle;
    state.counters["MB_file"] = double(QFileInfo(path).size()) / (1024 * 1024);
}
BENCHMARK_CAPTURE(ExportAMillion, csv, report::ExportFormat::Csv)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(ExportAMillion, xlsx, report::ExportFormat::Xlsx)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(ExportAMillion, sav, report::ExportFormat::Sav)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
