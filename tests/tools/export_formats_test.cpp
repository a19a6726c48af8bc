// fpi-data export to an Excel workbook and an SPSS data file, each read back
// by a program of its own (openpyxl, PSPP), and how the format is chosen.
#include "report/report_test_util.h"
#include "support/fpi_data_run.h"
#include "support/raw_sql.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace reporttest;

namespace {

// Each row of the workbook's sheet, a cell as its kind and value: n:number,
// s:text, d:date, - for an empty cell; then where the panes are frozen, the
// filter's range and the date cells' format.
const char kReadWorkbook[] = R"(
import sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
def cell(c):
    if c.value is None: return '-'
    if c.is_date: return 'd:' + c.value.strftime('%Y-%m-%d') + ' ' + c.number_format
    if c.data_type == 'n': return 'n:%g' % c.value
    return c.data_type + ':' + c.value
for row in sheet.iter_rows():
    print('|'.join(cell(c) for c in row))
print(sheet.freeze_panes, sheet.auto_filter.ref)
)";

// Exports a three-row results table through fpi-data to XLSX and SPSS files, reads them back with
// python3 and openpyxl or with PSPP, and compares what those programs print as text. The fixture's
// table mixes an ordinary result, one whose surname looks like a spreadsheet formula and whose
// name is empty, and one with NULL names, an out-of-range score and a text score. Because of that
// last row, every export ends with status 3 and the two warnings for NN 3. The last test checks
// how --format and the file suffix choose the format, and that refused requests write nothing.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // Waits at most 60 seconds; a process still running yields a marker text that no expected
    // output matches.
    if (!p.waitForFinished(60000))
        return QStringLiteral("not finished: ") + program;
    // stdout and stderr are joined, so an empty result means the program printed nothing at all.
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

class ExportFormats : public ::testing::Test {
protected:
    ExportFormats()
    {
        // Runs after dir holds its one result. Its table is closed before a separate SQL
        // connection adds rows 2 and 3.
        dir.table().close();
        // Row 2 has '=1+2' as surname and an empty name; row 3 leaves the names NULL, stores 99 in
        // Tip4 and 'abc' in Tip5.
        runSql(dir.path() + "/Result.db",
               "INSERT INTO Result(F, I, O, Dat, Tip1, Tip2, Tip3, Tip4, Tip5, Tip6, Tip7, Tip8, Tip9, Tip10, Tip11, "
               "Tip12) VALUES ('=1+2', '', 'Ёлкина', '2023-12-31', 9, 8, 7, 6, 5, 4, 3, 2, 1, 9, 8, 7),"
               "(NULL, NULL, NULL, '2022-01-01', 5, 5, 5, 99, 'abc', 5, 5, 5, 5, 5, 5, 5)");
    }
    QString data() const { return QString::fromStdString(dir.path()); }
    QString out(const QString& name) const { return scratch.filePath(name); }
    fpi_data_run::Run fpiData(const QStringList& args) const
    {
        // Prepends export and the data directory, so tests pass only the output path and options.
        return fpi_data_run::runArgs(QStringList{QStringLiteral("export"), data()} + args);
    }
    QByteArray head(const QString& path, int bytes) const
    {
        QFile f(path);
        // The first bytes of a file, or an empty array when it cannot be opened.
        return f.open(QIODevice::ReadOnly) ? f.read(bytes) : QByteArray();
    }

    ResultsDir dir{{{"Иванов", "Иван", "Иванович", {2024, 3, 5}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3}}}};
    QTemporaryDir scratch;
};

// Only row 3 is damaged, so every export here warns about exactly these two fields.
const std::string kDamagedWarnings =
    "Результат NN 3, поле «Tip4»: хранится 99, а допустимы числа от 1 до 9; записано как хранится.\n"
    "Результат NN 3, поле «Tip5»: хранится не целое число; записано как хранится.\n";

}  // namespace

TEST_F(ExportFormats, TheWorkbookReadsBackAsTheTableWithTypedCells)
{
    const QString book = out(QStringLiteral("журнал.xlsx"));
    const fpi_data_run::Run run1 = fpiData({book});
    // Status 3 because of row 3; the workbook is still written.
    EXPECT_EQ(run1.status, 3) << run1.err;
    EXPECT_EQ(run1.err, kDamagedWarnings);
    QFile script(out(QStringLiteral("read.py")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(kReadWorkbook);
    script.close();
    // Numbers are stored as numbers and '=1+2' stays text. The empty name and the NULLs become
    // empty cells, 99 and 'abc' stay as stored, and dates use dd.mm.yyyy. Panes are frozen at A2,
    // and the filter covers A1:Q4, 17 columns by 4 rows.
    EXPECT_EQ(run(QStringLiteral("/usr/bin/python3"), {script.fileName(), book}),
              QStringLiteral(
                  "s:NN|s:Фамилия|s:Имя|s:Отчество|s:Дата обсл.|s:Неврот- ичность|s:Спонтанная агрессивность|"
                  "s:Депресив- ность|s:Раздражит- ельность|s:Общитель- ность|s:Уравнове- шеность|"
                  "s:Реактивная агрессивность|s:Застенчи- вость|s:Открытость|s:Экстраверсия- интроверсия|"
                  "s:Эмоцианальная лабильность|s:Маскулизм- феменизьм\n"
                  "n:1|s:Иванов|s:Иван|s:Иванович|d:2024-03-05 dd.mm.yyyy|n:1|n:2|n:3|n:4|n:5|n:6|n:7|n:8|n:9|n:1|"
                  "n:2|n:3\n"
                  "n:2|s:=1+2|-|s:Ёлкина|d:2023-12-31 dd.mm.yyyy|n:9|n:8|n:7|n:6|n:5|n:4|n:3|n:2|n:1|n:9|n:8|n:7\n"
                  "n:3|-|-|-|d:2022-01-01 dd.mm.yyyy|n:5|n:5|n:5|n:99|s:abc|n:5|n:5|n:5|n:5|n:5|n:5|n:5\n"
                  "A2 A1:Q4\n"));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(book).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ExportFormats, TheSpssFileReadsBackAsTheTableWithRussianLabelsInUtf8)
{
    const QString sav = out(QStringLiteral("журнал.sav"));
    EXPECT_EQ(fpiData({sav}).err, kDamagedWarnings);
    const QString csv = out(QStringLiteral("pspp.csv"));
    // PSPP writes a date as MM/DD/YYYY in CSV whatever its format (EDATE10, below), and
    // a missing score as a space.
    EXPECT_EQ(run(QStringLiteral("pspp-convert"), {sav, csv}), QString());
    QFile converted(csv);
    ASSERT_TRUE(converted.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(converted.readAll()),
              QStringLiteral("NN,F,I,O,Dat,Tip1,Tip2,Tip3,Tip4,Tip5,Tip6,Tip7,Tip8,Tip9,Tip10,Tip11,Tip12\n"
                             "1,Иванов,Иван,Иванович,03/05/2024,1,2,3,4,5,6,7,8,9,1,2,3\n"
                             "2,=1+2,,Ёлкина,12/31/2023,9,8,7,6,5,4,3,2,1,9,8,7\n"
                             "3,,,,01/01/2022,5,5,5,99, ,5,5,5,5,5,5,5\n"));
    QFile syntax(out(QStringLiteral("info.sps")));
    ASSERT_TRUE(syntax.open(QIODevice::WriteOnly));
    syntax.write("SYSFILE INFO FILE='" + QFile::encodeName(sav) + "'.\n");
    syntax.close();
    // SYSFILE INFO must report UTF-8 as the encoding, the Russian labels of Tip1, Dat and F, and
    // the EDATE10 format.
    const QString info = run(QStringLiteral("pspp"), {syntax.fileName()});
    for (const char* expected : {"|Encoding      |UTF-8", "|Tip1 |       6|Невротичность", "|Dat  |       5|Дата обсл.",
                                 "EDATE10", "|F    |       2|Фамилия"})
        EXPECT_TRUE(info.contains(QString::fromUtf8(expected))) << expected << "\n" << info.toStdString();
}

TEST_F(ExportFormats, TheFormatComesFromTheOptionOrTheSuffixAndBadRequestsWriteNothing)
{
    // --format sav wins over the .dat suffix, checked by the file's first four bytes.
    EXPECT_EQ(fpiData({QStringLiteral("--format"), QStringLiteral("sav"), out(QStringLiteral("a.dat"))}).status, 3);
    EXPECT_EQ(head(out(QStringLiteral("a.dat")), 4), QByteArray("$FL2"));
    // The suffix is matched regardless of case; PK opens a zip archive, which an xlsx workbook is.
    EXPECT_EQ(fpiData({out(QStringLiteral("b.XLSX"))}).status, 3);
    EXPECT_EQ(head(out(QStringLiteral("b.XLSX")), 2), QByteArray("PK"));
    // --format=csv wins over .xlsx, and an unknown suffix falls back to CSV; both are recognised
    // by the byte order mark and the header.
    EXPECT_EQ(fpiData({QStringLiteral("--format=csv"), out(QStringLiteral("c.xlsx"))}).status, 3);
    EXPECT_EQ(head(out(QStringLiteral("c.xlsx")), 5), QByteArray("\xEF\xBB\xBFNN"));
    EXPECT_EQ(fpiData({out(QStringLiteral("d.txt"))}).status, 3);
    EXPECT_EQ(head(out(QStringLiteral("d.txt")), 5), QByteArray("\xEF\xBB\xBFNN"));

    // The scratch listing, hidden files included, is taken before the refused requests and
    // compared at the end, so none of them may leave a file.
    const QStringList before = QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden);
    const fpi_data_run::Run unknown = fpiData({QStringLiteral("--format"), QStringLiteral("ods"), out(QStringLiteral("e.ods"))});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "Неизвестный формат выгрузки «ods»: допустимы csv, xlsx и sav.\n");
    // With no output path an xlsx export would go to the terminal; the command exits 1 instead and
    // prints nothing on stdout.
    const fpi_data_run::Run toTerminal = fpiData({QStringLiteral("--format"), QStringLiteral("xlsx")});
    EXPECT_EQ(toTerminal.status, 1);
    EXPECT_EQ(toTerminal.out, "");
    EXPECT_EQ(fpiData({QStringLiteral("--format")}).status, 1);

    // Up to 1 MiB of the table is kept to show that an export aimed at Result.db exits 2 and
    // leaves its bytes as they were.
    const QByteArray table = head(QString::fromStdString(dir.path() + "/Result.db"), 1 << 20);
    const fpi_data_run::Run ontoTable = fpiData({QString::fromStdString(dir.path() + "/Result.db"),
                                                 QStringLiteral("--format"), QStringLiteral("xlsx")});
    EXPECT_EQ(ontoTable.status, 2);
    EXPECT_NE(ontoTable.err.find("это файл таблицы каталога данных"), std::string::npos) << ontoTable.err;
    EXPECT_EQ(head(QString::fromStdString(dir.path() + "/Result.db"), 1 << 20), table);
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden), before) << "nothing else written";
}
