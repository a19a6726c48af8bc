// The result report's page: golden expectation, name line, score block, values.
#include "report/result_report.h"
#include "report_test_util.h"
#include "store/answer_store.h"
#include "toolkit/report_build.h"
#include "toolkit/report_render.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

#include <cstdlib>

using namespace reporttest;
using toolkit::BuiltReport;
using toolkit::TextRun;

namespace {

// FPI_SOURCE_DIR is pasted in at compile time, so the golden file is read and rewritten in the
// source tree, not the build tree.
const QString kGolden = QStringLiteral(FPI_SOURCE_DIR "/tests/report/golden/result_page.txt");

// Two fixed decimals keep tiny floating differences out of the golden comparison.
QString number(double v) { return QString::number(v, 'f', 2); }

// One line per run and rule; positions to a hundredth of a unit.
QString dump(const BuiltReport& r)
{
    QString out;
    QTextStream s(&out);
    s << "page " << number(r.pageSize.width()) << " " << number(r.pageSize.height()) << "\n";
    for (const TextRun& run : r.pages.at(0).texts) {
        s << "text " << number(run.position.x()) << " " << number(run.position.y()) << " " << run.font.family << " "
          << run.font.pointSize << (run.font.bold ? " bold" : "") << (run.font.italic ? " italic" : "")
          << (run.font.underline ? " underline" : "") << " |" << run.text << "|\n";
    }
    for (const toolkit::LineRun& line : r.pages.at(0).lines)
        s << "line " << number(line.from.x()) << " " << number(line.from.y()) << " " << number(line.to.x()) << " "
          << number(line.to.y()) << " " << number(line.thickness) << "\n";
    return out;
}

// Returns the first run on page 0 whose text matches exactly, or null when there is none, so a
// label must be looked up with its trailing " - ".
const TextRun* runAt(const BuiltReport& r, const QString& text)
{
    for (const TextRun& run : r.pages.at(0).texts)
        if (run.text == text)
            return &run;
    return nullptr;
}

}  // namespace

TEST(ResultReport, PageOfAFixedRowMatchesTheGoldenExpectation)
{
    ResultsDir dir({ivanov()});
    const QString actual = dump(report::buildResultPage(dir.table()));
    // With FPI_UPDATE_GOLDEN set, the file is rewritten from this run before being read back, so
    // the test then passes by construction.
    if (std::getenv("FPI_UPDATE_GOLDEN")) {
        QFile out(kGolden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(actual.toUtf8());
    }
    QFile in(kGolden);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "missing " << kGolden.toStdString();
    const QStringList expected = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    const QStringList got = actual.split(QLatin1Char('\n'));
    // Line counts are compared first so that a missing or extra line prints the whole dump instead
    // of a shifted mismatch on every later line.
    ASSERT_EQ(got.size(), expected.size()) << actual.toStdString();
    for (int i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].toStdString(), expected[i].toStdString()) << "line " << i + 1;
}

TEST(ResultReport, LongNamePartsStayOnOneLinePastTheStoredWidth)
{
    // The surname gets a 16th letter that storage cuts, so the expected name line repeats the
    // 15-letter part three times.
    const std::string part = "ЩЖШЩЖШЩЖШЩЖШЩЖШ";   // 15 wide letters; the 16th is cut when stored
    ResultsDir dir({{part + "Ю", part, part, {2023, 12, 31}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}});
    const BuiltReport r = report::buildResultPage(dir.table());
    const QString p = QString::fromStdString(part);
    const QString line = QStringLiteral("Тестируемый: ") + p + QLatin1Char(' ') + p + QLatin1Char(' ') + p;
    const TextRun* name = runAt(r, line);
    ASSERT_NE(name, nullptr) << pageTexts(r).join(QLatin1Char('\n')).toStdString();
    // A width beyond 512 units shows that the line is neither wrapped nor clipped to its stored
    // field width.
    EXPECT_GT(toolkit::UnitMetrics(name->font).width(name->text), 512);
    EXPECT_EQ(name->position, QPointF(30, 33));
    ASSERT_NE(runAt(r, QStringLiteral("Дата тестирования: 31.12.2023")), nullptr);
}

TEST(ResultReport, ScoreBlockPrintsSixRowsSideBySideAboveTheRule)
{
    ResultsDir dir({ivanov()});
    const BuiltReport r = report::buildResultPage(dir.table());
    const char* left[] = {"Невротичность - ",   "Спонтанная агрессия - ", "Депрсивность - ",
                          "Раздражительность - ", "Общительность - ",       "Уравновешеность - "};
    const char* right[] = {"Реактивная агрессивность - ", "Застенчивость - ",
                           "Открытость - ",              "Экстраверсия-интроверсия - ",
                           "Эмоцианальная лабильность - ", "Маскулизм-феменизьм - "};
    const Subject s = ivanov();
    double previous = 0;
    for (int row = 0; row < 6; ++row) {
        const TextRun* label1 = runAt(r, QString::fromUtf8(left[row]));
        const TextRun* label2 = runAt(r, QString::fromUtf8(right[row]));
        ASSERT_TRUE(label1 && label2) << "row " << row + 1;
        // Labels stand at x 30 and 326 and their scores at 175 and 543 on the same y, left for
        // scales 1–6 and right for scales 7–12.
        EXPECT_DOUBLE_EQ(label1->position.x(), 30);
        EXPECT_DOUBLE_EQ(label2->position.x(), 326);
        EXPECT_DOUBLE_EQ(label1->position.y(), label2->position.y());
        EXPECT_GT(label1->position.y(), previous);
        previous = label1->position.y();
        for (const TextRun& run : r.pages[0].texts) {
            if (run.position.y() != label1->position.y())
                continue;
            if (run.position.x() == 175) {
                EXPECT_EQ(run.text, QString::number(s.scores[row]));
            } else if (run.position.x() == 543) {
                EXPECT_EQ(run.text, QString::number(s.scores[row + 6]));
            }
        }
    }
    // The page holds the name and date lines plus four runs per row (two labels, two scores), so
    // any extra run fails here.
    EXPECT_EQ(r.pages[0].texts.size(), 2u + 4 * 6);
    for (const TextRun& run : r.pages[0].texts)
    {
        // A run's bottom is its top plus the font's line height; it must end above the rule's top
        // at 279, and within the score boxes by 273.
        const double bottom = run.position.y() + toolkit::UnitMetrics(run.font).lineHeight();
        EXPECT_LT(bottom, 279) << run.text.toStdString();
        // The score block's lines end inside its boxes (100 + 174, less the inset).
        if (run.position.y() >= 100) {
            EXPECT_LE(bottom, 273) << run.text.toStdString();
        }
    }
}

TEST(ResultReport, ScoreRowsEndAboveTheRuleInThePdf)
{
    ResultsDir dir({ivanov()});
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("page.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    toolkit::writePdf(report::buildResultPage(dir.table()), file);
    file.close();

    const std::vector<PdfWord> words = pdfWords(path);
    ASSERT_FALSE(words.empty()) << "pdftotext (poppler-utils) could not read " << path.toStdString();
    // Page units convert to PDF points through inches: units divided by kUnitsPerInch, times 72.
    auto points = [](double units) { return units / toolkit::kUnitsPerInch * 72; };
    const double ruleTop = points(280 - 1);     // the rule is 2 units thick
    const double boxBottom = points(100 + 174);  // the score objects' lower edge
    int scoreBlockWords = 0;
    double lowest = 0;
    for (const PdfWord& w : words) {
        EXPECT_LT(w.box.bottom(), ruleTop) << w.text.toStdString();
        if (w.box.top() > points(100)) {
            ++scoreBlockWords;
            EXPECT_LE(w.box.bottom(), boxBottom) << w.text.toStdString();
            lowest = std::max(lowest, w.box.bottom());
        }
    }
    // Six rows of two labels and two scores; the sixth row's words are among them.
    EXPECT_GE(scoreBlockWords, 6 * 4);
    const auto sixth = std::find_if(words.begin(), words.end(),
                                    [](const PdfWord& w) { return w.text == QStringLiteral("Маскулизм-феменизьм"); });
    ASSERT_NE(sixth, words.end());
    // The sixth right-hand label must be the lowest word of the score block, which shows that the
    // rows keep their order in the PDF.
    EXPECT_DOUBLE_EQ(sixth->box.bottom(), lowest);
}

TEST(ResultReport, ResolverReadsTheCurrentRow)
{
    ResultsDir dir({ivanov(), {"Петрова", "", "", {2001, 1, 9}, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1}}});
    store::Table& t = dir.table();
    // The resolver reads the table when called, not when made, so moving to the second row changes
    // what it returns.
    const toolkit::FieldResolver value = report::resultResolver(t);
    t.first();
    t.next();
    EXPECT_EQ(value(QStringLiteral("tbResult"), QStringLiteral("F")), QStringLiteral("Петрова"));
    EXPECT_EQ(value(QStringLiteral("tbResult"), QStringLiteral("I")), QString());
    EXPECT_EQ(value(QStringLiteral("tbResult"), QStringLiteral("Dat")), QStringLiteral("09.01.2001"));
    EXPECT_EQ(value(QStringLiteral("tbResult"), QStringLiteral("Tip12")), QStringLiteral("1"));
    // A scale past 12 and an unknown table name both throw instead of yielding an empty text.
    EXPECT_THROW(value(QStringLiteral("tbResult"), QStringLiteral("Tip13")), std::exception);
    EXPECT_THROW(value(QStringLiteral("tbFamil"), QStringLiteral("F")), std::exception);

    t.close();
    // After close, the resolver yields the first row's surname again.
    EXPECT_EQ(value(QStringLiteral("tbResult"), QStringLiteral("F")), QStringLiteral("Иванов"));
}

// A protocol answered all "Да", each in half a second, and broken off once:
// the operator reads its flags under the rule, one a line; the golden page
// above, stored without answers, has no note.
TEST(ResultReport, FlagsOfTheKeptAnswersStandUnderTheRule)
{
    ResultsDir dir({ivanov()});
    store::AnswerStore answers(dir.path());
    store::ExamRecord exam;
    exam.token = "careless";
    exam.surname = "Иванов";
    exam.date = {2024, 3, 5};
    exam.items = 114;
    answers.begin(exam);
    for (int item = 1; item <= 114; ++item)
        answers.keep("careless", {item, item, true, 500});
    answers.markResumed("careless");
    // complete links the kept answers to the current row's NN, which is how the page finds them.
    answers.complete("careless", dir.table().fieldInt("NN"));

    const BuiltReport r = report::buildResultPage(dir.table());
    const QStringList note = {QStringLiteral("Признаки недостоверности протокола:"),
                              QStringLiteral("Много очень быстрых ответов (114 из 114 быстрее 0,8 с)"),
                              QStringLiteral("Один и тот же ответ 114 раз подряд"),
                              QStringLiteral("Обследование прерывалось")};
    double previous = 280;   // the rule
    for (const QString& line : note) {
        const TextRun* run = runAt(r, line);
        ASSERT_NE(run, nullptr) << line.toStdString();
        // Each flag line must stand below the previous one, the first below the rule at 280.
        EXPECT_GT(run->position.y(), previous) << line.toStdString();
        previous = run->position.y();
    }
}
