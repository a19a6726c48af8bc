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
