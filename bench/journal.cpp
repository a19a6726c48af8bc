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

#include <chrono>
#include <cstdio>
#include <filesystem>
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

// The ten surnames in turn, made by the server.
std::string tenSurnamesSql()
{
    std::string surnames;
    for (const char* surname : kSurnames)
        surnames += std::string(surnames.empty() ? "" : ",") + "'" + surname + "'";
    return "(ARRAY[" + surnames + "])[row % 10 + 1]";
}

// The same rows on the server, made there in one statement, with the surnames `surname` makes.
std::string serverRowsSql(const std::string& surname)
{
    std::string sql = surname + ", 'Иван', 'Иванович', make_date(2010 + row % 15, 1 + row % 12, 1 + row % 28)";
    for (int scale = 1; scale <= 12; ++scale)
        sql += ", 1 + (row + " + std::to_string(scale) + ") % 9";
    return sql;
}

// A surname of its own for every row below a million: the row's number,
// scrambled, in four Cyrillic letters and "ов" ("Жклмов"), so neither the
// table order nor a letter tells where a surname lies.
constexpr char kLower[] = "абвгдежзийклмнопрстуфхцчшщъыьэюя";
constexpr char kUpper[] = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
constexpr int kScramble = 7919;   // prime, so row to number is one to one

std::string distinctSurname(int row)
{
    const int n = int(std::int64_t(row) * kScramble % kRows);
    const auto letter = [](const char* alphabet, int index) { return std::string(alphabet + 2 * index, 2); };
    return letter(kUpper, n >> 15 & 31) + letter(kLower, n >> 10 & 31) + letter(kLower, n >> 5 & 31) +
           letter(kLower, n & 31) + "ов";
}

// The same surnames made by the server.
std::string distinctSurnameSql()
{
    const std::string n = "(row::bigint * " + std::to_string(kScramble) + " % " + std::to_string(kRows) + ")";
    const auto letter = [&](const char* alphabet, int shift) {
        return std::string("substr('") + alphabet + "', (" + n + " >> " + std::to_string(shift) + " & 31)::int + 1, 1)";
    };
    return letter(kUpper, 15) + " || " + letter(kLower, 10) + " || " + letter(kLower, 5) + " || " + letter(kLower, 0) +
           " || 'ов'";
}

// The rows of the journal: ten surnames in turn, or a different one each.
enum class Surnames { Ten, Distinct };

// The results table on disk or on the server, made once for all the
// benchmarks, and opened once, as a table in use has been.
const std::string& dataDirectory(Engine engine, Surnames surnames = Surnames::Ten)
{
    const bool distinct = surnames == Surnames::Distinct;
    if (engine == Engine::Server) {
        static const bench::ServerResults ten(kRows, serverRowsSql(tenSurnamesSql()));
        if (!distinct)
            return ten.directory();
        static const bench::ServerResults different(kRows, serverRowsSql(distinctSurnameSql()));
        return different.directory();
    }
    static QTemporaryDir root;
    const auto make = [](const std::string& name, std::string (*surnameOf)(int)) {
        const std::string directory = root.path().toStdString() + "/" + name + "/";
        std::filesystem::create_directory(directory);
        bench::createResults(directory + "Result.db", kRows, surnameOf);
        store::Table table("Result.db");
        table.setDirectoryPath(directory);
        table.open();
        return directory;
    };
    static const std::string tenPath = make("ten", nullptr);
    if (!distinct)
        return tenPath;
    static const std::string differentPath = make("distinct", distinctSurname);
    return differentPath;
}

// The results table open and the journal shown over it, first screen painted.
struct Journal {
    store::Table table{"Result.db"};
    TfmResult window;

    explicit Journal(Engine engine, Surnames surnames = Surnames::Ten)
    {
        table.setDirectoryPath(dataDirectory(engine, surnames));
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

// A surname typed letter by letter in a journal of a million different
// surnames, each keystroke from the first row, until the one row that bears
// it is found; the slowest keystroke as well.
void TypingAUniqueSurname(benchmark::State& state, Engine engine)
{
    if (!bench::prepared(state, [&] { dataDirectory(engine, Surnames::Distinct); }))
        return;
    Journal journal(engine, Surnames::Distinct);
    const int wanted = 765432;
    const QString surname = QString::fromStdString(distinctSurname(wanted));
    double slowest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        journal.search()->end();
        journal.table.moveTo(0);
        state.ResumeTiming();
        for (const QChar letter : surname) {
            const auto started = std::chrono::steady_clock::now();
            journal.search()->type(0, QString(letter));
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        }
    }
    state.counters["slowest_keystroke_ms"] = slowest;
    state.counters["found_right_row"] = journal.table.recNo() == wanted ? 1 : 0;
}
BENCHMARK_ON_BOTH_ENGINES(TypingAUniqueSurname, ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true));

// The first keystroke after opening that journal.
void FirstKeystrokeAmongDistinctSurnames(benchmark::State& state, Engine engine)
{
    if (!bench::prepared(state, [&] { dataDirectory(engine, Surnames::Distinct); }))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        auto journal = std::make_unique<Journal>(engine, Surnames::Distinct);
        state.ResumeTiming();
        const bool found = journal->search()->type(0, QStringLiteral("ж"));
        benchmark::DoNotOptimize(found);
        state.PauseTiming();
        journal.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_ON_BOTH_ENGINES(FirstKeystrokeAmongDistinctSurnames, ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true));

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
