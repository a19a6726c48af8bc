// The outbox: results kept durably in order, delivered once each, and a file
// of its name that is not an outbox left alone.
#include "store/outbox.h"
#include "store_test_util.h"
#include "support/fpi_data_run.h"

#include <sqlite3.h>

#include <csignal>
#include <mutex>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace store;
using namespace storetest;

namespace {

// Builds a result that differs from others only in token and surname; the first name, empty
// patronymic, leap-day date and scores(1) stay fixed.
KeptResult result(const std::string& token, const std::string& surname)
{
    return {token, surname, "Анна", "", Date{2024, 2, 29}, scores(1)};
}

// Keeps the tokens in the order given, so a test can check the order and the absence of repeats
// with one vector comparison.
std::vector<std::string> tokens(const std::vector<KeptResult>& results)
{
    std::vector<std::string> out;
    for (const KeptResult& r : results)
        out.push_back(r.token);
    return out;
}

// Every entry of a directory: its name, kind and, for a regular file, its bytes.
std::string snapshot(const std::string& dir)
{
    std::string all;
    for (const std::string& name : testsupport::filesIn(dir)) {
        const std::string path = dir + "/" + name;
        const auto status = std::filesystem::symlink_status(path);
        // symlink_status does not follow links, so a link is recorded as a link with its target,
        // and only regular files are read, so a FIFO in the directory is never opened.
        all += name + " " + std::to_string(static_cast<int>(status.type())) + "\n";
        if (std::filesystem::is_symlink(status))
            all += std::filesystem::read_symlink(path).string() + "\n";
        else if (std::filesystem::is_regular_file(status))
            all += fpi_data_run::readWhole(path) + "\n";
    }
    return all;
}

// Opens the outbox file with SQLite directly, so a test can change rows behind the Outbox's back,
// as damage on disk would.
void runSql(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    // ASSERT_EQ in this void helper returns from runSql only, not from the calling test.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Keeps results t0, t1, ... without end, writing each number to `out` once keep returned.
[[noreturn]] void keepForever(const std::string& dir, int out)
{
    // Runs in the forked child, where _exit ends the process without running the test framework's
    // exit handlers; 2 means a keep or the constructor threw, 3 means the pipe write failed.
    try {
        Outbox outbox(dir);
        for (int i = 0;; ++i) {
            outbox.keep(result("t" + std::to_string(i), "Сидорова"));
            // The number is written only after keep has returned, so each number the parent reads
            // names a result whose keep completed.
            if (write(out, &i, sizeof i) != sizeof i)
                _exit(3);
        }
    } catch (...) {
        _exit(2);
    }
}

}  // namespace

TEST(Outbox, KeepsResultsInOrderOnceEachOwnerOnly)
{
    TempDir dir;
    Outbox outbox(dir.path());
    // Reading an outbox that has never been written reports nothing kept and no questionnaire, and
    // it creates no file.
    EXPECT_TRUE(outbox.waiting().empty());
    EXPECT_EQ(outbox.count(), 0);
    EXPECT_FALSE(outbox.questionnaire());
    EXPECT_TRUE(testsupport::filesIn(dir.path()).empty()) << "reading makes no file";

    // Clearing the umask around the first keep means the 0600 checked at the end cannot come from
    // the umask, so the outbox must set the mode on its files itself.
    const mode_t umaskBefore = umask(0);
    const KeptResult first{"a1", "Иванова-Петрова", "Мария", "Сергеевна",
                           Date{2023, 12, 31}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 1, 2, 3}};
    outbox.keep(first);
    umask(umaskBefore);
    outbox.keep(result("b2", "Петров"));
    // A repeated token is ignored, so the first "a1", with surname Иванова-Петрова, is the one
    // read back below.
    outbox.keep(result("a1", "Другая"));   // the same token: not kept again
    EXPECT_STORE_ERROR(outbox.keep(result("", "Без метки")), "(Waiting.Token) не может быть пустым");

    // A trailing slash on the directory is accepted; path() still gives the directory plus
    // "/Outbox.db".
    Outbox reopened(dir.path() + "/");
    EXPECT_EQ(reopened.path(), dir.path() + "/Outbox.db");
    const std::vector<KeptResult> waiting = reopened.waiting();
    ASSERT_EQ(tokens(waiting), (std::vector<std::string>{"a1", "b2"}));
    // Full equality covers all twelve scores, the double surname and the patronymic, so nothing is
    // lost or reordered in storage.
    EXPECT_EQ(waiting[0], first);
    EXPECT_EQ(waiting[1].patronymic, "");
    // keptAt is filled in by keep as local time text of exactly this form.
    const std::regex localTime(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    EXPECT_TRUE(std::regex_match(waiting[0].keptAt, localTime)) << waiting[0].keptAt;
    EXPECT_EQ(reopened.count(), 2);
    // Every file in the directory is checked, not only Outbox.db, so any companion file SQLite
    // leaves beside it must be 0600 as well.
    for (const std::string& name : testsupport::filesIn(dir.path())) {
        struct stat info {};
        ASSERT_EQ(stat(dir.file(name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
}

TEST(Outbox, EveryResultKeptBeforeAKillIsThere)
{
    TempDir dir;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // A separate process is needed because SIGKILL cannot be caught; it stops the keeper as a
    // crash would, with no chance to finish a write.
    const pid_t keeper = fork();
    ASSERT_GE(keeper, 0);
    if (keeper == 0) {
        close(pipeEnds[0]);
        keepForever(dir.path(), pipeEnds[1]);
    }
    close(pipeEnds[1]);
    int kept = -1;
    // Reads until the child reports 29, meaning t0 to t29 have all been kept; if the child dies
    // first, read fails, the loop ends and the assertion below reports it.
    while (kept < 29 && read(pipeEnds[0], &kept, sizeof kept) == sizeof kept) {
    }
    kill(keeper, SIGKILL);   // most likely in the middle of the next keep
    int status = 0;
    // The child is reaped before the outbox is reopened, so no process still holds the file.
    waitpid(keeper, &status, 0);
    close(pipeEnds[0]);
    ASSERT_EQ(kept, 29) << "the keeper stopped by itself, status " << status;

    const std::vector<KeptResult> waiting = Outbox(dir.path()).waiting();
    // At least 30 results, because the kill may land after one or more further keeps have
    // completed.
    ASSERT_GE(waiting.size(), 30u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(waiting[static_cast<size_t>(i)].token, "t" + std::to_string(i));
}

TEST(Outbox, DeliveryStopsAtAFailureAndGoesOnWithoutDoubling)
{
    TempDir dir;
    Outbox outbox(dir.path());
    for (const char* token : {"r1", "r2", "r3", "r4"})
        outbox.keep(result(token, "Фамилия"));
    std::vector<std::string> handed;
    // r1 is handed and stored; the handler throws on r2, so delivery stops there, the error
    // reaches the caller and r2 onwards stay waiting.
    EXPECT_STORE_ERROR(outbox.deliver([&](const KeptResult& r) {
        handed.push_back(r.token);
        if (r.token == "r2")
            throw StoreError("Таблица «Result.db»: сервер недоступен");
    }),
                       "сервер недоступен");
    EXPECT_EQ(tokens(outbox.waiting()), (std::vector<std::string>{"r2", "r3", "r4"}));

    // The third result's date is damaged: the walk stops there, the one before it stored.
    runSql(outbox.path(), "UPDATE Waiting SET Dat = 'вчера' WHERE Token = 'r3'");
    // This call hands r2 again and stores it, then stops at r3's unreadable date without handing
    // r3.
    EXPECT_STORE_ERROR(outbox.deliver([&](const KeptResult& r) { handed.push_back(r.token); }),
                       "файл повреждён (дата результата с меткой «r3»)");
    runSql(outbox.path(), "UPDATE Waiting SET Dat = '2024-02-29' WHERE Token = 'r3'");

    // One kept while delivering goes too.
    const int stored = outbox.deliver([&](const KeptResult& r) {
        handed.push_back(r.token);
        if (r.token == "r3")
            outbox.keep(result("r5", "Новая"));
    });
    // Three stored in this call: r3, r4 and r5 added during it; r2 was stored by the call before.
    EXPECT_EQ(stored, 3);
    // Trace: r1 and r2 from the failed first call, r2 again from the second, then r3, r4, r5; r2
    // is the only result handed twice, and only because its first handing failed.
    EXPECT_EQ(handed, (std::vector<std::string>{"r1", "r2", "r2", "r3", "r4", "r5"}));
    EXPECT_EQ(outbox.count(), 0);
}

// Removed several at a time (where storing again is harmless): the ones
// stored before a failure leave the outbox all the same.
TEST(Outbox, ResultsRemovedTogetherLeaveAlsoBeforeAFailure)
{
    TempDir dir;
    Outbox outbox(dir.path());
    for (const char* token : {"r1", "r2", "r3", "r4", "r5"})
        outbox.keep(result(token, "Фамилия"));
    // With a batch size of 3, r1 to r3 leave together, and r4 and r5 form a second batch; the
    // failure at r5 still lets r4 leave, since it was stored before it.
    EXPECT_STORE_ERROR(outbox.deliver(
                           [](const KeptResult& r) {
                               if (r.token == "r5")
                                   throw StoreError("Таблица «Result»: таблица занята");
                           },
                           3),
                       "таблица занята");
    EXPECT_EQ(tokens(outbox.waiting()), (std::vector<std::string>{"r5"}));
    // The retry hands and stores only r5, so it returns 1.
    EXPECT_EQ(outbox.deliver([](const KeptResult&) {}, 3), 1);
    EXPECT_EQ(outbox.count(), 0);
}

TEST(Outbox, DeliveriesTakeTurnsHandingEachResultOnce)
{
    TempDir dir;
    // Each keep uses a fresh Outbox, so what is kept must survive closing and reopening.
    for (int i = 0; i < 6; ++i)
        Outbox(dir.path()).keep(result("r" + std::to_string(i), "Фамилия"));
    std::mutex mutex;
    std::vector<std::string> handed;
    int stored[2] = {};
    auto deliver = [&](int which) {
        // Each thread opens its own Outbox on the same directory; the 20 ms sleep per result makes
        // the two deliveries overlap in time.
        stored[which] = Outbox(dir.path()).deliver([&](const KeptResult& r) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const std::lock_guard<std::mutex> lock(mutex);
            handed.push_back(r.token);
        });
    };
    std::thread one(deliver, 0), two(deliver, 1);
    one.join();
    two.join();
    // Each token once and in order shows that the deliveries took turns rather than interleaving,
    // and neither handed a result the other had stored.
    EXPECT_EQ(handed, (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4", "r5"}));
    EXPECT_EQ(stored[0] + stored[1], 6);

    // One that would wait longer than a busy file is waited for fails as busy, delivering nothing.
    Outbox(dir.path()).keep(result("r6", "Фамилия"));
    // The inner delivery starts while the outer one holds the file; it must fail as busy before
    // calling its handler, which would record a failure if called.
    Outbox(dir.path()).deliver([&](const KeptResult&) {
        EXPECT_STORE_ERROR(Outbox(dir.path()).deliver([](const KeptResult&) { ADD_FAILURE(); }), "сейчас записывает");
    });
}

TEST(Outbox, AFileThatIsNoOutboxIsRefusedAndLeftAsItWas)
{
    const std::vector<std::pair<std::string, std::function<void(const TempDir&)>>> cases = {
        {"a table file", [](const TempDir& d) { createTableFile(d.file("Outbox.db"), resultColumnsSql()); }},
        {"garbage", [](const TempDir& d) { writeBytes(d.file("Outbox.db"), std::string(3000, '\x17')); }},
        {"a directory", [](const TempDir& d) { std::filesystem::create_directory(d.file("Outbox.db")); }},
        {"a FIFO", [](const TempDir& d) { mkfifo(d.file("Outbox.db").c_str(), 0600); }},
        {"a link to a table", [](const TempDir& d) {
             makeResults(d);
             std::filesystem::create_symlink(d.file("Result.db"), d.file("Outbox.db"));
         }},
    };
    // Each case gets a new directory and a snapshot before the outbox is used, so the check at the
    // end covers any file created or changed.
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        make(dir);
        const std::string before = snapshot(dir.path());
        // Constructing the Outbox does not fail here; each use below fails with an error naming
        // the file in «» quotes.
        Outbox outbox(dir.path());
        const std::string named = "«" + dir.file("Outbox.db") + "»";
        EXPECT_STORE_ERROR(outbox.keep(result("x", "Фамилия")), named);
        EXPECT_STORE_ERROR(outbox.keepQuestionnaire("1", {}), named);
        EXPECT_STORE_ERROR(outbox.waiting(), named);
        EXPECT_STORE_ERROR(outbox.deliver([](const KeptResult&) {}), named);
        // Equal snapshots mean no use wrote, removed or added anything, not even a companion file
        // beside the foreign one.
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

TEST(Outbox, KeepsTheLastQuestionnaireRead)
{
    TempDir dir;
    Outbox outbox(dir.path());
    // The items include one without a number and one with empty text, so both blank forms must
    // survive storage.
    const std::vector<QuestionnaireItem> first = {{3, "Третий"}, {std::nullopt, "Без номера"}, {1, ""}};
    outbox.keepQuestionnaire("v1", first);
    ASSERT_TRUE(outbox.questionnaire());
    EXPECT_EQ(outbox.questionnaire()->first, "v1");
    EXPECT_EQ(outbox.questionnaire()->second, first);

    outbox.keepQuestionnaire("v2", {{7, "Седьмой"}});
    // Same version as stored: not written, so the first v2 items stay.
    outbox.keepQuestionnaire("v2", {{8, "Не записан: версия та же"}});
    EXPECT_EQ(outbox.questionnaire()->first, "v2");
    EXPECT_EQ(outbox.questionnaire()->second, (std::vector<QuestionnaireItem>{{7, "Седьмой"}}));
    // Keeping a questionnaire adds nothing to the result count.
    EXPECT_EQ(outbox.count(), 0) << "no result comes with the questionnaire";
}
