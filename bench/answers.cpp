// The answers kept item by item: one answer stored durably (the 99th
// percentile, on the disk of the build tree), the resume offer's look-up at
// start-up among a million examinations with a hundred abandoned ones, and
// `fpi-data rescore` over a hundred thousand results with their answers.
//
// Last figures (2 shared cores, other builds running, two runs): one answer
// median 0.20 / 4.0 ms, p99 4.0 / 8.0 ms, against the disk's own sync of one
// page at the same moments, median 0.09 / 4.0 ms, p99 4.0 / 8.0 ms; the
// resume look-up 0.33 / 0.52 ms; rescore of 100,000 results 2.5 / 4.8 s.
// Targets: p99 < 3 ms, < 50 ms, < 5 s; an answer costs one sync of the disk.
#include "million_results.h"
#include "store/answer_store.h"
#include "store/result_table.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

const store::Date kDate{2026, 12, 13};

// A scratch directory on the build tree's disk: /tmp may be held in memory,
// where a sync costs nothing.
QTemporaryDir scratch()
{
    return QTemporaryDir(QStringLiteral(FPI_BINARY_DIR "/bench-answers-XXXXXX"));
}

store::ExamRecord examination(const std::string& token)
{
    store::ExamRecord e;
    e.token = token;
    e.surname = "Иванов";
    e.firstName = "Пётр";
    e.patronymic = "Сергеевич";
    e.date = kDate;
    e.version = "0123456789abcdef";
    e.items = 114;
    return e;
}

void exec(sqlite3* db, const std::string& sql)
{
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// The answers file of `dir` made by the store, then filled in bulk: `done`
// completed examinations linked to results 1.. with `answers` answers each,
// `abandoned` abandoned ones and one cut short at item 57.
void fillAnswers(const std::string& dir, int done, int answers, int abandoned)
{
    {
        store::AnswerStore made(dir);
        made.begin(examination("cut"));
        for (int pos = 1; pos <= 56; ++pos)
            made.keep("cut", {pos, pos, pos % 3 == 0, 1800});
    }
    sqlite3* db = nullptr;
    sqlite3_open((dir + "/Answers.db").c_str(), &db);
    exec(db, "PRAGMA synchronous=OFF; BEGIN");
    sqlite3_stmt* exam = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Exams (Exam, F, I, O, Dat, Version, Items, State, NN, Resumed) "
                       "VALUES (?1, 'Иванов', 'Иван', 'Иванович', '2026-12-13', 'v', 114, ?2, ?3, 0)",
                       -1, &exam, nullptr);
    sqlite3_stmt* answer = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Answers (Exam, Pos, NumVopros, Otvet, Ms) VALUES (?1, ?2, ?2, ?3, 2000)", -1,
                       &answer, nullptr);
    for (int k = 0; k < done + abandoned; ++k) {
        const std::string token = "t" + std::to_string(k);
        sqlite3_bind_text(exam, 1, token.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(exam, 2, k < done ? "done" : "abandoned", -1, SQLITE_STATIC);
        if (k < done)
            sqlite3_bind_int(exam, 3, k + 1);
        else
            sqlite3_bind_null(exam, 3);
        sqlite3_step(exam);
        sqlite3_reset(exam);
        for (int pos = 1; k < done && pos <= answers; ++pos) {
            sqlite3_bind_text(answer, 1, token.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(answer, 2, pos);
            sqlite3_bind_int(answer, 3, (k + pos) % 2);
            sqlite3_step(answer);
            sqlite3_reset(answer);
        }
    }
    sqlite3_finalize(exam);
    sqlite3_finalize(answer);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

double percentile(std::vector<double> values, int p)
{
    std::sort(values.begin(), values.end());
    return values[values.size() * static_cast<size_t>(p) / 100];
}

void BM_AnswerStoredDurably(benchmark::State& state)
{
    const QTemporaryDir dir = scratch();
    store::AnswerStore answers(dir.path().toStdString());
    answers.begin(examination("bench"));
    std::vector<double> seconds;
    int position = 0;
    for (auto _ : state) {
        ++position;
        const auto start = std::chrono::steady_clock::now();
        answers.keep("bench", {position, position % 114 + 1, position % 2 == 0, 1500});
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        seconds.push_back(took.count());
    }
    state.counters["median_ms"] = percentile(seconds, 50) * 1000;
    state.counters["p99_ms"] = percentile(seconds, 99) * 1000;
}
BENCHMARK(BM_AnswerStoredDurably)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The floor under any durable write on this disk: one page written and synced,
// nothing else; an answer costs about as much.
void BM_DiskSyncReference(benchmark::State& state)
{
    const QTemporaryDir dir = scratch();
    const std::string path = dir.path().toStdString() + "/probe";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string page(4096, 'x');
    std::vector<double> seconds;
    long k = 0;
    for (auto _ : state) {
        if (::pwrite(fd, page.data(), page.size(), (k++ % 100) * 4096) < 0)
            state.SkipWithError("the probe cannot be written");
        const auto start = std::chrono::steady_clock::now();
        ::fdatasync(fd);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        seconds.push_back(took.count());
    }
    ::close(fd);
    state.counters["median_ms"] = percentile(seconds, 50) * 1000;
    state.counters["p99_ms"] = percentile(seconds, 99) * 1000;
}
BENCHMARK(BM_DiskSyncReference)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// What start-up adds: the examinations cut short, looked up in a file of a
// million completed ones and a hundred abandoned.
void BM_ResumeOfferLookup(benchmark::State& state)
{
    const QTemporaryDir dir = scratch();
    fillAnswers(dir.path().toStdString(), bench::kMillion, 0, 100);
    for (auto _ : state) {
        const std::vector<store::ExamRecord> cut = store::AnswerStore(dir.path().toStdString()).interrupted();
        if (cut.size() != 1 || cut[0].answered != 56)
            state.SkipWithError("the examination cut short was not found");
    }
}
BENCHMARK(BM_ResumeOfferLookup)->Unit(benchmark::kMillisecond)->Iterations(20);

// The command itself, as a person runs it.
void BM_Rescore100000(benchmark::State& state)
{
    const QTemporaryDir dir = scratch();
    const std::string path = dir.path().toStdString();
    bench::createResults(path + "/Result.db", 100000);
    fillAnswers(path, 100000, 114, 0);
    const std::string command = std::string(FPI_BINARY_DIR "/bin/fpi-data rescore ") + path + " > /dev/null";
    for (auto _ : state) {
        // The scores made up for the table do not match the answers: exit 1 is expected.
        const int status = std::system(command.c_str());
        if (status == -1 || WEXITSTATUS(status) != 1)
            state.SkipWithError("fpi-data rescore did not run to its end");
    }
}
BENCHMARK(BM_Rescore100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
