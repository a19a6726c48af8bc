// Examinations cut short by a kill: a process gives some answers and is
// killed with SIGKILL at the first, a middle and the last item, and between
// the last answer and the storing; the next start finds it, continues it with
// the remaining answers and stores one row with the scores of all the answers,
// each answer kept once. The same from a copy of the data directory taken at
// the moment of the kill (the files as the disk holds them), on table files and
// on a server; declined, and refused when the questions changed meanwhile.
#include "../store/store_test_util.h"

#include "exam/examination.h"
#include "store/answer_store.h"
#include "store/server/server.h"
#include "support/pg_server.h"

#include <csignal>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace storetest;

namespace {

namespace fs = std::filesystem;

const store::Date kDate{2026, 12, 13};
const exam::Subject kSubject{"Иванов", "Пётр", "Сергеевич"};

// Items 1 to 114 all answered "Да": raw scores, and their scale scores by the
// conversion tables.
const std::array<int, 12> kAllYesRaw = {16, 12, 14, 11, 7, 10, 10, 9, 13, 10, 13, 10};
const std::array<std::int64_t, 12> kAllYesScores = {9, 9, 9, 9, 3, 9, 9, 9, 9, 8, 9, 8};

enum class Engine { Files, Server };

// One program's tables, outbox, answers and examination over a data directory.
struct Program {
    explicit Program(const std::string& dir)
        : outbox(dir)
        , answers(dir)
    {
        questionnaire.setDirectoryPath(dir);
        questionnaire.open();
        results.setDirectoryPath(dir);
        results.declareFields(store::resultFields());
        results.open();
        run.keepAnswersIn(answers);
    }
    store::Table questionnaire{"FpiBd.db"};
    store::Table results{"Result.db"};
    store::Outbox outbox;
    store::AnswerStore answers;
    exam::Examination run{questionnaire, results, outbox};
};

class ResumeTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (GetParam() == Engine::Server) {
            if (!testsupport::PgServer::available())
                GTEST_SKIP() << "PostgreSQL 15 is not installed";
            server_ = &testsupport::PgServer::shared();
            database_ = server_->newDatabase();
        }
    }

    // A data directory with the 114 items and no results.
    void prepare(const TempDir& dir)
    {
        if (server_) {
            server_->writeServiceFile(dir.path(), database_);
            if (!tablesMade_)
                store::createServerTables(dir.path());
            tablesMade_ = true;
            server_->sql(database_, "DELETE FROM \"Result\"; DELETE FROM \"FpiBd\"");
        }
        std::vector<store::Value> items;
        for (std::int64_t n = 1; n <= 114; ++n)
            items.emplace_back(n);
        makeQuestionnaire(dir, items);
        makeResults(dir);
    }

    // A program that answers `given` items "Да" and is killed; with `copy`,
    // the directory is copied there at that moment first.
    static void answerAndKill(const TempDir& dir, int given, const TempDir* copy = nullptr)
    {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Program p(dir.path());
            p.run.start(kSubject, kDate);
            for (int i = 0; i < given; ++i)
                p.run.answer(true);
            const char byte = 1;
            if (write(ready[1], &byte, 1) != 1)
                _exit(3);
            for (;;)
                pause();
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        if (copy)
            fs::copy(dir.path(), copy->path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
    }

    // The next start: the one examination cut short after `given` answers is
    // continued, answered to its end and stored once with every answer once.
    void expectResumed(const TempDir& dir, int given) const
    {
        Program p(dir.path());
        const std::vector<store::ExamRecord> cut = p.run.interrupted();
        ASSERT_EQ(cut.size(), 1u);
        EXPECT_EQ(cut[0].surname, "Иванов");
        EXPECT_EQ(cut[0].date, kDate);
        EXPECT_EQ(cut[0].answered, given);
        EXPECT_EQ(cut[0].items, 114);
        ASSERT_EQ(p.run.resume(cut[0]), exam::Examination::Resume::Continued);
        EXPECT_EQ(p.run.position(), static_cast<size_t>(given));
        for (int i = given; i < 114; ++i)
            ASSERT_EQ(p.run.answer(true), i == 113 ? exam::Answered::Completed : exam::Answered::NextItem);
        ASSERT_TRUE(p.run.resultAwaitsStoring());
        for (int scale = 1; scale <= 12; ++scale)
            EXPECT_EQ(p.run.scores().raw(scale), kAllYesRaw[static_cast<size_t>(scale - 1)]) << "scale " << scale;
        EXPECT_EQ(p.run.storeResult(kSubject, kDate).kind, exam::StoreOutcome::Stored);

        std::vector<std::vector<store::Value>> rows;
        p.results.refresh();
        p.results.forEachRow([&](std::vector<store::Value>&& row) { rows.push_back(std::move(row)); });
        ASSERT_EQ(rows.size(), 1u);
        for (int scale = 1; scale <= 12; ++scale)
            EXPECT_EQ(std::get<std::int64_t>(rows[0][static_cast<size_t>(3 + scale)]),
                      kAllYesScores[static_cast<size_t>(scale - 1)]);
        const std::int64_t nn = std::get<std::int64_t>(rows[0][16]);

        const std::optional<store::ResultAnswers> kept = p.answers.ofResult(nn);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->exam.resumed, 1);
        ASSERT_EQ(kept->answers.size(), 114u);
        std::set<int> positions;
        for (const store::KeptAnswer& a : kept->answers) {
            positions.insert(a.position);
            EXPECT_EQ(a.number, a.position);
            EXPECT_TRUE(a.yes);
            EXPECT_GE(a.milliseconds, 0);
        }
        EXPECT_EQ(positions.size(), 114u);
        EXPECT_TRUE(p.run.interrupted().empty());
    }

    testsupport::PgServer* server_ = nullptr;
    std::string database_;
    bool tablesMade_ = false;
};

}  // namespace

TEST_P(ResumeTest, KilledAtAnyMomentResumesAndStoresOnce)
{
    // Killed at the first item, a middle one and the last, and after the last answer.
    for (const int given : {0, 56, 113, 114}) {
        SCOPED_TRACE(given);
        TempDir dir;
        prepare(dir);
        answerAndKill(dir, given);
        expectResumed(dir, given);
    }
}

TEST_P(ResumeTest, CopyTakenAtTheKillResumesToo)
{
    for (const int given : {1, 57}) {
        SCOPED_TRACE(given);
        TempDir dir;
        TempDir copy;
        prepare(dir);
        answerAndKill(dir, given, &copy);
        if (server_)
            server_->sql(database_, "DELETE FROM \"Result\"");
        expectResumed(copy, given);
    }
}

TEST_P(ResumeTest, DeclinedIsKeptAbandonedAndTheNextExaminationIsUntouched)
{
    TempDir dir;
    prepare(dir);
    answerAndKill(dir, 30);
    Program p(dir.path());
    const std::vector<store::ExamRecord> cut = p.run.interrupted();
    ASSERT_EQ(cut.size(), 1u);
    p.run.abandon(cut[0]);
    EXPECT_TRUE(p.run.interrupted().empty());
    const std::optional<store::ExamRecord> kept = p.answers.examination(cut[0].token);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->state, store::ExamState::Abandoned);
    EXPECT_EQ(kept->answered, 30);
    EXPECT_FALSE(kept->result);

    p.run.start(kSubject, kDate);
    while (p.run.answer(true) != exam::Answered::Completed) {
    }
    EXPECT_EQ(p.run.storeResult(kSubject, kDate).kind, exam::StoreOutcome::Stored);
    EXPECT_EQ(p.results.recordCount(), 1);
    const std::optional<store::ResultAnswers> stored = p.answers.ofResult(p.results.fieldInt("NN"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->answers.size(), 114u);
    EXPECT_EQ(stored->exam.resumed, 0);
    EXPECT_EQ(p.answers.answers(cut[0].token).size(), 30u) << "the abandoned answers are kept";
}

TEST_P(ResumeTest, ChangedQuestionnaireIsNotContinued)
{
    TempDir dir;
    prepare(dir);
    answerAndKill(dir, 40);
    {
        store::Table items("FpiBd.db");
        items.setDirectoryPath(dir.path());
        items.open();
        items.moveTo(10);
        items.edit();
        items.setField("Vopros", std::string("Другое утверждение"));
        items.post();
    }
    Program p(dir.path());
    const std::vector<store::ExamRecord> cut = p.run.interrupted();
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(p.run.resume(cut[0]), exam::Examination::Resume::QuestionnaireChanged);
    EXPECT_FALSE(p.run.resultAwaitsStoring());
    EXPECT_EQ(p.run.storeResult(kSubject, kDate).kind, exam::StoreOutcome::Nothing);
}

INSTANTIATE_TEST_SUITE_P(Engines, ResumeTest, ::testing::Values(Engine::Files, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             return info.param == Engine::Files ? std::string("Files") : std::string("Server");
                         });

// Cut short between storing the result and marking the examination done:
// the next start stores no second row, and links the answers to the first.
TEST_P(ResumeTest, CutJustAfterStoringLeavesOneRow)
{
    TempDir dir;
    prepare(dir);
    {
        Program p(dir.path());
        p.run.start(kSubject, kDate);
        while (p.run.answer(true) != exam::Answered::Completed) {
        }
        const std::string token = p.run.interrupted().at(0).token;
        p.answers.markStoring(token);
        store::KeptResult result{token, "Иванов", "Пётр", "Сергеевич", kDate, {}};
        for (size_t scale = 0; scale < 12; ++scale)
            result.scores[scale] = static_cast<std::int32_t>(kAllYesScores[scale]);
        store::storeKeptResult(p.results, result);
    }
    Program p(dir.path());
    const std::vector<store::ExamRecord> cut = p.run.interrupted();
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].state, store::ExamState::Storing);
    // A table file is searched for the row; a server finds it by its token when it is stored again.
    const exam::Examination::Resume resumed = p.run.resume(cut[0]);
    if (GetParam() == Engine::Files) {
        EXPECT_EQ(resumed, exam::Examination::Resume::AlreadyStored);
    } else {
        ASSERT_EQ(resumed, exam::Examination::Resume::Continued);
        EXPECT_EQ(p.run.storeResult(kSubject, kDate).kind, exam::StoreOutcome::Stored);
    }
    // Read afresh, as the next program reads it.
    store::Table stored("Result.db");
    stored.setDirectoryPath(dir.path());
    stored.open();
    ASSERT_EQ(stored.recordCount(), 1);
    const std::optional<store::ResultAnswers> kept = p.answers.ofResult(stored.fieldInt("NN"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->answers.size(), 114u);
    EXPECT_TRUE(p.run.interrupted().empty());
}
