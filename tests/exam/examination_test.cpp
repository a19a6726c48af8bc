// The examination run without windows: the questionnaire read whole at the
// start, answering item by item, items replaced by another program, and the
// completed result stored once: into the table, or kept on this computer
// when the table cannot take it and delivered later, in order, once.
#include "../store/store_test_util.h"

#include "engine/conversion.h"
#include "engine/scoring_key.h"
#include "engine/test_scores.h"
#include "exam/examination.h"

#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace storetest;

namespace {

const store::Date kDate{2025, 4, 30};

// Raw scores of the whole questionnaire (items 1 to 114) answered all "Да" and
// all "Нет": the number of items each scale scores on that answer.
const std::array<int, 12> kAllYes = {16, 12, 14, 11, 7, 10, 10, 9, 13, 10, 13, 10};
const std::array<int, 12> kAllNo = {1, 1, 0, 0, 8, 0, 0, 1, 0, 2, 1, 5};
// Their scale scores by the conversion tables.
const std::array<std::int64_t, 12> kAllYesScores = {9, 9, 9, 9, 3, 9, 9, 9, 9, 8, 9, 8};
const std::array<std::int64_t, 12> kAllNoScores = {1, 1, 1, 1, 4, 1, 1, 3, 1, 1, 2, 2};

std::vector<store::Value> wholeQuestionnaire()
{
    std::vector<store::Value> numbers;
    for (std::int64_t n = 1; n <= 114; ++n)
        numbers.emplace_back(n);
    return numbers;
}

// Holds the results file's write lock, as another program's long write does.
class ResultsLock {
public:
    explicit ResultsLock(const std::string& path)
    {
        sqlite3_open(path.c_str(), &db_);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~ResultsLock() { release(); }
    void release()
    {
        if (db_)
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

class ExaminationRunTest : public ::testing::Test {
protected:
    // The questionnaire holds the given item numbers; nothing is started.
    void prepare(const std::vector<store::Value>& items)
    {
        makeQuestionnaire(dir, items);
        makeResults(dir);
        questionnaire.setDirectoryPath(dir.path());
        questionnaire.open();
        openResults(results, dir);
        results.setBusyTimeout(20);
    }
    void begin(const std::vector<store::Value>& items)
    {
        prepare(items);
        run.start();
    }

    // Another program replaces the items, as the data command does.
    void replaceItems(const std::vector<std::int64_t>& numbers) const
    {
        std::vector<std::vector<store::Value>> rows;
        for (std::int64_t n : numbers)
            rows.push_back({n, std::string("Вопрос")});
        store::replaceRows(dir.file("FpiBd.db"), {"NumVopros", "Vopros"}, rows);
    }

    // Answers every item with `yes` and stores the result for `surname`.
    exam::StoreOutcome examine(const std::string& surname, bool yes)
    {
        run.start();
        while (run.answer(yes) != exam::Answered::Completed) {
        }
        return run.storeResult({surname, "Имя", "Отчество"}, kDate);
    }

    // The stored rows' surnames and first scale scores, in table order.
    std::vector<std::pair<std::string, std::int64_t>> storedRows() const
    {
        std::vector<std::pair<std::string, std::int64_t>> rows;
        results.forEachRow([&](std::vector<store::Value>&& row) {
            rows.emplace_back(std::get<std::string>(row[0]), std::get<std::int64_t>(row[4]));
        });
        return rows;
    }

    bool sheetIsClear() const
    {
        for (int scale = 1; scale <= 12; ++scale)
            if (run.scores().raw(scale) != 0 || run.scores().stanine(scale) != 0)
                return false;
        return true;
    }

    void expectRawScores(const std::array<int, 12>& raw) const
    {
        for (int scale = 1; scale <= 12; ++scale)
            EXPECT_EQ(run.scores().raw(scale), raw[static_cast<size_t>(scale - 1)]) << "scale " << scale;
    }

    TempDir dir;
    store::Table questionnaire{"FpiBd.db"};
    store::Table results{"Result.db"};
    store::Outbox outbox{dir.path()};
    exam::Examination run{questionnaire, results, outbox};
    const exam::Subject subject{"Иванов", "Иван", "Иванович"};
};

}  // namespace

TEST_F(ExaminationRunTest, WholeQuestionnaireScoresEachItemOnceAndStoresTheResult)
{
    prepare(wholeQuestionnaire());
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Да" : "Нет");
        run.start();
        for (int item = 1; item < 114; ++item) {
            ASSERT_EQ(run.answer(yes), exam::Answered::NextItem) << "item " << item;
            EXPECT_EQ(run.position(), static_cast<size_t>(item));
            EXPECT_FALSE(run.resultAwaitsStoring());
        }
        const std::int64_t stored = results.recordCount();
        ASSERT_EQ(run.answer(yes), exam::Answered::Completed);
        expectRawScores(yes ? kAllYes : kAllNo);
        EXPECT_EQ(results.recordCount(), stored) << "nothing is stored before the summary asks";

        EXPECT_EQ(run.storeResult(subject, kDate).kind, exam::StoreOutcome::Stored);
        EXPECT_EQ(run.storeResult({"Другой", "Имя", "Отчество"}, kDate).kind, exam::StoreOutcome::Nothing);
        ASSERT_EQ(results.recordCount(), stored + 1);
        EXPECT_EQ(results.fieldText("F"), "Иванов");
        EXPECT_EQ(results.fieldText("Dat"), "30.04.2025");
        for (int scale = 1; scale <= 12; ++scale)
            EXPECT_EQ(results.fieldInt("Tip" + std::to_string(scale)),
                      (yes ? kAllYesScores : kAllNoScores)[static_cast<size_t>(scale - 1)])
                << "scale " << scale;
    }
}

// The table may go at any item (a server away, a file held): the examination
// goes on from its copy and every answer counts once.
TEST_F(ExaminationRunTest, QuestionnaireLostAtAnyItemChangesNoScore)
{
    prepare(wholeQuestionnaire());
    for (size_t lostAt = 0; lostAt < 114; ++lostAt) {
        questionnaire.open();
        run.start();
        for (size_t item = 0; item < 114; ++item) {
            if (item == lostAt)
                questionnaire.close();
            const exam::Answered answered = run.answer(true);
            ASSERT_EQ(answered, item == 113 ? exam::Answered::Completed : exam::Answered::NextItem)
                << "lost at " << lostAt << ", item " << item;
        }
        ASSERT_NO_FATAL_FAILURE(expectRawScores(kAllYes)) << "lost at " << lostAt;
    }
}

TEST_F(ExaminationRunTest, OtherNumbersAreAskedAndScoreNothing)
{
    begin({std::int64_t{1}, std::int64_t{115}, std::int64_t{-7}, std::int64_t{2147483647}});
    EXPECT_EQ(run.answer(true), exam::Answered::NextItem);
    EXPECT_EQ(run.answer(false), exam::Answered::NextItem);
    EXPECT_EQ(run.answer(true), exam::Answered::NextItem);
    EXPECT_EQ(run.answer(false), exam::Answered::Completed);
    expectRawScores({});
}

TEST_F(ExaminationRunTest, QuestionnaireThatCannotBeAskedWholeIsRefusedAtTheStart)
{
    prepare({std::int64_t{5}, store::Value{}, std::int64_t{7}});
    EXPECT_STORE_ERROR(run.start(), "вопрос 2 по порядку: поле пусто");
    EXPECT_THROW(run.answer(true), store::StoreError);

    replaceItems({});
    EXPECT_STORE_ERROR(run.start(), "в опроснике нет вопросов");
    EXPECT_FALSE(run.resultAwaitsStoring());
    EXPECT_EQ(run.storeResult(subject, kDate).kind, exam::StoreOutcome::Nothing);
    EXPECT_EQ(results.recordCount(), 0);
}

TEST_F(ExaminationRunTest, EveryExaminationStartsAtTheFirstItemOnClearedScores)
{
    begin({std::int64_t{2}, std::int64_t{3}});
    run.answer(true);
    run.answer(true);
    ASSERT_TRUE(run.resultAwaitsStoring());
    run.start();
    EXPECT_TRUE(sheetIsClear());
    EXPECT_EQ(run.position(), 0u);
    EXPECT_FALSE(run.resultAwaitsStoring());
    EXPECT_EQ(run.storeResult(subject, kDate).kind, exam::StoreOutcome::Nothing);
    EXPECT_EQ(run.answer(true), exam::Answered::NextItem);
}

TEST_F(ExaminationRunTest, ItemsReplacedMidRunEndTheRunWithoutAResult)
{
    begin({std::int64_t{3}, std::int64_t{5}, std::int64_t{12}});
    run.answer(true);
    replaceItems({3, 5, 12});   // written again, the same: the run goes on
    EXPECT_EQ(run.answer(true), exam::Answered::NextItem);
    replaceItems({14, 40});

    EXPECT_EQ(run.answer(true), exam::Answered::ItemsReplaced);
    EXPECT_TRUE(sheetIsClear());
    EXPECT_EQ(run.storeResult(subject, kDate).kind, exam::StoreOutcome::Nothing);
    EXPECT_EQ(results.recordCount(), 0);

    // The next examination asks the new items, and only their answers count.
    run.start();
    EXPECT_EQ(run.itemCount(), 2u);
    EXPECT_EQ(run.answer(true), exam::Answered::NextItem);
    EXPECT_EQ(run.answer(false), exam::Answered::Completed);
    for (int scale = 1; scale <= 12; ++scale)
        EXPECT_EQ(run.scores().raw(scale), engine::keyed(scale, 14, true) + engine::keyed(scale, 40, false))
            << "scale " << scale;
}

TEST_F(ExaminationRunTest, NamesAreCutToFifteenCharactersWithLeadingSpacesKept)
{
    begin({std::int64_t{3}});
    run.answer(false);
    ASSERT_EQ(run.storeResult({"  Константинопольский", "Александра", " Ё "}, kDate).kind,
              exam::StoreOutcome::Stored);
    EXPECT_EQ(results.fieldText("F"), "  Константинопо");
    EXPECT_EQ(results.fieldText("I"), "Александра");
    EXPECT_EQ(results.fieldText("O"), " Ё ");
}

// Another program holds the results table through two, then ten stores in a
// row: each result is kept, none is lost or stored twice, and all are stored
// in the order given once the lock goes.
TEST_F(ExaminationRunTest, ResultsMeetingALockAreKeptAndStoredOnceInOrder)
{
    prepare({std::int64_t{2}});
    for (const int inARow : {2, 10}) {
        SCOPED_TRACE(inARow);
        const std::int64_t before = results.recordCount();
        {
            ResultsLock lock(dir.file("Result.db"));
            for (int i = 0; i < inARow; ++i) {
                const exam::StoreOutcome outcome = examine("Занято" + std::to_string(i), i % 2 == 0);
                EXPECT_EQ(outcome.kind, exam::StoreOutcome::Kept);
                EXPECT_EQ(outcome.cause, store::StoreError::Cause::Busy);
            }
            EXPECT_EQ(run.deliverWaiting(), 0);
            EXPECT_EQ(run.waitingCount(), inARow);
            EXPECT_FALSE(results.hasPending()) << "the outbox alone keeps them";
        }
        EXPECT_EQ(run.deliverWaiting(), inARow);
        EXPECT_EQ(run.waitingCount(), 0);
        EXPECT_EQ(run.deliverWaiting(), 0);
        const auto rows = storedRows();
        ASSERT_EQ(rows.size(), static_cast<size_t>(before + inARow));
        for (int i = 0; i < inARow; ++i)
            EXPECT_EQ(rows[static_cast<size_t>(before + i)].first, "Занято" + std::to_string(i));
    }
}

// A start-up that could not open the tables: the questionnaire read at an
// earlier start is asked, the results wait, and the next store after the
// tables are back stores the waiting ones first.
TEST_F(ExaminationRunTest, WithTheTablesClosedTheKeptQuestionnaireIsAskedAndResultsWait)
{
    begin(wholeQuestionnaire());
    questionnaire.close();
    results.close();

    EXPECT_EQ(examine("Первый", true).kind, exam::StoreOutcome::Kept);
    EXPECT_EQ(run.itemCount(), 114u);
    expectRawScores(kAllYes);
    EXPECT_EQ(examine("Второй", false).kind, exam::StoreOutcome::Kept);

    openResults(results, dir);
    EXPECT_EQ(examine("Третий", true).kind, exam::StoreOutcome::Stored);
    const auto rows = storedRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], std::make_pair(std::string("Первый"), std::int64_t{9}));
    EXPECT_EQ(rows[1], std::make_pair(std::string("Второй"), std::int64_t{1}));
    EXPECT_EQ(rows[2].first, "Третий");
    EXPECT_EQ(run.waitingCount(), 0);
}

// A program killed outright with results waiting: the next one stores each once.
TEST_F(ExaminationRunTest, ResultsWaitingWhenTheProgramIsKilledAreStoredOnceByTheNext)
{
    prepare({std::int64_t{2}});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        results.close();
        run.start();
        run.answer(true);
        const bool kept = run.storeResult(subject, kDate).kind == exam::StoreOutcome::Kept;
        run.start();
        run.answer(false);
        if (kept && run.storeResult({"Второй", "", ""}, kDate).kind == exam::StoreOutcome::Kept)
            ::raise(SIGKILL);
        std::_Exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "both results were kept before the kill";

    store::Outbox next(dir.path());
    exam::Examination nextRun(questionnaire, results, next);
    EXPECT_EQ(nextRun.waitingCount(), 2);
    EXPECT_EQ(nextRun.deliverWaiting(), 2);
    EXPECT_EQ(nextRun.deliverWaiting(), 0);
    const auto rows = storedRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, "Иванов");
    EXPECT_EQ(rows[1].first, "Второй");
}

TEST_F(ExaminationRunTest, WithoutAnyQuestionnaireNothingStarts)
{
    prepare({std::int64_t{3}});
    questionnaire.close();
    EXPECT_STORE_ERROR(run.start(), "таблица не открыта");
}

// Neither the table nor this computer can take the result: the operator is
// told to write it down, and nothing is half-stored.
TEST_F(ExaminationRunTest, ResultThatCannotBeKeptAnywhereIsReportedLost)
{
    prepare({std::int64_t{3}});
    store::Outbox nowhere(dir.file("нет такого каталога/"));
    exam::Examination lost(questionnaire, results, nowhere);
    lost.start();
    lost.answer(true);
    results.close();
    EXPECT_EQ(lost.storeResult(subject, kDate).kind, exam::StoreOutcome::Lost);
    EXPECT_EQ(lost.waitingCount(), 0);
}
