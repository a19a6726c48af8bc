// fpi-data export, report and import-items against paths that are not safe to
// write or read: tables of a data directory however they are reached, things
// that are not regular files, a disk that fills up, a standard output that
// cannot take the output.
#include "support/fpi_data_run.h"
#include "support/temp_dir.h"

#include "store/result_table.h"
#include "store/table/table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using fpi_data_run::Output;
using fpi_data_run::readWhole;

// Each test gets a fresh scratch root holding a created data directory root/Data, whose tables the
// checks guard.
class OutputSafety : public ::testing::Test {
protected:
    OutputSafety()
    {
        root_ = scratch_.path();
        dir_ = root_ + "/Data";
        EXPECT_EQ(fpi_data_run::run({"create", dir_}).status, 0);
    }

    // Appends one row with scores 1 to 9, 1, 2, 3 and the date 2024-03-05; the export test expects
    // exactly these values in its output.
    void addResult(const std::string& surname, const std::string& name, const std::string& patronymic)
    {
        store::Table t("Result.db");
        t.setDirectoryPath(dir_);
        t.declareFields(store::resultFields());
        t.open();
        const std::array<std::int32_t, 12> s{1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3};
        store::appendResultRow(t, surname, name, patronymic, s, store::Date{2024, 3, 5});
    }

    // Every entry under the root with its type, and the bytes of each table file.
    std::map<std::string, std::string> snapshot() const
    {
        // Keyed by path. The value is the numeric file type, plus the full bytes for regular files
        // ending in .db or .DB, so a new entry, a type change or a changed table all show.
        std::map<std::string, std::string> all;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            // Uses symlink_status, so a link is recorded as a link and not as what it points to.
            const auto type = entry.symlink_status().type();
            const std::string name = entry.path().string();
            // Companions such as Result.db-wal do not end in .db, so only their type is recorded.
            const bool table = name.size() > 3 && (name.substr(name.size() - 3) == ".db" ||
                                                   name.substr(name.size() - 3) == ".DB");
            all[name] = std::to_string(int(type)) + (table && type == fs::file_type::regular ? readWhole(name) : "");
        }
        return all;
    }

    testsupport::TempDir scratch_;
    std::string root_;
    std::string dir_;
};

// Uses lstat, so this is the mode of the entry itself; an absent path gives 0, for which every
// S_IS test is false.
mode_t modeOf(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Every target is refused for both export and report with exit 2 and the "не будет записан"
// message, and the root's snapshot must not change.
TEST_F(OutputSafety, ExportAndReportNeverWriteOntoTablesOrNonRegularFiles)
{
    addResult("Иванов", "Иван", "Иванович");
    // A second data directory, so that the tables of another directory are among the targets.
    ASSERT_EQ(fpi_data_run::run({"create", root_ + "/Other"}).status, 0);
    // A symbolic link and a hard link reach tables under names with output extensions.
    fs::create_symlink(dir_ + "/Result.db", root_ + "/link.csv");
    fs::create_hard_link(dir_ + "/TestFam.DB", root_ + "/hard.pdf");
    fs::create_directory(root_ + "/folder");
    ASSERT_EQ(mkfifo((root_ + "/fifo").c_str(), 0600), 0);

    // An open table keeps its write-ahead journal and index beside it.
    store::Table open("Result.db");
    open.setDirectoryPath(dir_);
    open.open();
    // The table stays open to the end of the test, so these files exist during every run below.
    ASSERT_TRUE(fs::exists(dir_ + "/Result.db-wal"));
    ASSERT_TRUE(fs::exists(dir_ + "/Result.db-shm"));
    fs::create_symlink(dir_ + "/Result.db-shm", root_ + "/shm-link");

    const std::map<std::string, std::string> before = snapshot();
    // Tables reached directly, through "..", through links, their companions (even an absent one),
    // another directory's tables, a directory, a fifo and a character device.
    const std::string targets[] = {
        dir_ + "/Result.db",
        dir_ + "/../Data/TestFam.DB",
        root_ + "/link.csv",
        root_ + "/hard.pdf",
        dir_ + "/Result.db-wal",
        root_ + "/shm-link",
        dir_ + "/FpiBd.db-journal",   // absent, but a table's companion all the same
        root_ + "/Other/Result.db",   // another data directory's table
        root_ + "/Other/FpiBd.db-wal",
        root_ + "/folder",
        root_ + "/fifo",
        "/dev/full",
    };
    for (const std::string& target : targets) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"export", dir_, target}, std::vector<std::string>{"report", dir_, "1", target}}) {
            const fpi_data_run::Run run = fpi_data_run::run(args);
            // A run that opened the fifo for writing would block, since the fifo has no reader.
            EXPECT_FALSE(run.hung) << args[0] << " " << target;
            EXPECT_EQ(run.status, 2) << args[0] << " " << target;
            EXPECT_NE(run.err.find("не будет записан"), std::string::npos) << args[0] << " " << target << ": " << run.err;
            EXPECT_EQ(snapshot(), before) << args[0] << " " << target << ": tables changed or files created";
        }
    }
    // After all the runs, the fifo and /dev/full still have their types.
    EXPECT_TRUE(S_ISFIFO(modeOf(root_ + "/fifo")));
    EXPECT_TRUE(S_ISCHR(modeOf("/dev/full")));
}

TEST_F(OutputSafety, OutputsReplaceOnlyWhenFullyWrittenAndAreTheOwners)
{
    const std::string csv = root_ + "/out.csv";
    const std::string pdf = root_ + "/out.pdf";
    // The old content and the 0644 mode show later whether a failed export left the file alone and
    // a successful one replaced it.
    std::ofstream(csv) << "старая выгрузка";
    ASSERT_EQ(chmod(csv.c_str(), 0644), 0);

    // Enough rows that the export outgrows a file size limit that the table's
    // own index file still fits under: the limit stands for a full disk.
    {
        std::vector<std::vector<store::Value>> rows;
        for (int i = 0; i < 1000; ++i) {
            std::vector<store::Value> row{std::string("Петров"), std::string("Пётр"), std::string("Петрович"),
                                          store::Date{2024, 1, 2}};
            for (int s = 1; s <= 12; ++s)
                row.emplace_back(std::int64_t{s % 9 + 1});
            rows.push_back(std::move(row));
        }
        std::vector<std::string> columns{"F", "I", "O", "Dat"};
        for (int s = 1; s <= 12; ++s)
            columns.push_back("Tip" + std::to_string(s));
        store::replaceRows(dir_ + "/Result.db", columns, rows);
    }
    const std::map<std::string, std::string> before = snapshot();
    // The run is made under the size limit described above. It must fail, keep the old file and
    // leave no temporary behind.
    const fpi_data_run::Run full = fpi_data_run::run({"export", dir_, csv}, {"", Output::Captured, 40000, ""});
    EXPECT_EQ(full.status, 2);
    EXPECT_NE(full.err.find("слишком велик"), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("Прежний файл не изменён"), std::string::npos) << full.err;
    EXPECT_EQ(readWhole(csv), "старая выгрузка");
    EXPECT_EQ(snapshot(), before) << "the temporary file is removed";

    const fpi_data_run::Run exported = fpi_data_run::run({"export", dir_, csv});
    EXPECT_EQ(exported.status, 0) << exported.err;
    // The export starts with the UTF-8 byte order mark, followed by the semicolon-separated
    // header.
    EXPECT_EQ(readWhole(csv).rfind("\xEF\xBB\xBFNN;F;I;O;Dat;", 0), 0u);
    // The replaced file has mode 0600, not the 0644 it had before.
    EXPECT_EQ(modeOf(csv) & 0777, 0600u);
    const fpi_data_run::Run reported = fpi_data_run::run({"report", dir_, "1", pdf});
    EXPECT_EQ(reported.status, 0) << reported.err;
    EXPECT_EQ(readWhole(pdf).rfind("%PDF", 0), 0u);
    EXPECT_EQ(modeOf(pdf) & 0777, 0600u);

    // When the parent directory is missing, the message must be the Russian one, with none of the
    // system's English error text.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"export", dir_, root_ + "/нет/out.csv"},
                                                 std::vector<std::string>{"report", dir_, "1", root_ + "/нет/out.pdf"}}) {
        const fpi_data_run::Run missing = fpi_data_run::run(args);
        EXPECT_EQ(missing.status, 2) << args[0];
        EXPECT_NE(missing.err.find("не существует"), std::string::npos) << missing.err;
        EXPECT_EQ(missing.err.find("No such"), std::string::npos) << missing.err;
    }
}

TEST_F(OutputSafety, StandardOutputFailuresAreReported)
{
    // One result row, so that export has something to write to standard output.
    addResult("Иванов", "Иван", "Иванович");
    const struct {
        Output output;
        const char* reason;
    } cases[] = {{Output::DevFull, "нет места"}, {Output::Closed, "закрыт"}, {Output::BrokenPipe, "канал"}};
    // The standard input line for score: this text, a tab, then 114 characters, one for each of
    // the 114 items in FpiBd.db.
    std::string sheet = "бланк\t";
    for (int i = 0; i < 114; ++i)
        sheet += "Д";
    // Each broken standard output, for both export and score, must give exit 2 and a message
    // naming the standard output and the reason.
    for (const auto& c : cases) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{"export", dir_},
                                                     std::vector<std::string>{"score"}}) {
            const fpi_data_run::Run run = fpi_data_run::run(args, {sheet + "\n", c.output, 0, ""});
            EXPECT_EQ(run.status, 2) << args[0] << " " << c.reason;
            EXPECT_NE(run.err.find("стандартный вывод"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        }
    }
    // Appended to a table, a standard output has not been truncated yet: keep it so.
    const std::string table = readWhole(dir_ + "/Result.db");
    // Standard output here is opened in append mode on the table itself; export must refuse and
    // leave its bytes unchanged.
    const fpi_data_run::Run appended =
        fpi_data_run::run({"export", dir_}, {"", Output::AppendedToFile, 0, dir_ + "/Result.db"});
    EXPECT_EQ(appended.status, 2);
    EXPECT_NE(appended.err.find("таблицы"), std::string::npos) << appended.err;
    EXPECT_EQ(readWhole(dir_ + "/Result.db"), table);
}

TEST_F(OutputSafety, ExportShowsFormulaLikeTextAsText)
{
    // Cells starting with =, @, - or + or a tab are written quoted with a leading apostrophe; a
    // plain cell like Иван stays bare.
    addResult("=1+2", "@СУММ", "-");
    addResult("+7", "Иван", "\tИванович");
    const fpi_data_run::Run run = fpi_data_run::run({"export", dir_});
    EXPECT_EQ(run.status, 0) << run.err;
    // Rows are numbered 1 and 2 in the first column, and lines end with CR LF.
    EXPECT_NE(run.out.find("\r\n1;\"'=1+2\";\"'@СУММ\";\"'-\";2024-03-05;1;2;3;4;5;6;7;8;9;1;2;3\r\n"),
              std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\r\n2;\"'+7\";Иван;\"'\tИванович\";2024-03-05;"), std::string::npos) << run.out;
}

TEST_F(OutputSafety, InputsMustBeRegularFiles)
{
    fs::create_directory(root_ + "/folder");
    ASSERT_EQ(mkfifo((root_ + "/fifo").c_str(), 0600), 0);
    const std::string items = readWhole(dir_ + "/FpiBd.db");
    // A directory, a fifo, two devices and a missing file must each be refused by import-items and
    // by score.
    for (const std::string& input : {root_ + "/folder", root_ + "/fifo", std::string("/dev/zero"),
                                     std::string("/dev/null"), root_ + "/missing.txt"}) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{"import-items", dir_, input},
                                                     std::vector<std::string>{"score", input}}) {
            const fpi_data_run::Run run = fpi_data_run::run(args);
            // /dev/zero never reaches end of file, and opening a fifo with no writer blocks, so a
            // hang is checked separately from the status.
            EXPECT_FALSE(run.hung) << args[0] << " " << input;
            EXPECT_EQ(run.status, 2) << args[0] << " " << input;
            EXPECT_NE(run.err.find("не удалось прочитать"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("No such"), std::string::npos) << run.err;
        }
    }
    // The failed imports leave the items table byte for byte as it was.
    EXPECT_EQ(readWhole(dir_ + "/FpiBd.db"), items);
}

}  // namespace
