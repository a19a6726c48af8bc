// The results journal on a results table of a million rows: opening it to its
// first painted screen, a search keystroke that finds no row (a whole scan),
// one that keeps the current row, scrolling a page, and the memory it takes
// (also once a search has been made). Each is measured on a table file
// (…/file) and on a table on a local durable database server (…/server)
// holding the same rows; --benchmark_filter=server runs only the latter.
#include "million_results.h"
#include "server_results.h"
#include "store/result_table.h"
#include "toolkit/grid_view.h"
#include "toolkit/grid_widget.h"
#include "toolkit/incremental_search.h"
#include "ui/unit4.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

using bench::Engine;

constexpr int kRows = bench::kMillion;
using bench::kSurnames;
using bench::peakMb;
using bench::residentMb;
using bench::resetPeak;

// The same rows on the server, made there in one statement.
std::string serverRowsSql()
{
    std::string surnames;
    for (const char* surname : kSurnames)
        surnames += std::string(surnames.empty() ? "" : ",") + "'" + surname + "'";
    std::string sql = "(ARRAY[" + surnames + "])[row % 10 + 1], 'Иван', 'Иванович', "
                      "make_date(2010 + row % 15, 1 + row % 12, 1 + row % 28)";
    for (int scale = 1; scale <= 12; ++scale)
        sql += ", 1 + (row + " + std::to_string(scale) + ") % 9";
    return sql;
}

// The results table on disk or on the server, made once for all the benchmarks.
const std::string& dataDirectory(Engine engine)
{
    if (engine == Engine::Server) {
        static const bench::ServerResults server(kRows, serverRowsSql());
        return server.directory();
    }
    static QTemporaryDir root;
    static const std::string path = [] {
        const std::string directory = root.path().toStdString() + "/";
        bench::createResults(directory + "Result.db", kRows);
        return directory;
    }();
    return path;
}

// The results table open and the journal shown over it, first screen painted.
struct Journal {
    store::Table table{"Result.db"};
    TfmResult window;

    explicit Journal(Engine engine)
    {
        table.setDirectoryPath(dataDirectory(engine));
        table.declareFields(store::resultFields());
        table.open();
        window.setTable(&table);
        window.show();
        window.grab();
    }
    toolkit::GridView* view() const { return window.grResult->view(); }
    toolkit::IncrementalSearch* search() const { return window.grResult->search(); }
};

void sendKey(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

void OpenJournal(benchmark::State& state, Engine engine)
{
    if (!bench::prepared(state, [&] { dataDirectory(engine); }))
        return;
    for (auto _ : state) {
        auto journal = std::make_unique<Journal>(engine);
        benchmark::DoNotOptimize(journal.get());
        state.PauseTiming();
        journal.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_ON_BOTH_ENGINES(OpenJournal, ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true));

void JournalMemory(benchmark::State& state, Engine engine)
{
    if (!bench::prepared(state, [&] { dataDirectory(engine); }))
        return;
    const double idle = residentMb();
    resetPeak();
    std::unique_ptr<Journal> journal;
    for (auto _ : state)
        journal = std::make_unique<Journal>(engine);
    state.counters["MB_above_idle"] = residentMb() - idle;
    state.counters["MB_peak_above_idle"] = peakMb() - idle;
    // A search keeps the searched field's values in memory.
    journal->search()->type(0, QStringLiteral("Ъ"));
    state.counters["MB_above_idle_after_search"] = residentMb() - idle;
    state.counters["MB_peak_above_idle_after_search"] = peakMb() - idle;
}
BENCHMARK_ON_BOTH_ENGINES(JournalMemory, ->Unit(benchmark::kMillisecond)->Iterations(1));

void SearchKeystrokeFindingNoRow(benchmark::State& state, Engine engine)
{
    if (!bench::prepared(state, [&] { dataDirectory(engine); }))
        return;
    Journal journal(engine);
    for (auto _ : state) {
        const bool found = journal.search()->type(0, QStringLiteral("Ъ"));
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK_ON_BOTH_ENGINES(SearchKeystrokeFindingNoRow, ->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true));

// The first keystroke after the journal has opened: it reads the field's values.
void FirstSearchKeystrokeFindingNoRow(benchmark::State& state, Engine engine)
{
    if (!bench::prepared(state, [&] { dataDirectory(engine); }))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        auto journal = std::make_unique<Journal>(engine);
        state.ResumeTiming();
        const bool found = journal->search()->type(0, QStringLiteral("Ъ"));
        benchmark::DoNotOptimize(found);
        state.PauseTiming();
        journal.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_ON_BOTH_ENGINES(FirstSearchKeystrokeFindingNoRow, ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true));

// The same keystroke once a search has read the field's values.
void SearchKeystrokeFindingNoRowAgain(benchmark::State& state, Engine engine)
{
    if (!bench::prepared(state, [&] { dataDirectory(engine); }))
        return;
    Journal journal(engine);
    journal.search()->type(0, QStringLiteral("Ъ"));
    for (auto _ : state) {
        const bool found = journal.search()->type(0, QStringLiteral("Ъ"));
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK_ON_BOTH_ENGINES(SearchKeystrokeFindingNoRowAgain, ->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true));

void SearchKeystrokeKeepingTheCurrentRow(benchmark::State& state, Engine engine)
{
    if (!bench::prepared(state, [&] { dataDirectory(engine); }))
        return;
    Journal journal(engine);
    for (auto _ : state) {
        journal.search()->end();
        const bool found = journal.search()->type(0, QStringLiteral("п"));   // the first row is Петров
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK_ON_BOTH_ENGINES(SearchKeystrokeKeepingTheCurrentRow, ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true));

void ScrollPage(benchmark::State& state, Engine engine)
{
    if (!bench::prepared(state, [&] { dataDirectory(engine); }))
        return;
    Journal journal(engine);
    QWidget* viewport = journal.view()->viewport();
    for (auto _ : state) {
        sendKey(journal.view(), Qt::Key_PageDown);
        viewport->grab();   // paints the rows now on screen
    }
    state.counters["last_row"] = double(journal.table.recNo());
}
BENCHMARK_ON_BOTH_ENGINES(ScrollPage, ->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true));

// Opening once a row has been deleted (the server then reads every row's key
// instead of only their count and ends). Runs last: the row stays deleted.
void OpenJournalWithADeletedRow(benchmark::State& state, Engine engine)
{
    if (!bench::prepared(state, [&] { dataDirectory(engine); }))
        return;
    static bool deleted[2] = {false, false};   // once per engine, not per repetition
    if (!deleted[static_cast<int>(engine)]) {
        store::Table table("Result.db");
        table.setDirectoryPath(dataDirectory(engine));
        table.open();
        table.moveTo(kRows / 2);
        table.deleteCurrent();
        deleted[static_cast<int>(engine)] = true;
    }
    OpenJournal(state, engine);
}
BENCHMARK_ON_BOTH_ENGINES(OpenJournalWithADeletedRow, ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true));

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
