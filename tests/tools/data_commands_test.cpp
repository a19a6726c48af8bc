// fpi-data create, import-items and export, run as the operator runs them.
#include "store/result_table.h"
#include "store/table/table.h"
#include "support/fpi_data_run.h"
#include "support/raw_sql.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

using CommandRun = fpi_data_run::Run;

// Runs fpi-data's create, import-items and export commands as separate processes on a scratch
// directory, then checks their exit status, messages and the tables they leave, read back through
// store::Table. The fixture only names the Data directory, so each test begins by running create,
// and input files are written beside Data in the scratch root. The import test relies on
// all-or-nothing replacement: after any refused file, the item table still holds what the last
// accepted import wrote. The last test runs the general help and every command's help, and checks
// that each text spells the word for report one way.
CommandRun fpiData(const QStringList& args)
{
    return fpi_data_run::runArgs(args);
}

class DataCommands : public ::testing::Test {
protected:
    DataCommands()
    {
        root_ = scratch_.path();
        dir_ = root_ + "/Data";
    }

    QString dir() const { return QString::fromStdString(dir_); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Writes the bytes to a file in the scratch root, not in Data, and returns its path ready for
    // an argument list.
    QString write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(root_ + "/" + name, std::ios::binary) << bytes;
        return QString::fromStdString(root_ + "/" + name);
    }
    // Every row of a table in Data, in index order 0 to recordCount()-1, opened without declaring
    // fields.
    std::vector<std::vector<store::Value>> rows(const char* table) const
    {
        store::Table t(table);
        t.setDirectoryPath(dir_);
        t.open();
        std::vector<std::vector<store::Value>> all;
        for (std::int64_t k = 0; k < t.recordCount(); ++k)
            all.push_back(t.rowAt(k));
        return all;
    }

    testsupport::TempDir scratch_;
    std::string root_;
    std::string dir_;
};

TEST_F(DataCommands, CreateMakesTheSampleTablesAndNeverOverwrites)
{
    ASSERT_EQ(fpiData({"create", dir()}).status, 0);
    const auto items = rows("FpiBd.db");
    ASSERT_EQ(items.size(), 114u);
    // Items come numbered 1 to 114 in order, and each text begins with the demonstration phrase
    // and its own number; rfind at position 0 tests only the start.
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(std::get<std::int64_t>(items[i][0]), static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(std::get<std::string>(items[i][1]).rfind("Демонстрационный вопрос № " + std::to_string(i + 1) + ".", 0), 0u);
    }
    const auto subjects = rows("TestFam.DB");
    EXPECT_GE(subjects.size(), 5u);
    // Column 2 of a subject row is the patronymic, and at least one sample subject has it null.
    EXPECT_TRUE(std::any_of(subjects.begin(), subjects.end(), [](const auto& r) { return store::isNull(r[2]); }))
        << "one subject has a blank patronymic";
    EXPECT_TRUE(rows("Result.db").empty());
    for (const char* name : {"TestFam.DB", "FpiBd.db", "Result.db"}) {
        struct stat info {};
        ASSERT_EQ(stat(path(name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }

    const auto size = fs::file_size(path("FpiBd.db"));
    // A second create over the same directory exits 2 and leaves FpiBd.db at its earlier size.
    const CommandRun again = fpiData({"create", dir()});
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("уже существует"), std::string::npos);
    EXPECT_EQ(fs::file_size(path("FpiBd.db")), size);
    EXPECT_EQ(fpiData({"create"}).status, 1);
    EXPECT_EQ(fpiData({"create", "--help"}).status, 0);
}

TEST_F(DataCommands, ImportItemsReplacesAllOrNothing)
{
    ASSERT_EQ(fpiData({"create", dir()}).status, 0);
    // Starts with a UTF-8 byte order mark, mixes CRLF and LF endings, has a blank line and keeps a
    // semicolon and guillemets inside a text; the items are out of order: 3, 1, 2.
    const QString good = write("good.txt", "\xEF\xBB\xBF" "3\tТретий\r\n1\tПервый\r\n\r\n2\tВторой; с «кавычками»\n");
    const CommandRun ok = fpiData({"import-items", dir(), good, "--any-items"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    const auto items = rows("FpiBd.db");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(std::get<std::int64_t>(items[0][0]), 3) << "items keep the file's order";
    EXPECT_EQ(std::get<std::string>(items[0][1]), "Третий");
    EXPECT_EQ(std::get<std::string>(items[2][1]), "Второй; с «кавычками»");

    const QString bad = write("bad.txt", "1\tПервый\nдва\tВторой\n3\t  \n4 Четвёртый\n5\t\xD0\n6\tШес\x01той\n");
    const CommandRun refused = fpiData({"import-items", dir(), bad});
    EXPECT_EQ(refused.status, 1);
    // All faults are reported in one run, one message per line number.
    for (const char* line : {"строка 2: номер «два»", "строка 3: пустой текст", "строка 4: нет символа табуляции",
                             "строка 5: текст не в кодировке UTF-8",
                             "строка 6: в тексте вопроса управляющие символы"})
        EXPECT_NE(refused.err.find(line), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("строка 1:"), std::string::npos);
    EXPECT_EQ(rows("FpiBd.db").size(), 3u) << "a bad file changes nothing";

    // Without --any-items only the whole questionnaire, items 1 to 114 once each, is taken.
    std::string repeated;
    // 114 copies of item 5 plus an item 115; the refusal must report the repeat count, the
    // out-of-range number and the missing ranges 1-4 and 6-114 together.
    for (int i = 0; i < 114; ++i)
        repeated += "5\tПятый\n";
    const CommandRun notTheQuestionnaire =
        fpiData({"import-items", dir(), write("repeated.txt", repeated + "115\tЛишний\n")});
    EXPECT_EQ(notTheQuestionnaire.status, 1);
    EXPECT_NE(notTheQuestionnaire.err.find("  номер 5 встречается 114 раз\n"
                                           "  номер 115 вне 1-114\n"
                                           "  нет вопросов с номерами 1-4, 6-114\n"),
              std::string::npos)
        << notTheQuestionnaire.err;
    // The three-item file, accepted with --any-items, is refused without it, and --all does not
    // make it acceptable either.
    EXPECT_EQ(fpiData({"import-items", dir(), good}).status, 1) << "three items are not the questionnaire";
    EXPECT_EQ(fpiData({"import-items", dir(), good, "--all"}).status, 1);
    EXPECT_EQ(rows("FpiBd.db").size(), 3u);

    // An empty file is bad input and gives 1; a missing file or a directory without FpiBd.db gives
    // 2.
    EXPECT_EQ(fpiData({"import-items", dir(), write("empty.txt", "")}).status, 1);
    EXPECT_EQ(fpiData({"import-items", dir(), QString::fromStdString(root_ + "/missing.txt")}).status, 2);
    EXPECT_EQ(fpiData({"import-items", QString::fromStdString(root_), good, "--any-items"}).status, 2) << "no FpiBd.db there";
}

TEST_F(DataCommands, ExportWritesSpreadsheetCsv)
{
    ASSERT_EQ(fpiData({"create", dir()}).status, 0);
    // Every result stored here gets these twelve scores, which appear after the date in each CSV
    // line.
    const std::array<std::int32_t, 12> s{1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3};
    // Opens its own store::Table on each call, so each result is appended by a separate open of
    // Result.db.
    const auto append = [&](const char* surname, const char* name, const char* patronymic, store::Date date) {
        store::Table t("Result.db");
        t.setDirectoryPath(dir_);
        t.declareFields(store::resultFields());
        t.open();
        store::appendResultRow(t, surname, name, patronymic, s, date);
    };
    append("Иванов", "Иван", "Иванович", store::Date{2024, 3, 5});
    append("О'Нил; \"Мл.\"", "Шон", "", store::Date{2023, 12, 31});
    const std::string header = "\xEF\xBB\xBFNN;F;I;O;Dat;Tip1;Tip2;Tip3;Tip4;Tip5;Tip6;Tip7;Tip8;Tip9;Tip10;Tip11;Tip12\r\n";
    // The CSV starts with a byte order mark, separates fields with semicolons, ends lines with
    // CRLF and writes dates as YYYY-MM-DD. A field holding ; or a quote is quoted with the quote
    // doubled, and an empty patronymic gives an empty field.
    const std::string expected = header + "1;Иванов;Иван;Иванович;2024-03-05;1;2;3;4;5;6;7;8;9;1;2;3\r\n"
                                          "2;\"О'Нил; \"\"Мл.\"\"\";Шон;;2023-12-31;1;2;3;4;5;6;7;8;9;1;2;3\r\n";
    // The sample's items are placeholders: the export names the results taken on them.
    const std::string demonstrationNote = "Результаты NN 1, 2 получены на демонстрационных вопросах, а не на "
                                          "вопросах FPI, и ничего не говорят об обследуемых.\n";
    // Without an output path, the CSV goes to stdout and the demonstration note to stderr.
    const CommandRun toStdout = fpiData({"export", dir()});
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, expected);
    EXPECT_EQ(toStdout.err, demonstrationNote);

    const std::string file = root_ + "/out.csv";
    // With a path, the file receives exactly the bytes stdout carried.
    EXPECT_EQ(fpiData({"export", dir(), QString::fromStdString(file)}).status, 0);
    std::ostringstream written;
    written << std::ifstream(file, std::ios::binary).rdbuf();
    EXPECT_EQ(written.str(), expected);

    // Damaged values are written as stored, each named, with a status of its own.
    runSql(dir_ + "/Result.db", "UPDATE Result SET Tip3 = 'abc', Tip4 = 99, Dat = '2024-02-30' WHERE NN = 1;"
                                    "UPDATE Result SET Tip5 = 1.5, I = 'Ш' || char(0) || 'н' WHERE NN = 2");
    const CommandRun damaged = fpiData({"export", dir()});
    // Status 3 marks an export that finished with damaged values written as stored. The warnings
    // come in NN order, and within a result in column order, before the note.
    EXPECT_EQ(damaged.status, 3);
    EXPECT_NE(damaged.out.find("1;Иванов;Иван;Иванович;2024-02-30;1;2;abc;99;"), std::string::npos) << damaged.out;
    EXPECT_EQ(damaged.err, "Результат NN 1, поле «Dat»: хранится не дата; записано как хранится.\n"
                           "Результат NN 1, поле «Tip3»: хранится не целое число; записано как хранится.\n"
                           "Результат NN 1, поле «Tip4»: хранится 99, а допустимы числа от 1 до 9; записано как "
                           "хранится.\n"
                           "Результат NN 2, поле «I»: в тексте управляющие символы; записано как хранится.\n"
                           "Результат NN 2, поле «Tip5»: хранится не целое число; записано как хранится.\n" +
                               demonstrationNote);
    std::string licensed;
    for (int n = 1; n <= 114; ++n)
        licensed += std::to_string(n) + "\tВопрос " + std::to_string(n) + "\n";
    // The two results were stored long before the licensed items came; a third comes after them.
    runSql(dir_ + "/Result.db", "UPDATE ChangeLog SET at = '2024-03-05 10:00:00'");
    ASSERT_EQ(fpiData({"import-items", dir(), write("licensed.txt", licensed)}).status, 0);
    append("Петров", "Пётр", "Петрович", store::Date{2024, 4, 1});
    const CommandRun licensedExport = fpiData({"export", dir()});
    EXPECT_NE(licensedExport.err.find(demonstrationNote), std::string::npos) << "only 1 and 2: " << licensedExport.err;

    // No directory gives 1; a directory without tables, or an output in a missing directory, gives
    // 2.
    EXPECT_EQ(fpiData({"export"}).status, 1);
    EXPECT_EQ(fpiData({"export", QString::fromStdString(root_)}).status, 2);
    EXPECT_EQ(fpiData({"export", dir(), QString::fromStdString(root_ + "/no/such/dir/out.csv")}).status, 2);
}

}  // namespace

// The general help and each listed command's help must exit 0, contain the usage heading and never
// use the spelling of the word for report with е, matched case-insensitively.
TEST(DataCommandsHelp, EveryCommandAnswersHelpInRussianAndSpellsReportOneWay)
{
    QStringList texts{QString::fromStdString(fpiData({"--help"}).out)};
    for (const char* command : {"score", "create", "import-items", "import-paradox", "export", "report", "profile",
                                "backup", "where"}) {
        const CommandRun help = fpiData({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_NE(help.out.find("Использование"), std::string::npos) << command;
        texts << QString::fromStdString(help.out);
    }
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(QStringLiteral("отчет"), Qt::CaseInsensitive)) << text.toStdString();
}
