// The outbox: keeping one result durably, and delivering 1,000 waiting
// results, into a store that does nothing (the outbox's own cost), into a
// results table file and into the results table of a durable local server
// (each result stored durably there too).
#include "store/outbox.h"
#include "store/result_table.h"
#include "store/table/table.h"
#include "server_results.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

constexpr int kQueued = 1000;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A fresh data directory holding an empty results table, removed at the end.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fpi-bench-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        store::createTableFile(path_ + "/Result.db", store::resultColumnsSql());
    }
    ~ScratchDirectory() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

store::KeptResult result(int number)
{
    return {store::newResultToken(), "Иванов", "Иван", "Иванович" + std::to_string(number), store::Date{2024, 3, 15},
            {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}};
}

void BM_KeepOneResult(benchmark::State& state)
{
    const ScratchDirectory directory;
    store::Outbox outbox(directory.path());
    std::vector<double> times;
    int number = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        outbox.keep(result(++number));
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p90_ms"] = times[times.size() * 9 / 10];
    state.counters["max_ms"] = times.back();
}
BENCHMARK(BM_KeepOneResult)->Iterations(300)->Unit(benchmark::kMillisecond);

// Delivers kQueued results from the outbox of `directory`; `intoTable`
// stores them in its results table as the program does, otherwise they go
// nowhere and the time is the outbox's own.
void deliverThousand(benchmark::State& state, const std::string& directory, bool intoTable)
{
    store::Outbox outbox(directory);
    store::Table results("Result.db");
    results.setDirectoryPath(directory);
    results.declareFields(store::resultFields());
    results.open();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kQueued; ++i)
            outbox.keep(result(i));
        state.ResumeTiming();
        int delivered = 0;
        if (intoTable)
            store::storeWaitingResults(outbox, results, delivered);
        else
            delivered = outbox.deliver([](const store::KeptResult&) {});
        if (delivered != kQueued)
            state.SkipWithError("not every result was delivered");
    }
}

void BM_DeliverThousand(benchmark::State& state, bool intoTable)
{
    const ScratchDirectory directory;
    deliverThousand(state, directory.path(), intoTable);
}
BENCHMARK_CAPTURE(BM_DeliverThousand, no_store, false)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DeliverThousand, results_file, true)->Iterations(3)->Unit(benchmark::kMillisecond);

// Into the results table, empty at first, of a durable local server.
const char* const kNoRows = "'', '', '', DATE '2024-03-15', 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5";
void BM_DeliverThousandToServer(benchmark::State& state)
{
    std::unique_ptr<bench::ServerResults> server;
    if (bench::prepared(state, [&] { server = std::make_unique<bench::ServerResults>(0, kNoRows); }))
        deliverThousand(state, server->directory(), true);
}
BENCHMARK(BM_DeliverThousandToServer)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
