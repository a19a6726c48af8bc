// fpi-data import-paradox and create killed while they run, at several
// moments: afterwards the target is complete or absent, and after the next run
// no temporary copy of the tables is left.
#include "support/fpi_data_run.h"
#include "support/paradox_maker.h"
#include "support/temp_dir.h"

#include "store/result_table.h"
#include "store/table/table.h"

#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

// Declared so that posix_spawn below can hand the test's own environment to the child.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using paradox_test::Cell;
using testsupport::TempDir;

// Starts fpi-data with its output thrown away, to be killed while it runs.
pid_t start(const std::vector<std::string>& args)
{
    const std::string& program = fpi_data_run::program();
    // The child's argv[0] is the program path itself, followed by the caller's arguments.
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    // posix_spawn takes a null-terminated array of non-const char pointers; these point into the
    // strings of argv, which stays alive until start returns.
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, descriptors 1 and 2 are reopened on /dev/null, so a run cut off mid-output
    // writes nothing into the test log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status of a run to its end.
int run(const std::vector<std::string>& args)
{
    // Unlike start, this waits for the run to end; only the exit status is kept.
    return fpi_data_run::run(args).status;
}

// Kills the run with SIGKILL as soon as `reached(pid)` holds; true when that
// happened before the run ended by itself.
bool killWhen(pid_t pid, const std::function<bool(pid_t)>& reached)
{
    // At most 2,000,000 polls with a 50 µs sleep each, so about 100 s of sleeping before the run
    // is given up on.
    int status = 0;
    for (long polls = 0; polls < 2000000; ++polls) {
        // With WNOHANG this returns pid only once the child has already exited by itself; the
        // moment was then never reached.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return false;
        // The exit check comes first, but a moment that holds at once, such as "at the start", is
        // killed on the first poll.
        if (reached(pid)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            // True only when the signal ended the run; a child that exited between the check and
            // the kill yields false.
            return WIFSIGNALED(status);
        }
        usleep(50);
    }
    // Even on timeout the child is killed and reaped, so none is left running into the next
    // moment.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "the run neither ended nor reached the moment";
    return false;
}

// Uses lstat, so a dangling symbolic link still counts as present.
bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Uses stat; -1 for an absent file, which never passes a positive size test.
off_t sizeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// A named point in a run; reached is polled with the temporary build directory and the final
// target.
struct Moment {
    const char* what;
    std::function<bool(const std::string& temporary, const std::string& target)> reached;
};

// The moments of a run that builds its tables in `temporary` and places them at `target`.
std::vector<Moment> moments()
{
    // In the order they come in a run. The first five look at the temporary; the last looks at the
    // target. In "half written", 2 << 20 is 2 × 1,048,576 = 2,097,152 bytes.
    return {
        {"at the start", [](const std::string&, const std::string&) { return true; }},
        {"temporary made", [](const std::string& t, const std::string&) { return exists(t); }},
        {"first table written", [](const std::string& t, const std::string&) { return exists(t + "/FpiBd.db"); }},
        {"last table begun", [](const std::string& t, const std::string&) { return exists(t + "/Result.db"); }},
        {"last table half written",
         [](const std::string& t, const std::string&) { return sizeOf(t + "/Result.db") > 2 << 20; }},
        {"first table placed",
         [](const std::string&, const std::string& target) { return exists(target + "/TestFam.DB"); }},
    };
}

// Leftovers are found by "fpi-new" anywhere in an entry's name, which covers both temporary names
// the tests build. An absent directory gives an empty list.
std::vector<std::string> temporariesIn(const std::string& dir)
{
    std::vector<std::string> found;
    if (!fs::is_directory(dir))
        return found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find("fpi-new") != std::string::npos)
            found.push_back(entry.path().string());
    return found;
}

// When results is true, the result fields are declared before open, as the Result.db table is
// opened elsewhere in these tests.
std::int64_t rowsOf(const std::string& dir, const char* table, bool results = false)
{
    store::Table t(table);
    t.setDirectoryPath(dir);
    if (results)
        t.declareFields(store::resultFields());
    t.open();
    return t.recordCount();
}

// Either no tables or all three, each opening as the program opens it.
void expectAllOrNothing(const std::string& dir, std::int64_t results)
{
    // The bools add up to the number of table files present, from 0 to 3.
    const int present = exists(dir + "/TestFam.DB") + exists(dir + "/FpiBd.db") + exists(dir + "/Result.db");
    if (present == 0)
        return;
    // ASSERT stops here on a partial set, so no rows are counted in it.
    ASSERT_EQ(present, 3) << "a part of the tables in " << dir;
    // Two TestFam rows and 114 items, as written in SetUpTestSuite; the results count comes from
    // the caller: resultRows_ after an import, 0 after create.
    EXPECT_GE(rowsOf(dir, "TestFam.DB"), 2);
    EXPECT_EQ(rowsOf(dir, "FpiBd.db"), 114);
    EXPECT_EQ(rowsOf(dir, "Result.db", true), results);
}

// A source installation with a large results table, made once.
class KillSafety : public ::testing::Test {
protected:
    // The source tables are written once for the whole suite, and every test reads them only
    // through fpi-data.
    static void SetUpTestSuite()
    {
        // Kept on the heap so that it lives across all tests; TearDownTestSuite deletes it.
        source_ = new TempDir;
        paradox_test::writeTable(source_->file("TestFam.DB"), {{"F", pxfAlpha, 20}, {"I", pxfAlpha, 20}, {"O", pxfAlpha, 20}},
                                 {{std::string("Иванов"), std::string("Пётр"), std::string("Ильич")},
                                  {std::string("Петрова"), std::string("Анна"), Cell{}}});
        std::vector<std::vector<Cell>> items;
        // Item numbers 1 to 114, each with its own text, which gives the 114 rows that
        // expectAllOrNothing requires.
        for (long k = 1; k <= 114; ++k)
            items.push_back({k, "Вопрос № " + std::to_string(k)});
        paradox_test::writeTable(source_->file("FpiBd.db"), {{"NumVopros", pxfShort, 2}, {"Vopros", pxfAlpha, 250}}, items);
        // writeLargeResults returns the number of rows it wrote, and an import must carry over
        // exactly that many.
        resultRows_ = paradox_test::writeLargeResults(source_->file("Result.db"), 6000);
    }
    static void TearDownTestSuite()
    {
        delete source_;
        source_ = nullptr;
    }
    static TempDir* source_;
    static long resultRows_;
};

TempDir* KillSafety::source_ = nullptr;
long KillSafety::resultRows_ = 0;

}  // namespace

// For each moment, an import into a target that does not exist yet is killed, the target is
// checked at once, and then a full rerun must leave a complete target and no temporary.
TEST_F(KillSafety, ImportIntoANewDirectory)
{
    int killedWhileWriting = 0;
    for (const Moment& m : moments()) {
        SCOPED_TRACE(m.what);
        TempDir root;
        const std::string dest = root.file("Data");
        const pid_t pid = start({"import-paradox", source_->path(), dest});
        // The temporary sits beside the target as ".Data.fpi-new-<pid>"; the pid is known only
        // after the spawn.
        const std::string temporary = root.file(".Data.fpi-new-" + std::to_string(pid));
        const bool killed = killWhen(pid, [&](pid_t) { return m.reached(temporary, dest); });
        // Counts kills made while the results table was in the temporary. Timing decides which
        // moments land there, so the final check only asks for at least one.
        if (killed && exists(temporary + "/Result.db"))
            ++killedWhileWriting;
        // The new directory appears whole or not at all, right away.
        if (exists(dest))
            expectAllOrNothing(dest, resultRows_);
        // Since all-or-nothing held above, a target that is present is whole.
        const bool wasComplete = exists(dest);

        const int rerun = run({"import-paradox", source_->path(), dest});
        // A rerun over a complete target must exit with 2; if it built the target, it must exit
        // with 0.
        EXPECT_EQ(rerun, wasComplete ? 2 : 0);
        expectAllOrNothing(dest, resultRows_);
        EXPECT_TRUE(exists(dest));
        // Checked in the parent as well as in the target, since a temporary may sit in either.
        EXPECT_EQ(temporariesIn(root.path()), std::vector<std::string>{}) << "no copy of personal data is left";
        EXPECT_EQ(temporariesIn(dest), std::vector<std::string>{});
    }
    EXPECT_GE(killedWhileWriting, 1) << "no run was killed while it wrote the results table";
}

// Here the target exists beforehand and is empty, so the temporary goes inside it as
// ".fpi-new-<pid>".
TEST_F(KillSafety, ImportIntoAnExistingDirectory)
{
    for (const Moment& m : moments()) {
        SCOPED_TRACE(m.what);
        TempDir root;
        const std::string dest = root.file("Data");
        fs::create_directory(dest);
        const pid_t pid = start({"import-paradox", source_->path(), dest});
        const std::string temporary = dest + "/.fpi-new-" + std::to_string(pid);
        // Whether the kill came before the run ended makes no difference here; only the state
        // after the rerun is checked.
        killWhen(pid, [&](pid_t) { return m.reached(temporary, dest); });

        // A run killed between placing its tables is set right by the next run.
        run({"import-paradox", source_->path(), dest});
        expectAllOrNothing(dest, resultRows_);
        // Required beyond all-or-nothing, which would also accept an empty directory.
        EXPECT_TRUE(exists(dest + "/Result.db"));
        EXPECT_EQ(temporariesIn(root.path()), std::vector<std::string>{});
        EXPECT_EQ(temporariesIn(dest), std::vector<std::string>{});
    }
}

// The same cuts for create, into a new and an existing target. Create fills no results, so 0 rows
// are expected.
TEST_F(KillSafety, Create)
{
    for (const Moment& m : moments()) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::string(m.what) + (existing ? ", existing directory" : ", new directory"));
            TempDir root;
            const std::string dest = root.file("Data");
            if (existing)
                fs::create_directory(dest);
            const pid_t pid = start({"create", dest});
            const std::string temporary =
                existing ? dest + "/.fpi-new-" + std::to_string(pid) : root.file(".Data.fpi-new-" + std::to_string(pid));
            killWhen(pid, [&](pid_t) { return m.reached(temporary, dest); });
            // Only a new target is checked straight after the kill; an existing one is checked
            // after the rerun.
            if (!existing && exists(dest))
                expectAllOrNothing(dest, 0);
            // The presence of Result.db is taken as the sign of a complete earlier run, which
            // decides the status expected from the rerun.
            const bool wasComplete = exists(dest + "/Result.db");

            EXPECT_EQ(run({"create", dest}), wasComplete ? 2 : 0);
            expectAllOrNothing(dest, 0);
            EXPECT_TRUE(exists(dest + "/Result.db"));
            EXPECT_EQ(temporariesIn(root.path()), std::vector<std::string>{});
            EXPECT_EQ(temporariesIn(dest), std::vector<std::string>{});
        }
    }
}
