// Searching a field's values: what the search sees after every kind of change,
// and values that look alike but are stored differently.
#include "engine_test_util.h"

#include "base/utf8.h"

using namespace store;
using namespace storetest;

namespace {

// A text is its own search key; any other value has none.
std::string textKey(const Value& v)
{
    const auto* text = std::get_if<std::string>(&v);
    return text ? *text : std::string();
}

using TableSearch = EngineTest;

}  // namespace

INSTANTIATE_ENGINE_SUITE(TableSearch);

TEST_P(TableSearch, SeesEveryChangeMadeAfterAnEarlierSearch)
{
    DataDir dir(engine());
    makeResults(dir);
    Table t("Result.db");
    openResults(t, dir, {"Орлов", "Иванов", "Петров"});
    EXPECT_EQ(t.findRow("F", 0, 1, "С", textKey), -1);

    t.moveTo(1);
    t.edit();
    t.setField("F", std::string("Сидоров"));
    t.post();
    EXPECT_EQ(t.findRow("F", 0, 1, "С", textKey), 1) << "an edited row";
    EXPECT_EQ(t.findRow("F", 0, 1, "И", textKey), -1) << "the value it had";

    appendResultRow(t, "Смирнов", "Имя", "Отчество", scores(1), Date{2024, 3, 15});
    EXPECT_EQ(t.findRow("F", 2, 1, "С", textKey), 3) << "an appended row";

    t.moveTo(1);
    t.deleteCurrent();
    EXPECT_EQ(t.findRow("F", 0, 1, "С", textKey), 2) << "the rows after a deleted one move up";
    EXPECT_EQ(t.findRow("F", 3, -1, "О", textKey), 0) << "backwards from past the end";

    t.moveTo(2);
    t.setFilter("NN=" + std::to_string(t.fieldInt("NN")));
    t.setFiltered(true);
    EXPECT_EQ(t.findRow("F", 0, 1, "С", textKey), 0) << "the one row the filter shows";
    EXPECT_EQ(t.findRow("F", 0, 1, "О", textKey), -1) << "a row the filter hides";
    t.setFiltered(false);
    EXPECT_EQ(t.findRow("F", 0, 1, "О", textKey), 0);

    const std::int64_t seen = t.dataVersion();
    changeFromOutside(dir, "Result.db", "UPDATE \"Result\" SET \"F\"='Седов' WHERE \"F\"='Орлов'");
    ASSERT_TRUE(othersChangeArrives(t, seen));
    EXPECT_EQ(t.findRow("F", 0, 1, "Се", textKey), 0) << "a change another program committed";
    EXPECT_EQ(t.findRow("F", 0, 1, "О", textKey), -1);

    t.close();
    changeFromOutside(dir, "Result.db", "UPDATE \"Result\" SET \"F\"='Орлов' WHERE \"F\"='Петров'");
    t.open();
    EXPECT_EQ(t.findRow("F", 0, 1, "О", textKey), 1) << "a change made while the table was closed";
}

// Table files only: a file's column keeps values of any kind side by side, a
// server column only values of its own.
TEST(TableFileSearch, ValuesAlikeButStoredDifferentlyStayApart)
{
    TempDir dir;
    makeQuestionnaire(dir, {std::int64_t{5}, std::string("5"), 5.0, Value(), std::int64_t{5}, std::string("5")});
    Table t("FpiBd.db");
    t.setDirectoryPath(dir.path());
    t.open();
    // The key names the value's kind.
    const auto kindKey = [](const Value& v) {
        return std::holds_alternative<std::string>(v) ? "text" : std::holds_alternative<double>(v) ? "real"
                                                             : isNull(v)                           ? "blank"
                                                                                                   : "other";
    };
    EXPECT_EQ(t.findRow("NumVopros", 0, 1, "text", kindKey), 1);
    EXPECT_EQ(t.findRow("NumVopros", 2, 1, "text", kindKey), 5);
    EXPECT_EQ(t.findRow("NumVopros", 0, 1, "real", kindKey), 2);
    EXPECT_EQ(t.findRow("NumVopros", 5, -1, "blank", kindKey), 3);
    EXPECT_EQ(t.findRow("Vopros", 0, 1, "text", kindKey), 0) << "another field of the same table";
    EXPECT_EQ(t.findRow("NumVopros", 0, 1, "text", kindKey), 1) << "and back";
}

TEST_P(TableSearch, AFieldOfManyDifferentValuesIsSearchedAsWell)
{
    DataDir dir(engine());
    makeResults(dir);
    changeFromOutside(dir, "Result.db",
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70000) "
                      "INSERT INTO \"Result\"(\"F\") SELECT 'Фамилия' || i FROM n");
    Table t("Result.db");
    t.setDirectoryPath(dir.path());
    t.declareFields(resultFields());
    t.open();
    EXPECT_EQ(t.findRow("F", 0, 1, "Фамилия69999", textKey), 69998);
    EXPECT_EQ(t.findRow("F", 69999, -1, "Фамилия2", textKey), 29998) << "Фамилия29999, the last that begins so";
    EXPECT_EQ(t.findRow("F", 0, 1, "Фамилия2", textKey), 1);
    EXPECT_EQ(t.findRow("F", 0, 1, "Сидоров", textKey), -1);
    EXPECT_EQ(t.findRow("F", 0, 1, "", textKey), 0) << "an empty prefix begins every key";
    t.moveTo(5);
    t.edit();
    t.setField("F", std::string("Сидоров"));
    t.post();
    EXPECT_EQ(t.findRow("F", 0, 1, "Сидоров", textKey), 5);
    const auto numberKey = [](const Value& v) { return std::to_string(std::get<std::int64_t>(v)); };
    EXPECT_EQ(t.findRow("NN", 0, 1, "70000", numberKey), 69999);

    // A gap in the keys far from the first rows: positions past it, as known
    // after the delete and as found anew after opening again.
    t.moveTo(5000);
    t.deleteCurrent();
    for (const bool reopened : {false, true}) {
        if (reopened) {
            t.close();
            t.open();
        }
        EXPECT_EQ(t.recordCount(), 69999);
        EXPECT_EQ(toText(t.rowAt(4999)[0], "F"), "Фамилия5000");
        EXPECT_EQ(toText(t.rowAt(5000)[0], "F"), "Фамилия5002");
        EXPECT_EQ(toText(t.rowAt(69998)[0], "F"), "Фамилия70000");
        ASSERT_TRUE(t.locate("NN", Value(std::int64_t{60000})));
        EXPECT_EQ(t.recNo(), 59998);
        t.moveTo(12345);
        EXPECT_EQ(t.fieldText("F"), "Фамилия12347");
    }
}

// Rows changed after they were stored, and a gap left by a deleted one: the
// positions and the search still follow the table's own order, whatever
// order the rows are kept in underneath.
TEST_P(TableSearch, ChangedRowsKeepTheirPlacesInPositionsAndSearch)
{
    DataDir dir(engine());
    makeResults(dir);
    Table t("Result.db");
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("Фамилия" + std::to_string(i));
    openResults(t, dir, names);
    for (const int row : {3, 0, 17, 39}) {
        t.moveTo(row);
        t.edit();
        t.setField("F", "Изменён" + std::to_string(row) + "!");
        t.post();
    }
    t.moveTo(20);
    t.deleteCurrent();
    t.close();
    openResults(t, dir);
    ASSERT_EQ(t.recordCount(), 39);
    for (const int row : {3, 0, 17, 39}) {
        const std::int64_t position = row < 20 ? row : row - 1;
        EXPECT_EQ(toText(t.rowAt(position)[0], "F"), "Изменён" + std::to_string(row) + "!");
        EXPECT_EQ(t.findRow("F", 0, 1, "Изменён" + std::to_string(row) + "!", textKey), position);
        EXPECT_EQ(t.findRow("F", 38, -1, "Изменён" + std::to_string(row) + "!", textKey), position);
    }
    EXPECT_EQ(t.findRow("F", 0, 1, "Изменён", textKey), 0);
    EXPECT_EQ(t.findRow("F", 38, -1, "Изменён", textKey), 38);
    EXPECT_EQ(toText(t.rowAt(20)[0], "F"), "Фамилия21");
}

namespace {

// The search's case for the test: Cyrillic capitals, "Ё" included.
std::string cyrillicUpper(const std::string& text)
{
    std::string upper;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = base::nextUtf8Char(text, pos);
        c = c == U'ё' ? U'Ё' : (c >= U'а' && c <= U'я') ? c - 0x20 : c;
        upper += base::utf8Char(c);
    }
    return upper;
}

std::string upperKey(const Value& v)
{
    return cyrillicUpper(textKey(v));
}

std::vector<std::string> cyrillicSpellings(std::string_view character)
{
    std::size_t pos = 0;
    const char32_t c = base::nextUtf8Char(character, pos);
    if (c == U'Ё')
        return {"Ё", "ё"};
    if (c >= U'А' && c <= U'Я')
        return {std::string(character), base::utf8Char(c + 0x20)};
    return {std::string(character)};
}

}  // namespace

// A text field kept in a search index: a beginning typed in capitals finds
// its rows in any case, near the starting row or far past it, forwards and
// backwards, exactly where reading every value finds them.
TEST_P(TableSearch, ABeginningIsFoundThroughTheIndexInEitherCase)
{
    DataDir dir(engine());
    makeResults(dir);
    changeFromOutside(dir, "Result.db",
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                      "INSERT INTO \"Result\"(\"F\") SELECT CASE i WHEN 3 THEN 'иванько' WHEN 7001 THEN 'ивАнов' "
                      "WHEN 8001 THEN 'ИВАНОВА' WHEN 9001 THEN 'Ёжиков' ELSE 'Петров' END FROM n");
    Table t("Result.db");
    t.setDirectoryPath(dir.path());
    t.declareFields(resultFields());
    t.open();
    struct Case {
        std::int64_t from;
        int step;
        std::string prefix;
        std::int64_t found;
    };
    const std::vector<Case> cases = {
        {0, 1, "ИВА", 2},          {3, 1, "ИВА", 7000},     {7001, 1, "ИВАНОВ", 8000}, {9999, -1, "ИВАНОВ", 8000},
        {6999, -1, "ИВА", 2},      {0, 1, "ЁЖ", 9000},      {0, 1, "ЕЖ", -1},          {0, 1, "Ъ", -1},
        {8001, 1, "ИВАН", -1},     {0, 1, "ИВАНОВА", 8000}, {0, 1, "ИВАНОВАЯ", -1},    {9999, -1, "П", 9999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.findRow("F", c.from, c.step, c.prefix, upperKey, cyrillicSpellings), c.found)
            << c.prefix << " from " << c.from;
        EXPECT_EQ(t.findRow("F", c.from, c.step, c.prefix, upperKey), c.found) << "read whole: " << c.prefix;
    }
    t.moveTo(7000);
    t.edit();
    t.setField("F", std::string("Сидоров"));
    t.post();
    EXPECT_EQ(t.findRow("F", 0, 1, "ИВАНОВ", upperKey, cyrillicSpellings), 8000) << "after a change";
    EXPECT_EQ(t.findRow("F", 0, 1, "СИД", upperKey, cyrillicSpellings), 7000);
}

// A table made by an earlier version has no search index: a writable opening
// of a file makes it, `server-init` adds it on a server, and until then the
// search reads the values instead.
TEST_P(TableSearch, ATableMadeEarlierGetsItsSearchIndex)
{
    DataDir dir(engine());
    makeResults(dir);
    Table t("Result.db");
    openResults(t, dir, {"Иванов"});
    t.close();
    const std::string dropIndex = "DROP INDEX \"Result_F_search\"";   // fails the test when there is none
    changeFromOutside(dir, "Result.db", dropIndex);
    openResults(t, dir);
    EXPECT_EQ(t.findRow("F", 0, 1, "ИВ", upperKey, cyrillicSpellings), 0);
    t.close();
    if (engine() == Engine::Server) {
        EXPECT_EQ(createServerTables(dir.path()), ServerSetup::Upgraded);
        EXPECT_THROW(createServerTables(dir.path()), StoreError) << "nothing left to add";
    }
    changeFromOutside(dir, "Result.db", dropIndex);
}
