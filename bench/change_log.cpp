// The change log: `fpi-data history --row NN` on a log of a million changes,
// in the process (store::readChanges) and as the command the operator runs.
// Storing a result with its log entry is BM_AppendAndPostResult in store.cpp.
#include "server_results.h"

#include "store/change_log.h"
#include "store/result_table.h"
#include "store/table/table.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::Engine;

constexpr std::int64_t kResults = 100000;
constexpr int kEditsPerResult = 9;   // with its insert, ten changes a result: a million in all

void run(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// A data directory of table files whose results' log holds a million changes,
// made by the log's own triggers.
class MillionChanges {
public:
    MillionChanges()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fpi-bench-log-XXXXXX").string();
        path_ = std::string(mkdtemp(pattern.data())) + "/";
        store::createTableFile(path_ + "TestFam.DB", "F TEXT, I TEXT, O TEXT");
        store::createTableFile(path_ + "FpiBd.db", "NumVopros INTEGER, Vopros TEXT");
        store::createTableFile(path_ + "Result.db", store::resultColumnsSql());
        sqlite3* db = nullptr;
        sqlite3_open((path_ + "Result.db").c_str(), &db);
        run(db, "BEGIN; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    std::to_string(kResults - 1) +
                    ") INSERT INTO Result (F, I, O, Dat, Tip1, Tip2, Tip3, Tip4, Tip5, Tip6, Tip7, Tip8, Tip9, Tip10, "
                    "Tip11, Tip12) SELECT 'Фамилия' || (i % 50000), 'Имя', 'Отчество', '2024-03-15', 1, 2, 3, 4, 5, "
                    "6, 7, 8, 9, 1, 2, 3 FROM n");
        for (int edit = 0; edit < kEditsPerResult; ++edit)
            run(db, "UPDATE Result SET Tip1 = " + std::to_string(1 + edit % 9));
        run(db, "COMMIT");
        sqlite3_close(db);
    }
    ~MillionChanges() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const std::string& directory(Engine engine)
{
    if (engine == Engine::Server) {
        // A million results stored, each an insert in the log.
        static const bench::ServerResults server(1000000, "'Фамилия' || row % 50000, 'Имя', 'Отчество', "
                                                          "date '2024-03-15', 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3");
        return server.directory();
    }
    static const MillionChanges files;
    return files.path();
}

void BM_HistoryOfOneResult(benchmark::State& state, Engine engine)
{
    if (!bench::prepared(state, [&] { directory(engine); }))
        return;
    std::int64_t nn = 1;
    for (auto _ : state) {
        nn = nn * 7919 % kResults + 1;
        benchmark::DoNotOptimize(store::readChanges(directory(engine), {nn, std::nullopt}));
    }
}
BENCHMARK_ON_BOTH_ENGINES(BM_HistoryOfOneResult, ->Unit(benchmark::kMillisecond));

// The whole command as the operator runs it: the process, the files opened, the lines printed.
void BM_HistoryCommandOfOneResult(benchmark::State& state)
{
    if (!bench::prepared(state, [&] { directory(Engine::File); }))
        return;
    std::string program = std::string(FPI_BINARY_DIR) + "/bin/fpi-data";
    for (auto _ : state) {
        std::string dir = directory(Engine::File);
        std::string command = "history", row = "--row", nn = "4242";
        char* argv[] = {program.data(), command.data(), dir.data(), row.data(), nn.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int status = -1;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0)
            waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        if (status != 0) {
            state.SkipWithError("fpi-data history failed");
            return;
        }
    }
}
BENCHMARK(BM_HistoryCommandOfOneResult)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
