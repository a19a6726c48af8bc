// The profile pages: building a subject's page with five earlier results,
// writing it as PDF, finding the earlier results among a million, and the
// group profile of a million results.
#include "million_results.h"
#include "report/group_report.h"
#include "report/profile_report.h"
#include "store/result_table.h"
#include "toolkit/report_render.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// A subject examined six times, each score a little different.
report::SubjectProfile sixExaminations()
{
    report::SubjectProfile profile;
    profile.surname = std::string("Константинопольский");
    profile.firstName = std::string("Александр");
    profile.patronymic = std::string("Александрович");
    for (int e = 0; e < 6; ++e) {
        report::Examination exam{e + 1, store::Date{2019 + e, 3, 5}, {}};
        for (int scale = 0; scale < 12; ++scale)
            exam.scores[scale] = std::int64_t{1 + (scale + e) % 9};
        if (e < 5)
            profile.earlier.push_back(exam);
        else
            profile.current = exam;
    }
    return profile;
}

void BuildProfilePage(benchmark::State& state)
{
    const report::SubjectProfile profile = sixExaminations();
    for (auto _ : state)
        benchmark::DoNotOptimize(report::buildProfilePage(profile));
}
BENCHMARK(BuildProfilePage)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

void WriteProfilePdf(benchmark::State& state)
{
    const toolkit::BuiltReport page = report::buildProfilePage(sixExaminations());
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        toolkit::writePdf(page, buffer);
        benchmark::DoNotOptimize(buffer.size());
    }
}
BENCHMARK(WriteProfilePdf)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// A million results in a table file, open, made once for the benchmarks below.
store::Table& millionResults()
{
    static QTemporaryDir dir;
    static store::Table table("Result.db");
    if (!table.active()) {
        bench::createResults(dir.path().toStdString() + "/Result.db", bench::kMillion);
        table.setDirectoryPath(dir.path().toStdString());
        table.declareFields(store::resultFields());
        table.setReadOnly(true);
        table.open();
    }
    return table;
}

// The earlier results of the last row: the whole table read through once.
void ProfileOfTheLastOfAMillion(benchmark::State& state)
{
    store::Table& table = millionResults();
    table.moveTo(bench::kMillion - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(report::profileOfCurrentRow(table));
}
BENCHMARK(ProfileOfTheLastOfAMillion)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void GroupProfileOfAMillion(benchmark::State& state)
{
    store::Table& table = millionResults();
    const report::Period period;
    for (auto _ : state)
        benchmark::DoNotOptimize(report::buildGroupPage(report::groupFigures(table, period), period));
}
BENCHMARK(GroupProfileOfAMillion)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
