// Runs the built fpi-data score on files and standard input.
#include "support/fpi_data_run.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace {

// Holds the tool's output and error streams as QString, so the tests compare them with Qt string
// literals.
struct CommandRun {
    int status;
    QString out;
    QString err;
};

// The input bytes are fed to the tool's standard input. The memory limit is passed through
// unchanged, and only the streaming test sets one.
CommandRun runScore(const QStringList& args, const QByteArray& input = {}, long memoryLimit = 0)
{
    fpi_data_run::Options options;
    options.input = input.toStdString();
    options.memoryLimit = memoryLimit;
    const fpi_data_run::Run run = fpi_data_run::runArgs(QStringList{"score"} + args, options);
    return {run.status, QString::fromStdString(run.out), QString::fromStdString(run.err)};
}

// Repeats one answer 114 times, one for each questionnaire item. The help test checks that the
// number 114 appears in the usage text.
QByteArray answers(const char* one)
{
    QByteArray out;
    for (int i = 0; i < 114; ++i)
        out += one;
    return out;
}

// The CSV header: the label, twelve raw scores and twelve Tip values. Every output line ends in
// CRLF, which the tests count to tell how many rows were written.
const QString kHeader = QStringLiteral(
    "label,raw1,raw2,raw3,raw4,raw5,raw6,raw7,raw8,raw9,raw10,raw11,raw12,"
    "Tip1,Tip2,Tip3,Tip4,Tip5,Tip6,Tip7,Tip8,Tip9,Tip10,Tip11,Tip12\r\n");

}  // namespace

TEST(ScoreCommand, ScoresEverySheetOfStandardInput)
{
    // The input mixes a # comment line, CRLF and LF line ends, a blank line, and a label
    // containing a comma and quotes. Only the two sheets produce rows.
    const QByteArray input = "# бланки школы №5\r\n"
                             "все да\t" + answers("Д") + "\r\n"
                             "\r\n"
                             "Сидоров, \"Коля\"\t" + answers("n") + "\n";
    const CommandRun run = runScore({}, input);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // The quoted label has its inner quotes doubled, as CSV requires. "Д" and the Latin "n" are
    // both accepted as answer letters, and the two rows show the scores for all-yes and all-no
    // answers.
    EXPECT_EQ(run.out, kHeader +
                           "все да,16,12,14,11,7,10,10,9,13,10,13,10,9,9,9,9,3,9,9,9,9,8,9,8\r\n"
                           "\"Сидоров, \"\"Коля\"\"\",1,1,0,0,8,0,0,1,0,2,1,5,1,1,1,1,4,1,1,3,1,1,2,2\r\n");
    EXPECT_TRUE(run.err.isEmpty());
}

TEST(ScoreCommand, BadLinesAreReportedAndSkipped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sheets.txt");
    std::ofstream(path.toStdString()) << "первый\t" << answers("+").constData() << "\n"
                                      << "без табуляции\n"
                                      << "короткий\tДДД\n"
                                      << "второй\t" << answers("-").constData() << "\n";
    const CommandRun run = runScore({path});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.startsWith(kHeader));
    // Three CRLFs mean the header plus the two good sheets.
    EXPECT_EQ(run.out.count(QStringLiteral("\r\n")), 3) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("первый,")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("второй,")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("Строка 2")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("Строка 3")));
}

TEST(ScoreCommand, UnreadableFileAndHelp)
{
    // A path that does not exist and a path that is a directory both fail with status 2.
    EXPECT_EQ(runScore({"/nonexistent/sheets.txt"}).status, 2);
    QTemporaryDir dir;
    EXPECT_EQ(runScore({dir.path()}).status, 2);
    const CommandRun help = runScore({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("114")));
}

TEST(ScoreCommand, CheckedInputFromFileOrStandardInput)
{
    const QByteArray yes = answers("Д");
    // A byte-order mark before the first label is not part of it; "-" is standard input.
    const CommandRun bom = runScore({"-"}, "\xEF\xBB\xBFпервый\t" + yes + "\n");
    EXPECT_EQ(bom.status, 0) << bom.err.toStdString();
    EXPECT_TRUE(bom.out.startsWith(kHeader + QStringLiteral("первый,16,"))) << bom.out.toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath("bom.txt");
    std::ofstream(path.toStdString(), std::ios::binary) << "\xEF\xBB\xBFвторой\t" << yes.constData() << "\r\n";
    const CommandRun fromFile = runScore({path});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err.toStdString();
    EXPECT_TRUE(fromFile.out.startsWith(kHeader + QStringLiteral("второй,16,"))) << fromFile.out.toStdString();

    // Labels that are not UTF-8 text are bad lines, named by number; the good ones are still scored.
    const CommandRun badLabels = runScore({}, "хороший\t" + yes + "\n\xC3\x28\t" + yes + "\n" +
                                                 QByteArray("нул\0евой\t", 16) + yes + "\n");
    EXPECT_EQ(badLabels.status, 1);
    EXPECT_TRUE(badLabels.err.contains(QStringLiteral("Строка 2: метка не в кодировке UTF-8"))) << badLabels.err.toStdString();
    EXPECT_TRUE(badLabels.err.contains(QStringLiteral("Строка 3: метка содержит нулевой байт"))) << badLabels.err.toStdString();
    // Two CRLFs mean the header plus the one good sheet.
    EXPECT_EQ(badLabels.out.count(QStringLiteral("\r\n")), 2) << badLabels.out.toStdString();

    // No sheet at all is said, not passed over.
    for (const QByteArray& nothing : {QByteArray(), QByteArray("\xEF\xBB\xBF"), QByteArray("# только комментарий\n\n")}) {
        const CommandRun empty = runScore({}, nothing);
        EXPECT_EQ(empty.status, 1) << nothing.toStdString();
        EXPECT_TRUE(empty.err.contains(QStringLiteral("нет ни одного бланка"))) << empty.err.toStdString();
    }
}

TEST(ScoreCommand, InputIsScoredAsItStreamsWhateverItsSize)
{
    // 96 MB of sheets under a 150 MB address space: held whole, they would not fit.
    const QByteArray sheet = "л\t" + answers("Н") + "\n";
    // 150L << 20 is 150 MiB. The run must succeed under that limit and write the header plus one
    // row for each of the 800000 sheets.
    const CommandRun big = runScore({"-"}, sheet.repeated(800000), 150L << 20);
    EXPECT_EQ(big.status, 0) << big.err.toStdString();
    EXPECT_EQ(big.out.count(QStringLiteral("\r\n")), 800001);
    // "Н" scores the same as "n", so the last row matches the all-no row of the first test.
    EXPECT_TRUE(big.out.endsWith(QStringLiteral("л,1,1,0,0,8,0,0,1,0,2,1,5,1,1,1,1,4,1,1,3,1,1,2,2\r\n")));

    // A line too long to hold is a bad line; the lines around it, the last without a line feed, are scored.
    const CommandRun longLine =
        runScore({}, "до\t" + answers("Н") + "\n" + QByteArray(3 << 20, 'x') + "\t" + answers("Н") + "\nпосле\t" +
                         answers("Н"));
    EXPECT_EQ(longLine.status, 1);
    EXPECT_EQ(longLine.err, QStringLiteral("Строка 2: строка длиннее 1048576 байт; бланк пропущен\n"));
    EXPECT_EQ(longLine.out.count(QStringLiteral("\r\n")), 3);
    EXPECT_TRUE(longLine.out.contains(QStringLiteral("\r\nпосле,1,1,"))) << longLine.out.left(300).toStdString();
}

TEST(ScoreCommand, LabelsThatLookLikeFormulasStayText)
{
    const QByteArray yes = answers("Д");
    // The labels start with =, @, - and +.
    const CommandRun run = runScore({}, "=1+2\t" + yes + "\n@Иванов\t" + yes + "\n-5\t" + yes + "\n+Петров\t" + yes + "\n");
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QString scores = QStringLiteral(",16,12,14,11,7,10,10,9,13,10,13,10,9,9,9,9,3,9,9,9,9,8,9,8\r\n");
    // Each such label is prefixed with an apostrophe and quoted, so a spreadsheet reads it as
    // text; the scores are unchanged.
    EXPECT_EQ(run.out, kHeader + "\"'=1+2\"" + scores + "\"'@Иванов\"" + scores + "\"'-5\"" + scores +
                           "\"'+Петров\"" + scores);
}
