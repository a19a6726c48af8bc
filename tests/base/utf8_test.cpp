// Counting and cutting UTF-8 text by characters, as field limits and the
// stored name parts need it.
#include "base/utf8.h"

#include <gtest/gtest.h>

using base::utf8Length;
using base::utf8Prefix;

TEST(Utf8, LengthCountsCharactersNotBytes)
{
    EXPECT_EQ(utf8Length(""), 0u);
    EXPECT_EQ(utf8Length("abc"), 3u);
    EXPECT_EQ(utf8Length("Ёжиков"), 6u);
    EXPECT_EQ(utf8Length("Я😀b"), 3u) << "a four-byte character is one";
    EXPECT_EQ(utf8Length("a\x80\x80"), 1u) << "stray continuation bytes begin nothing";
}

TEST(Utf8, PrefixNeverCutsACharacter)
{
    EXPECT_EQ(utf8Prefix("Ёжиков-Щербаков-Южный", 15), "Ёжиков-Щербаков");
    EXPECT_EQ(utf8Prefix("Я😀b", 2), "Я😀");
    EXPECT_EQ(utf8Prefix("Я😀b", 3), "Я😀b");
    EXPECT_EQ(utf8Prefix("abc", 15), "abc");
    EXPECT_EQ(utf8Prefix("Яb", 0), "");
    EXPECT_EQ(utf8Prefix("", 3), "");
    EXPECT_EQ(utf8Length(utf8Prefix("Щербаков", 4)), 4u);
}

// A letter with its combining accent, a sign with its variation selector, a
// joined pair: cut whole or not at all, never between them.
TEST(Utf8, PrefixOfWholeSignsNeverSeparatesWhatAPersonSeesAsOne)
{
    const std::string yo = "\xD0\xB5\xCC\x88";   // е + combining diaeresis: ё
    EXPECT_EQ(base::utf8PrefixOfWholeSigns("Сем" + yo + "нова", 4), "Сем");
    EXPECT_EQ(base::utf8PrefixOfWholeSigns("Сем" + yo + "нова", 5), "Сем" + yo);
    EXPECT_EQ(base::utf8PrefixOfWholeSigns("Семенова", 4), "Семе");
    const std::string heart = "\xE2\x9D\xA4\xEF\xB8\x8F";   // ❤ + variation selector 16
    EXPECT_EQ(base::utf8PrefixOfWholeSigns("Я" + heart, 2), "Я");
    const std::string joined = "a\xE2\x80\x8D" "b";   // a, zero-width joiner, b
    EXPECT_EQ(base::utf8PrefixOfWholeSigns(joined, 2), "");
    EXPECT_EQ(base::utf8PrefixOfWholeSigns(joined, 3), joined);
    EXPECT_EQ(base::utf8PrefixOfWholeSigns("Иванов", 15), "Иванов");
}

// The end of a search range: every text beginning so lies below it, nothing else between.
TEST(Utf8, PastBeginningCountsTheLastCharacterUp)
{
    EXPECT_EQ(base::utf8PastBeginning("Ив"), "Иг");
    EXPECT_EQ(base::utf8PastBeginning("я"), "ѐ");              // U+044F to U+0450, across a byte boundary
    EXPECT_EQ(base::utf8PastBeginning("a\x7F"), "a\xC2\x80");   // one byte to two
    EXPECT_EQ(base::utf8PastBeginning("\xED\x9F\xBF"), "\xEE\x80\x80");   // U+D7FF to U+E000, past the surrogates
    EXPECT_EQ(base::utf8PastBeginning("Я\xF4\x8F\xBF\xBF"), "а");   // the last of all is dropped: U+042F to U+0430
    EXPECT_EQ(base::utf8PastBeginning("\xF4\x8F\xBF\xBF"), "");
    EXPECT_EQ(base::utf8PastBeginning(""), "");
}
