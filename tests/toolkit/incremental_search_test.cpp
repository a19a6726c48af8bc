// The incremental search on its own, over rows in memory.
#include "grid_memory_source.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using toolkit::IncrementalSearch;

namespace {

// Column 0 holds the surnames and column 1 the scores; the tests below pass these indexes to
// type() and findNext().
const QStringList kFields{QStringLiteral("F"), QStringLiteral("Tip1")};

// Surnames in mixed case, and scores.
QVector<QStringList> people()
{
    // Rows 0 to 4 are Петров, иванов, Сидоров, Ивлев and Игнатьев. The cursor positions checked
    // below are these indexes.
    return {{QStringLiteral("Петров"), QStringLiteral("12")},
            {QStringLiteral("иванов"), QStringLiteral("7")},
            {QStringLiteral("Сидоров"), QStringLiteral("70")},
            {QStringLiteral("Ивлев"), QStringLiteral("5")},
            {QStringLiteral("Игнатьев"), QStringLiteral("17")}};
}

// Each test gets a fresh source and search. The search is built from a pointer to the source, so
// the source must be declared first: members are made in the order they are declared.
class SearchTest : public ::testing::Test {
protected:
    MemorySource source{kFields, people(), {QStringLiteral("Tip1")}};
    IncrementalSearch search{&source};
};

}  // namespace

TEST(SearchFold, UpperCasesCyrillicAndLatinCharacterByCharacter)
{
    // Folding keeps Ё apart from Е, so "елка" does not begin with the folded "ЁЛ". An empty prefix
    // matches anything.
    EXPECT_EQ(toolkit::searchFold(u"ёжик Abc"), QStringLiteral("ЁЖИК ABC"));
    EXPECT_TRUE(toolkit::beginsWithFolded(u"ёлка", u"ЁЛ"));
    EXPECT_TRUE(toolkit::beginsWithFolded(u"Ёлка", u""));
    EXPECT_FALSE(toolkit::beginsWithFolded(u"Ёл", u"ЁЛК"));
    EXPECT_FALSE(toolkit::beginsWithFolded(u"елка", u"ЁЛ"));
}

// What an index of stored texts is asked for: every character that folds so.
TEST(SearchFold, SpellingsAreEveryCharacterThatFoldsToTheOne)
{
    EXPECT_EQ(toolkit::searchSpellings(u"Ё"), QStringList({QStringLiteral("Ё"), QStringLiteral("ё")}));
    // Three code points fold to capital sigma: the capital itself, final sigma and small sigma,
    // listed in code point order.
    EXPECT_EQ(toolkit::searchSpellings(u"Σ"), QStringList({QStringLiteral("\u03A3"), QStringLiteral("\u03C2"), QStringLiteral("\u03C3")}));
    EXPECT_EQ(toolkit::searchSpellings(u"I"), QStringList({QStringLiteral("I"), QStringLiteral("i"), QStringLiteral("\u0131")}));   // and dotless ı
    EXPECT_EQ(toolkit::searchSpellings(u"K"), QStringList({QStringLiteral("K"), QStringLiteral("k")}));   // the Kelvin sign folds to itself
    EXPECT_EQ(toolkit::searchSpellings(u"7"), QStringList({QStringLiteral("7")}));
    EXPECT_EQ(toolkit::searchSpellings(u"😀"), QStringList({QStringLiteral("😀")}));
}

TEST_F(SearchTest, FirstLetterKeepsAMatchingRowElseGoesToTheFirstMatchFromTheTop)
{
    // Петров does not begin with И: the first such row is иванов, in lower case.
    EXPECT_TRUE(search.type(0, QStringLiteral("И")));
    EXPECT_EQ(source.currentRow(), 1);
    // иванов begins with ив: the cursor stays.
    EXPECT_TRUE(search.type(0, QStringLiteral("в")));
    EXPECT_EQ(source.currentRow(), 1);
    EXPECT_EQ(search.text(), QStringLiteral("Ив"));

    search.end();
    source.setCurrentRow(4);   // Игнатьев
    // Игнатьев already begins with И, so the first letter keeps the cursor on row 4 rather than
    // jumping to row 1.
    EXPECT_TRUE(search.type(0, QStringLiteral("и")));
    EXPECT_EQ(source.currentRow(), 4);
    // Игнатьев does not go on with в: back to the first ив from the top.
    EXPECT_TRUE(search.type(0, QStringLiteral("В")));
    EXPECT_EQ(source.currentRow(), 1);
}

TEST_F(SearchTest, ALetterThatMatchesNothingIsDroppedAndTheCursorStays)
{
    source.setCurrentRow(2);
    // No row begins with Ъ, so type() returns false and no search starts at all.
    EXPECT_FALSE(search.type(0, QStringLiteral("Ъ")));
    EXPECT_FALSE(search.active());   // no search, so no mark
    EXPECT_EQ(source.currentRow(), 2);

    EXPECT_TRUE(search.type(0, QStringLiteral("и")));
    // "ИЩ" begins no row, so the letter is dropped. The text stays "и" and the search stays active
    // on row 1, the first row from the top that begins with и (Сидоров on row 2 does not).
    EXPECT_FALSE(search.type(0, QStringLiteral("щ")));
    EXPECT_TRUE(search.active());
    EXPECT_EQ(search.text(), QStringLiteral("и"));
    EXPECT_EQ(source.currentRow(), 1);
}

TEST_F(SearchTest, ScoresMatchByTheirDigits)
{
    // Петров's "12" does not begin with 7, so the first match from the top is row 1, whose score
    // is "7".
    EXPECT_TRUE(search.type(1, QStringLiteral("7")));
    EXPECT_EQ(source.currentRow(), 1);
    search.end();
    source.setCurrentRow(2);   // 70 begins with 7 too
    EXPECT_TRUE(search.type(1, QStringLiteral("7")));
    EXPECT_EQ(source.currentRow(), 2);
    // "70" still begins with the text "70", so the cursor stays on row 2.
    EXPECT_TRUE(search.type(1, QStringLiteral("0")));
    EXPECT_EQ(source.currentRow(), 2);
}

TEST_F(SearchTest, EndsAfterTheTimeoutSoTheNextLetterStartsAfresh)
{
    // The timer runs only inside the event loop; QTRY_VERIFY_WITH_TIMEOUT spins that loop for up
    // to 2 s until the 30 ms timeout has ended the search.
    search.setTimeout(30);
    EXPECT_TRUE(search.type(0, QStringLiteral("И")));
    EXPECT_TRUE(search.active());
    QTRY_VERIFY_WITH_TIMEOUT(!search.active(), 2000);
    EXPECT_TRUE(search.type(0, QStringLiteral("С")));
    EXPECT_EQ(search.text(), QStringLiteral("С"));
    EXPECT_EQ(source.currentRow(), 2);
}

TEST_F(SearchTest, EachKeystrokeRestartsTheTimeout)
{
    // The two waits add up to 800 ms, more than the 600 ms timeout. The search can still be active
    // only if the second keystroke restarted the timer.
    search.setTimeout(600);
    search.type(0, QStringLiteral("И"));
    QTest::qWait(400);
    search.type(0, QStringLiteral("в"));
    QTest::qWait(400);
    EXPECT_TRUE(search.active());
    EXPECT_EQ(search.text(), QStringLiteral("Ив"));
}

TEST_F(SearchTest, ASearchStartedEmptyHasNoTimeLimit)
{
    // The wait of 60 ms is six times the timeout, yet the search begun with startEmpty stays
    // active.
    search.setTimeout(10);
    search.startEmpty(0);
    search.type(0, QStringLiteral("С"));
    QTest::qWait(60);
    EXPECT_TRUE(search.active());
    EXPECT_EQ(source.currentRow(), 2);
}

TEST_F(SearchTest, BackspaceShortensTheTextWithoutMoving)
{
    search.type(0, QStringLiteral("и"));
    search.type(0, QStringLiteral("в"));
    search.backspace();
    EXPECT_EQ(search.text(), QStringLiteral("и"));
    EXPECT_EQ(source.currentRow(), 1);
    EXPECT_TRUE(search.active());
}

TEST_F(SearchTest, NextAndPreviousMatchesMoveBelowAndAbove)
{
    search.type(0, QStringLiteral("и"));
    search.type(0, QStringLiteral("в"));
    // From row 1, the next row below that begins with "Ив" is row 3; Игнатьев on row 4 does not
    // match. Row 3 has no match below it, so the second call fails and leaves the cursor in place.
    // Searching upward finds row 1 again.
    EXPECT_TRUE(search.findNext(1));
    EXPECT_EQ(source.currentRow(), 3);   // Ивлев
    EXPECT_FALSE(search.findNext(1));
    EXPECT_EQ(source.currentRow(), 3);
    EXPECT_TRUE(search.findNext(-1));
    EXPECT_EQ(source.currentRow(), 1);
    EXPECT_TRUE(search.active());
}

TEST_F(SearchTest, AnyOtherCursorMoveOrChangeOfRowsEndsIt)
{
    // The test checks at least four emissions of changed: two searches started and two ended.
    QSignalSpy changed(&search, &IncrementalSearch::changed);
    search.type(0, QStringLiteral("и"));
    source.setCurrentRow(0);
    EXPECT_FALSE(search.active());
    EXPECT_TRUE(search.text().isEmpty());

    search.type(0, QStringLiteral("и"));
    source.appendRow();
    EXPECT_FALSE(search.active());
    EXPECT_GE(changed.count(), 4);
}

TEST_F(SearchTest, DoesNothingOnAClosedSourceOrWhileARowIsEdited)
{
    // While the row is being edited, type() refuses and the cursor stays on row 0.
    source.edit();
    EXPECT_FALSE(search.type(0, QStringLiteral("С")));
    EXPECT_EQ(source.currentRow(), 0);
    source.cancel();

    source.open = false;
    EXPECT_FALSE(search.type(0, QStringLiteral("С")));
    search.startEmpty(0);
    EXPECT_FALSE(search.active());
    // The source's scans counter is still zero after both refusals.
    EXPECT_EQ(source.scans, 0);
}
