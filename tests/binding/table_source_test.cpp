// A table of the store as the grids see it: every kind of value shown with
// the one display text, and the search that compares what is shown.
#include "binding/display_text.h"
#include "binding/table_source.h"
#include "store/table/table.h"
#include "toolkit/incremental_search.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Fixture: each test gets a fresh temporary directory holding table T.db with a text, a date, an
// integer and a real column, and three rows whose indices follow the order they are appended.
class TableSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const std::string path = dir.path().toStdString();
        // The table file is created with its column definitions before the table object is pointed
        // at the directory and opened.
        store::createTableFile(path + "/T.db", "\"F\" VARCHAR(15), \"Dat\" DATE, \"N\" INTEGER, \"R\" REAL");
        table.setDirectoryPath(path);
        table.open();
        // The second surname starts with a four-byte character outside the Cyrillic alphabet, and
        // the third row's real is large enough to show that no digit grouping appears.
        add("Ёжиков", {2024, 3, 1}, 12, 2.5);
        add("😀Смайлов", {1999, 12, 31}, -7, 0.125);
        add("Яковлев", {2023, 1, 2}, 120, 1234567.5);
    }

    // Appends one row: append starts it, setField fills each column by name, and post stores it
    // before the next row is added.
    void add(const char* surname, store::Date date, std::int64_t number, double real)
    {
        table.append();
        table.setField("F", std::string(surname));
        table.setField("Dat", date);
        table.setField("N", number);
        table.setField("R", real);
        table.post();
    }

    // Folds the typed text as the incremental search does, then looks it up in the named column
    // starting at row 0; the tests expect the row index of the match, or -1 when nothing matches.
    int find(binding::TableSource& source, const char* field, const QString& typed)
    {
        return source.findRow(source.fieldIndex(QString::fromLatin1(field)), 0, 1, toolkit::searchFold(typed));
    }

    QTemporaryDir dir;
    store::Table table{"T.db"};
};

}  // namespace

TEST_F(TableSourceTest, RowsShowEveryValueAsTheDisplayTextDoes)
{
    binding::TableSource source(table);
    ASSERT_EQ(source.rowCount(), 3);
    const QStringList texts = source.rowTexts(0);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Ёжиков"), QStringLiteral("01.03.2024"), QStringLiteral("12"),
                                  QStringLiteral("2,5")}));
    // Every cell of every row is compared with displayText of the stored value, so the grid cannot
    // format any kind of value its own way.
    for (int row = 0; row < 3; ++row) {
        const std::vector<store::Value> values = table.rowAt(row);
        const QStringList shown = source.rowTexts(row);
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(shown.at(int(i)), binding::displayText(values[i])) << row << ' ' << i;
    }
}

TEST_F(TableSourceTest, SearchMatchesTheDisplayedTextOfEveryKind)
{
    binding::TableSource source(table);
    // Matching is by prefix after folding case, so "ёЖ" finds "Ёжиков" in row 0.
    EXPECT_EQ(find(source, "F", QStringLiteral("ёЖ")), 0);
    EXPECT_EQ(find(source, "F", QStringLiteral("я")), 2);
    EXPECT_EQ(find(source, "F", QStringLiteral("😀с")), 1) << "a character beyond the names' alphabet";
    EXPECT_EQ(find(source, "F", QStringLiteral("Ёжиковы")), -1) << "a prefix longer than the text";
    // Dates and numbers match on their display form: "31.12" finds 31.12.1999, and "1234567,"
    // finds the real shown with a decimal comma.
    EXPECT_EQ(find(source, "Dat", QStringLiteral("31.12")), 1);
    EXPECT_EQ(find(source, "N", QStringLiteral("12")), 0);
    EXPECT_EQ(find(source, "N", QStringLiteral("-7")), 1);
    EXPECT_EQ(find(source, "R", QStringLiteral("1234567,")), 2);
    EXPECT_EQ(find(source, "R", QStringLiteral("0,12")), 1);
}
