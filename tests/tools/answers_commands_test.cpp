// The answers kept with results, through fpi-data: rescore finds a score
// another program changed, the exports carry the answers (long form, and as
// columns of the results), and erase leaves no byte of a subject's answers.
#include "store/answer_store.h"
#include "store/result_table.h"
#include "store/table/table.h"
#include "store/table_schema.h"
#include "support/fpi_data_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// A fixed date that appears in the command output checked below.
const store::Date kDate{2026, 12, 13};
// Items 1 to 114 all answered "Да", all "Нет": their scale scores by the key
// and the conversion tables, counted by hand from the published key.
const std::array<std::int32_t, 12> kAllYesScores = {9, 9, 9, 9, 3, 9, 9, 9, 9, 8, 9, 8};
const std::array<std::int32_t, 12> kAllNoScores = {1, 1, 1, 1, 4, 1, 1, 3, 1, 1, 2, 2};

// Substring test, used to check output without fixing the rest of it.
bool holds(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Cuts each line at '\r', so output with CRLF line ends compares as plain lines.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.find('\r')));
    return lines;
}

class AnswersCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // All three table files must exist before Result.db is opened from the directory.
        store::createTableFile(dir.file("TestFam.DB"), store::fileColumnsSql(store::subjectsTable()));
        store::createTableFile(dir.file("FpiBd.db"), store::fileColumnsSql(store::questionnaireTable()));
        store::createTableFile(dir.file("Result.db"), store::resultColumnsSql());
        results.setDirectoryPath(dir.path());
        results.declareFields(store::resultFields());
        results.open();
        // A result stored before answers were kept, then two with their answers.
        store::appendResultRow(results, "Старый", "Иван", "Ильич", kAllNoScores, kDate);
        storeExamined("exam-yes", "Иванов", true, kAllYesScores);
        storeExamined("exam-no", "Петров", false, kAllNoScores);
        results.close();
    }

    // A completed examination with every item answered `yes`, 1.5 s each, and its result.
    void storeExamined(const std::string& token, const std::string& surname, bool yes,
                       const std::array<std::int32_t, 12>& scores)
    {
        // The order matters: begin opens the examination, keep adds each answer, and complete
        // links it to the result.
        store::AnswerStore answers(dir.path());
        store::ExamRecord exam;
        exam.token = token;
        exam.surname = surname;
        exam.firstName = "Иван";
        exam.patronymic = "Иванович";
        exam.date = kDate;
        exam.version = "v1";
        exam.items = 114;
        answers.begin(exam);
        for (int item = 1; item <= 114; ++item)
            answers.keep(token, {item, item, yes, 1500});
        store::appendResultRow(results, surname, "Иван", "Иванович", scores, kDate);
        // fieldInt("NN") reads the row just appended, so the append must come before complete.
        answers.complete(token, results.fieldInt("NN"));
    }

    TempDir dir;
    store::Table results{"Result.db"};
};

}  // namespace

TEST_F(AnswersCommands, RescoreFindsAScoreChangedByAnotherProgram)
{
    // Only 2 of the 3 results have answers: the old row is not counted.
    const auto untouched = fpi_data_run::runLong({"rescore", dir.path()});
    EXPECT_EQ(untouched.status, 0) << untouched.err;
    EXPECT_EQ(untouched.out, "Пересчитано результатов с ответами: 2 из 3; оценки расходятся: 0.\n");

    store::Table other("Result.db");
    other.setDirectoryPath(dir.path());
    other.open();
    // Changes Петров's fifth score from 4, as kAllNoScores gives it, to 5.
    ASSERT_TRUE(other.locate("NN", std::int64_t{3}));
    other.edit();
    other.setField("Tip5", std::int64_t{5});
    other.post();
    other.close();

    const auto changed = fpi_data_run::runLong({"rescore", dir.path()});
    // Any score that differs makes the exit status 1.
    EXPECT_EQ(changed.status, 1) << changed.err;
    EXPECT_EQ(changed.out,
              "NN 3 (Петров Иван Иванович, 2026-12-13): в таблице 1,1,1,1,5,1,1,3,1,1,2,2, по ответам "
              "1,1,1,1,4,1,1,3,1,1,2,2\n"
              "Пересчитано результатов с ответами: 2 из 3; оценки расходятся: 1.\n");

    // A directory holding only an empty results table: rescore must not create Answers.db there.
    TempDir none;
    store::createTableFile(none.file("Result.db"), store::resultColumnsSql());
    const auto withoutAnswers = fpi_data_run::runLong({"rescore", none.path()});
    EXPECT_EQ(withoutAnswers.status, 0) << withoutAnswers.err;
    EXPECT_FALSE(fs::exists(none.file("Answers.db")));
}

// A backup carries the answers, and its copy answers as the original does.
TEST_F(AnswersCommands, ABackupCarriesTheAnswers)
{
    TempDir target;
    const std::string copy = target.file("копия");
    const auto backup = fpi_data_run::runLong({"backup", dir.path(), copy});
    ASSERT_EQ(backup.status, 0) << backup.err;
    // 228 = 2 examinations × 114 answers.
    EXPECT_TRUE(holds(backup.out, "Answers.db: 228 зап.\n")) << backup.out;
    const auto original = fpi_data_run::runLong({"export", dir.path(), "--answers"});
    const auto copied = fpi_data_run::runLong({"export", copy, "--answers"});
    ASSERT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(copied.out, original.out);
    EXPECT_EQ(fpi_data_run::runLong({"rescore", copy}).out,
              "Пересчитано результатов с ответами: 2 из 3; оценки расходятся: 0.\n");
}

TEST_F(AnswersCommands, ExportsCarryTheAnswers)
{
    const auto longForm = fpi_data_run::runLong({"export", dir.path(), "--answers"});
    ASSERT_EQ(longForm.status, 0) << longForm.err;
    const std::vector<std::string> lines = linesOf(longForm.out);
    // One header line plus 228 answer lines; the first answer comes from exam-yes and the last
    // from exam-no.
    ASSERT_EQ(lines.size(), 1u + 2 * 114);
    EXPECT_EQ(lines[0], "\xEF\xBB\xBF" "Exam;NN;State;F;I;O;Dat;Pos;NumVopros;Otvet;Ms");
    EXPECT_EQ(lines[1], "exam-yes;2;done;Иванов;Иван;Иванович;2026-12-13;1;1;1;1500");
    EXPECT_EQ(lines[228], "exam-no;3;done;Петров;Иван;Иванович;2026-12-13;114;114;0;1500");

    const auto csv = fpi_data_run::runLong({"export", dir.path()});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> rows = linesOf(csv.out);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(holds(rows[0], ";Tip12;i1;i2;")) << rows[0];
    EXPECT_TRUE(holds(rows[0], ";i114;Flags")) << rows[0];
    // The old result ends with its Tip12 of 2, then 114 empty answer columns and an empty Flags
    // column: 115 separators.
    EXPECT_TRUE(holds(rows[1], ";2" + std::string(115, ';'))) << "no answers kept: blank columns " << rows[1];
    // All "Да" in a row: the long-string flag, and nothing else.
    EXPECT_TRUE(holds(rows[2], ";1;1;1;Один и тот же ответ 114 раз подряд")) << rows[2];
    EXPECT_TRUE(holds(rows[3], ";0;0;0;Один и тот же ответ 114 раз подряд")) << rows[3];

    TempDir work;
    ASSERT_EQ(fpi_data_run::runLong({"export", dir.path(), work.file("r.xlsx")}).status, 0);
    ASSERT_EQ(fpi_data_run::runLong({"export", dir.path(), work.file("r.sav")}).status, 0);
    // The long answer form cannot be written as xlsx, so the command exits with 1.
    EXPECT_EQ(fpi_data_run::runLong({"export", dir.path(), "--answers", "--format", "xlsx"}).status, 1);
}

TEST_F(AnswersCommands, EraseLeavesNoByteOfTheAnswers)
{
    TempDir work;
    const auto erased =
        fpi_data_run::runLong({"erase", dir.path(), "--subject", "Петров Иван Иванович", "--act", work.file("act.pdf")});
    ASSERT_EQ(erased.status, 0) << erased.err;
    EXPECT_TRUE(holds(erased.out, "обследований с их ответами 1")) << erased.out;
    // Reads every file in the directory as raw bytes and looks for the surname's UTF-8 text.
    for (const auto& file : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(holds(fpi_data_run::readWhole(file.path().string()), "Петров")) << file.path();
    EXPECT_FALSE(store::AnswerStore(dir.path()).examination("exam-no"));
    // The other subject keeps all 114 answers.
    EXPECT_EQ(store::AnswerStore(dir.path()).answers("exam-yes").size(), 114u);
}

// A result that waited on this computer and is stored by the command is
// linked to its answers as the program links it.
TEST_F(AnswersCommands, ResultSentFromTheOutboxIsLinkedToItsAnswers)
{
    store::AnswerStore answers(dir.path());
    store::ExamRecord exam;
    exam.token = "8f0c5a8e-3d2b-4c1a-9e7f-0a1b2c3d4e5f";
    exam.surname = "Сидоров";
    exam.date = kDate;
    exam.items = 114;
    answers.begin(exam);
    for (int item = 1; item <= 114; ++item)
        answers.keep(exam.token, {item, item, true, 1500});
    // No result exists yet, so the examination is completed without a result number.
    answers.complete(exam.token, std::nullopt);
    store::Outbox(dir.path()).keep({exam.token, "Сидоров", "", "", kDate, kAllYesScores});

    const auto sent = fpi_data_run::runLong({"outbox", dir.path(), "--send"});
    ASSERT_EQ(sent.status, 0) << sent.err;
    // The three results already stored make the sent one NN 4.
    const std::optional<store::ResultAnswers> linked = answers.ofResult(4);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->exam.token, exam.token);
    // Now 3 of 4 results have answers, and the linked one rescores to the same scores.
    EXPECT_EQ(fpi_data_run::runLong({"rescore", dir.path()}).out, "Пересчитано результатов с ответами: 3 из 4; оценки расходятся: 0.\n");
}
