// fpi-data profile: the page read back from the PDF by its words' places, the
// group profile, the other picture formats and the failures.
#include "report/report_test_util.h"
#include "support/fpi_data_run.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace reporttest;

namespace {

// Runs the tool's profile subcommand under a Russian UTF-8 locale, so the dates, decimal commas
// and messages match the Russian text the tests expect. The returned Run carries the exit status
// and the captured standard error.
fpi_data_run::Run fpiData(const QStringList& args)
{
    fpi_data_run::Options options;
    options.environment = {"LC_ALL=ru_RU.UTF-8"};
    return fpi_data_run::runArgs(QStringList{QStringLiteral("profile")} + args, options);
}

// Runs an external program, here pdfinfo or pdftotext, and returns its standard output decoded as
// UTF-8. It waits at most 30000 ms. If the program is absent, fails or is slow, whatever it wrote
// by then comes back, possibly empty, so the later contains checks fail instead of the test
// hanging.
QString output(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The topmost word of the page with this text.
const PdfWord* topmost(const std::vector<PdfWord>& words, const QString& text)
{
    // Keeps the matching word with the smallest box top. Only a strictly smaller top replaces the
    // current choice, so on equal tops the first word found stays. Returns null when no word has
    // exactly this text; every caller checks for that with ASSERT_TRUE before using the result.
    const PdfWord* found = nullptr;
    for (const PdfWord& w : words)
        if (w.text == text && (!found || w.box.top() < found->box.top()))
            found = &w;
    return found;
}

// Each test gets a fresh results data directory built from the four rows below and an empty
// scratch directory for its outputs. data() is the first argument passed to the tool, and out()
// names a file inside scratch.
class ProfileCommand : public ::testing::Test {
protected:
    QString data() const { return QString::fromStdString(dir.path()); }
    QString out(const QString& name) const { return scratch.filePath(name); }

    // Three examinations of one subject, one of another.
    ResultsDir dir{{{"Сидорова", "Анна", "Петровна", {2020, 11, 30}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
                    {"Сидорова", "Анна", "Петровна", {2022, 5, 10}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
                    {"Сидорова", "Анна", "Петровна", {2024, 3, 5}, {5, 7, 3, 9, 1, 2, 4, 6, 8, 5, 4, 6}},
                    {"Иванов", "Иван", "Иванович", {2021, 1, 1}, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}}}};
    // The failure test relies on this directory still being empty after every refused run.
    QTemporaryDir scratch;
};

}  // namespace

TEST_F(ProfileCommand, ThePdfIsOneA4PageWithEachScoreOnItsScaleAtItsAxisNumber)
{
    const QString pdf = out(QStringLiteral("профиль.pdf"));
    // The arguments are the data directory, the result number and the output path. The tests
    // expect number 3 to pick the 05.03.2024 row, the subject's third examination.
    const fpi_data_run::Run run = fpiData({data(), QStringLiteral("3"), pdf});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const QString info = output(QStringLiteral("pdfinfo"), {pdf});
    // pdfinfo pads its field names, so the exact spacing is matched. Any page count other than 1
    // fails this check.
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           1\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();

    // -layout keeps each table row on one line, so a heading or a date is counted as one whole
    // string.
    const QString text = output(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    for (const char* name : {"1. НЕВРОТИЧНОСТЬ", "2. СПОНТАННАЯ АГРЕССИВНОСТЬ", "3. ДЕПРЕССИВНОСТЬ",
                             "4. РАЗДРАЖИТЕЛЬНОСТЬ", "5. ОБЩИТЕЛЬНОСТЬ", "6. УРАВНОВЕШЕННОСТЬ",
                             "7. РЕАКТИВНАЯ АГРЕССИВНОСТЬ", "8. ЗАСТЕНЧИВОСТЬ", "9. ОТКРЫТОСТЬ",
                             "10. ЭКСТРАВЕРСИЯ - ИНТРОВЕРСИЯ", "11. ЭМОЦИОНАЛЬНАЯ ЛАБИЛЬНОСТЬ",
                             "12. МАСКУЛИЗМ-ФЕМИНИЗМ"})
        EXPECT_EQ(text.count(QString::fromUtf8(name)), 2) << name << ": in the chart and in the table";
    // The subject's three examinations, dated in the legend and the table; the other subject's none.
    EXPECT_TRUE(text.contains(QStringLiteral("Тестируемый: Сидорова Анна Петровна")));
    // The two earlier examinations appear twice each. The chosen one is expected once more, and
    // one of its appearances carries the "(этот результат)" mark checked below.
    for (const auto& [date, times] : {std::pair{"30.11.2020", 2}, std::pair{"10.05.2022", 2},
                                      std::pair{"05.03.2024", 3}})
        EXPECT_EQ(text.count(QString::fromUtf8(date)), times) << date;
    EXPECT_TRUE(text.contains(QStringLiteral("05.03.2024 (этот результат)")));
    // The other subject's date and surname must both be absent, since the profile covers only the
    // subject of the chosen result.
    EXPECT_FALSE(text.contains(QStringLiteral("01.01.2021")));
    EXPECT_FALSE(text.contains(QStringLiteral("Иванов")));

    // Each score of this result stands over its point: at its number of the
    // axis across, in its scale's row down.
    const std::vector<PdfWord> words = pdfWords(pdf);
    // The chart's scale numbers are taken as the topmost "1." and "12.", because the same labels
    // also appear lower down in the table.
    const PdfWord* first = topmost(words, QStringLiteral("1."));
    const PdfWord* last = topmost(words, QStringLiteral("12."));
    ASSERT_TRUE(first && last);
    // Twelve rows have eleven gaps between them, so pitch is the vertical distance from one row to
    // the next. For example, centres at y 100 and y 320 give a pitch of 20.
    const double pitch = (last->box.center().y() - first->box.center().y()) / 11;
    const int scores[] = {5, 7, 3, 9, 1, 2, 4, 6, 8, 5, 4, 6};
    for (int scale = 1; scale <= 12; ++scale) {
        const QString score = QString::number(scores[scale - 1]);
        // The topmost word spelling the score is taken as that number on the axis across the
        // chart. The label at the point must line up with it horizontally.
        const PdfWord* axis = topmost(words, score);
        ASSERT_TRUE(axis);
        // The label must be within 1 unit across from the axis number and in the half-pitch band
        // just above the middle of its row. With a first centre of 100 and a pitch of 20, scale 3
        // has its middle at 140, so the label's centre must lie strictly between 130 and 140.
        const double rowMiddle = first->box.center().y() + (scale - 1) * pitch;
        const bool placed = std::any_of(words.begin(), words.end(), [&](const PdfWord& w) {
            return w.text == score && std::abs(w.box.center().x() - axis->box.center().x()) < 1 &&
                   w.box.center().y() < rowMiddle && w.box.center().y() > rowMiddle - pitch / 2;
        });
        EXPECT_TRUE(placed) << "scale " << scale << ", score " << score.toStdString();
    }
}

TEST_F(ProfileCommand, TheGroupProfileCountsThePeriodAndThePageComesAsSvgAndPng)
{
    const QString group = out(QStringLiteral("группа.pdf"));
    // The period is 01.01.2021 to 31.12.2023. It keeps the 10.05.2022 result and the other
    // subject's 01.01.2021 result, which shows the start date is inclusive. It drops the 2020 and
    // 2024 results.
    const fpi_data_run::Run run = fpiData({data(), QStringLiteral("--group"), QStringLiteral("--since"),
                                           QStringLiteral("01.01.2021"), QStringLiteral("--until"),
                                           QStringLiteral("31.12.2023"), group});
    ASSERT_EQ(run.status, 0) << run.err;
    const QString text = output(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), group, QStringLiteral("-")});
    // The columns after the name are: count 2, mean 3,50, deviation 2,12 and then the percentage
    // of results at each score from 1 to 9. The deviation is the square root of ((2-3.5)² +
    // (5-3.5)²) / (2-1) = √4.5. Score 2 and score 5 each get 50,0. The decimal comma comes from
    // the Russian locale.
    EXPECT_TRUE(text.contains(QStringLiteral("Результатов: 2 (за период с 01.01.2021 по 31.12.2023)")));
    // Scale 1 of the two: scores 2 and 5, mean 3.5, deviation √4.5; each score half the results.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(
        "1\\. НЕВРОТИЧНОСТЬ +2 +3,50 +2,12 +0,0 +50,0 +0,0 +0,0 +50,0 +0,0 +0,0 +0,0 +0,0\n"))))
        << text.toStdString();
    // Without --since and --until, all four results of both subjects are counted, and the header
    // says so.
    ASSERT_EQ(fpiData({data(), QStringLiteral("--group"), group}).status, 0);
    EXPECT_TRUE(output(QStringLiteral("pdftotext"), {group, QStringLiteral("-")})
                    .contains(QStringLiteral("Результатов: 4 (за всё время)")));

    const QString svg = out(QStringLiteral("профиль.svg"));
    ASSERT_EQ(fpiData({data(), QStringLiteral("3"), svg}).status, 0);
    QFile svgFile(svg);
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    const QString svgText = QString::fromUtf8(svgFile.readAll());
    EXPECT_TRUE(svgText.contains(QStringLiteral(">1. НЕВРОТИЧНОСТЬ</text>")));
    // Six polylines are expected: one line for each of the subject's three results plus one legend
    // sample for each.
    EXPECT_EQ(svgText.count(QStringLiteral("<polyline")), 3 + 3) << "three results and their legend samples";
    // The upper-case extension must still select PNG output.
    const QString png = out(QStringLiteral("профиль.PNG"));
    ASSERT_EQ(fpiData({data(), QStringLiteral("3"), png}).status, 0);
    QFile pngFile(png);
    ASSERT_TRUE(pngFile.open(QIODevice::ReadOnly));
    // The file must start with the PNG signature bytes.
    EXPECT_EQ(pngFile.read(4), QByteArray("\x89PNG"));
}

TEST_F(ProfileCommand, BadRequestsAreToldInRussianAndWriteNothing)
{
    const QString file = out(QStringLiteral("p.pdf"));
    // Folds the status and the message into one string, so a single comparison checks both.
    const auto failure = [](const fpi_data_run::Run& run) { return std::to_string(run.status) + " " + run.err; };
    // 31 February does not exist, so the date is rejected with status 1 and the expected-format
    // hint.
    EXPECT_EQ(failure(fpiData({data(), QStringLiteral("--group"), QStringLiteral("--since"),
                               QStringLiteral("31.02.2024"), file})),
              "1 Дата «31.02.2024» не распознана: укажите её в виде ДД.ММ.ГГГГ, например 05.03.2024.\n");
    // A start date one day after the end date is refused with status 1.
    EXPECT_EQ(failure(fpiData({data(), QStringLiteral("--group"), QStringLiteral("--since"),
                               QStringLiteral("02.01.2024"), QStringLiteral("--until"), QStringLiteral("01.01.2024"),
                               file})),
              "1 Начало периода (--since) позже его конца (--until).\n");
    // The message quotes the full output path and lists the three extensions that are accepted.
    EXPECT_EQ(failure(fpiData({data(), QStringLiteral("3"), out(QStringLiteral("p.doc"))})),
              "1 Формат ФАЙЛА «" + out(QStringLiteral("p.doc")).toStdString() +
                  "» не определён: его расширение должно быть .pdf, .svg или .png.\n");
    // The directory holds four results, so number 7 fails. A missing output path also gives status
    // 1.
    EXPECT_EQ(fpiData({data(), QStringLiteral("7"), file}).status, 1);
    EXPECT_EQ(fpiData({data(), QStringLiteral("3")}).status, 1);
    // None of the refused runs may leave any file, even a partial one, in scratch.
    EXPECT_TRUE(QDir(scratch.path()).isEmpty());

    // Result.pdf is a symlink to the directory's own Result.db. Its name alone does not reveal the
    // table, yet the tool must still refuse to write through it, exiting with status 2 and naming
    // it as the data directory's table file.
    const QString table = QString::fromStdString(dir.path() + "/Result.pdf");
    ASSERT_TRUE(QFile::link(QString::fromStdString(dir.path() + "/Result.db"), table));
    const fpi_data_run::Run ontoTable = fpiData({data(), QStringLiteral("3"), table});
    EXPECT_EQ(ontoTable.status, 2);
    EXPECT_NE(ontoTable.err.find("это файл таблицы каталога данных"), std::string::npos) << ontoTable.err;
}
