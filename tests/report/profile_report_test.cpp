// The profile pages: which results a subject's profile shows, how a damaged
// score is drawn, and the figures of a group over a period.
#include "report/group_stats.h"
#include "report/profile_report.h"
#include "report_test_util.h"
#include "support/raw_sql.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace reporttest;

namespace {

// Builds a subject whose every score holds the same value, 5 unless given, so each row of a test
// is told apart by its name, its date and that one score.
Subject result(const char* surname, const char* firstName, const char* patronymic, store::Date date, int score = 5)
{
    Subject s{surname, firstName, patronymic, date, {}};
    s.scores.fill(score);
    return s;
}

// NN of the results a profile shows before its own, oldest first.
std::vector<std::int64_t> earlierOf(store::Table& table, std::int64_t number)
{
    // Locating by NN makes that row current, which is the row profileOfCurrentRow reads; a failed
    // locate is only recorded as a failure, and the helper goes on with whatever row was current.
    EXPECT_TRUE(table.locate("NN", store::Value(number)));
    std::vector<std::int64_t> numbers;
    for (const report::Examination& e : report::profileOfCurrentRow(table).earlier)
        numbers.push_back(e.number);
    return numbers;
}

}  // namespace

// The examination dates decide order, not the stored order. Before 8 (05.03.2024) the same subject
// has 11, 7, 1, 2, 4 and 6, which is six results, so the oldest, 11, drops and five remain. Row 4
// matches despite its case and spaces, row 5 does not because of its patronymic, and row 10 is
// later, so it never appears.
TEST(ProfileReport, EarlierResultsAreTheSameSubjectsLatestFiveBeforeThisOne)
{
    ResultsDir dir({
        result("Иванов", "Иван", "Иванович", {2020, 1, 10}, 1),     // 1
        result("Иванов", "Иван", "Иванович", {2021, 2, 11}, 2),     // 2
        result("Петров", "Пётр", "Петрович", {2021, 6, 1}),         // 3 another subject
        result(" иванов", "ИВАН", "иванович ", {2022, 3, 12}, 4),   // 4 the same, typed otherwise
        result("Иванов", "Иван", "Петрович", {2022, 5, 5}),         // 5 another patronymic
        result("Иванов", "Иван", "Иванович", {2023, 4, 1}, 6),      // 6
        result("Иванов", "Иван", "Иванович", {2019, 12, 31}, 7),    // 7 stored later, examined earlier
        result("Иванов", "Иван", "Иванович", {2024, 3, 5}, 8),      // 8
        result("Иванов", "Иван", "Иванович", {2024, 3, 5}, 9),      // 9 the same day, stored after 8
        result("Иванов", "Иван", "Иванович", {2025, 1, 1}),         // 10 later
        result("Иванов", "Иван", "Иванович", {2018, 1, 1}),         // 11 the sixth before 8
        result("", "", "", {2020, 1, 1}),                           // 12 nobody's
        result("", "", "", {2021, 1, 1}),                           // 13 nobody's
    });
    store::Table& table = dir.table();
    EXPECT_EQ(earlierOf(table, 8), (std::vector<std::int64_t>{7, 1, 2, 4, 6}));
    // 9 shares 8's day but was stored after it, so 8 counts as earlier: 11, 7, 1, 2, 4, 6, 8
    // leaves the last five.
    EXPECT_EQ(earlierOf(table, 9), (std::vector<std::int64_t>{1, 2, 4, 6, 8}));
    // Only 7 (31.12.2019) and 11 (2018) precede 1's date of 10.01.2020, and they are listed oldest
    // first.
    EXPECT_EQ(earlierOf(table, 1), (std::vector<std::int64_t>{11, 7}));
    EXPECT_EQ(earlierOf(table, 3), std::vector<std::int64_t>{});
    EXPECT_EQ(earlierOf(table, 13), std::vector<std::int64_t>{}) << "blank names tell no one apart";

    // For 8, the first earlier result is 7 with its date, the last is 6, whose twelfth scale
    // (index 11) holds 6, and the current result carries 8's own score.
    table.locate("NN", store::Value(std::int64_t{8}));
    const report::SubjectProfile profile = report::profileOfCurrentRow(table);
    EXPECT_EQ(profile.earlier.front().date, store::Value(store::Date{2019, 12, 31}));
    EXPECT_EQ(profile.earlier.back().scores[11], store::Value(std::int64_t{6}));
    EXPECT_EQ(profile.current.scores[0], store::Value(std::int64_t{8}));
}

TEST(ProfileReport, EachResultIsASeriesAndADamagedScoreBreaksItsLine)
{
    ResultsDir dir({result("Сидорова", "Анна", "Петровна", {2022, 11, 30}, 3),
                    result("Сидорова", "Анна", "Петровна", {2024, 2, 1}, 4),
                    result("Сидорова", "Анна", "Петровна", {2024, 3, 5}, 7)});
    // Raw SQL puts a value of 99 and a text into score columns of row 3, which the store's own
    // writes would not; refresh makes the table read them.
    runSql(dir.path() + "/Result.db", "UPDATE Result SET Tip4 = 99, Tip9 = 'abc' WHERE NN = 3");
    dir.table().refresh();
    ASSERT_TRUE(dir.table().locate("NN", store::Value(std::int64_t{3})));
    const toolkit::BuiltReport page = report::buildProfilePage(report::profileOfCurrentRow(dir.table()));
    const toolkit::BuiltPage& p = page.pages.at(0);
    // Two whole series, the third cut at scales 4 and 9 into three pieces, and three legend samples.
    EXPECT_EQ(p.polylines.size(), 2u + 3u + 3u);
    // Markers: 12 for each whole series, 10 for the third because its two damaged scores get no
    // point, and one per legend sample.
    EXPECT_EQ(p.markers.size(), 12u + 12u + 10u + 3u);
    const QStringList texts = pageTexts(page);
    EXPECT_TRUE(texts.contains(QStringLiteral("Тестируемый: Сидорова Анна Петровна")));
    for (const char* legend : {"30.11.2022", "01.02.2024", "05.03.2024 (этот результат)"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(legend))) << legend;
    EXPECT_TRUE(texts.contains(QStringLiteral("99"))) << "the table shows a whole number as stored";
    EXPECT_TRUE(texts.contains(QStringLiteral("–")));
    // Only the ten intact scores of row 3 are 7, since 99 and the dash replace its other two.
    EXPECT_EQ(texts.count(QStringLiteral("7")), 10 + 10 + 1) << "ten scores of 7 in the table, ten above "
                                                                "their points, and the axis";
}

// The bounds are inclusive, so 31.12.2023 and 01.01.2025 fall outside 2024 and Б, В and Г remain.
// Scale 1 holds 1, 2 and 4: the mean is 7/3, the squared deviations sum to 42/9, and dividing by
// n−1=2 gives 7/3, so the deviation is sqrt(7/3). Each scores slot counts one score value, slot i
// for score i+1.
TEST(GroupFigures, CountsMeansDeviationsAndScoresOfAPeriod)
{
    ResultsDir dir({result("А", "", "", {2023, 12, 31}, 9), result("Б", "", "", {2024, 1, 1}, 1),
                    result("В", "", "", {2024, 6, 30}, 2), result("Г", "", "", {2024, 12, 31}, 4),
                    result("Д", "", "", {2025, 1, 1}, 9)});
    // Adds a sixth row with no date and only two scales, then spoils scale 2 of Б, В and Г with 0,
    // text and NULL.
    runSql(dir.path() + "/Result.db",
           "INSERT INTO Result(F, Dat, Tip1, Tip2) VALUES ('без даты', NULL, 3, 3);"
           "UPDATE Result SET Tip2 = 0 WHERE NN = 2; UPDATE Result SET Tip2 = 'x' WHERE NN = 3;"
           "UPDATE Result SET Tip2 = NULL WHERE NN = 4");
    dir.table().refresh();

    const report::Period year{store::Date{2024, 1, 1}, store::Date{2024, 12, 31}};
    const report::GroupFigures inYear = report::groupFigures(dir.table(), year);
    EXPECT_EQ(inYear.results(), 3);
    const report::ScaleFigures first = inYear.scale(1);
    EXPECT_EQ(first.count, 3);
    EXPECT_EQ(first.scores, (std::array<std::int64_t, 9>{1, 1, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_NEAR(first.mean, 7.0 / 3, 1e-12);
    EXPECT_NEAR(first.deviation, std::sqrt(7.0 / 3), 1e-12);
    const report::ScaleFigures second = inYear.scale(2);
    EXPECT_EQ(second.count, 0) << "0, text and blank are no scores";
    EXPECT_EQ(second.mean, 0);

    const report::GroupFigures all = report::groupFigures(dir.table(), {});
    EXPECT_EQ(all.results(), 6) << "with no period the result without a date counts too";
    EXPECT_EQ(all.scale(2).count, 3);
    // With no period, scale 2 keeps А's and Д's 9 and the dateless row's 3.
    EXPECT_EQ(all.scale(2).scores, (std::array<std::int64_t, 9>{0, 0, 1, 0, 0, 0, 0, 0, 2}));
    // A period open at one end keeps only dated rows on the bounded side: from 01.07.2024 that is
    // Г and Д, and up to 31.12.2023 it is А alone.
    EXPECT_EQ(report::groupFigures(dir.table(), {store::Date{2024, 7, 1}, std::nullopt}).results(), 2);
    EXPECT_EQ(report::groupFigures(dir.table(), {std::nullopt, store::Date{2023, 12, 31}}).results(), 1);
    // Figures with no results give a deviation of 0 rather than a division by zero.
    EXPECT_EQ(report::GroupFigures().scale(12).deviation, 0);
}
