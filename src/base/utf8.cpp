/*
 * Decodes, measures, cuts and builds UTF-8 text. nextUtf8Char is the strict decoder the others
 * use: it refuses bad leads, truncated or broken sequences, overlong forms, surrogates and values
 * above U+10FFFF, and it moves one byte on any of them. utf8Length and utf8Prefix only count lead
 * bytes and do not validate. utf8PrefixOfWholeSigns then moves the cut back so that marks and
 * joined sequences stay with their sign. utf8PastBeginning makes a string that sorts, byte by
 * byte, after every string starting with the given beginning.
 */
#include "base/utf8.h"

#include <utility>

namespace base {

char32_t nextUtf8Char(std::string_view text, std::size_t& pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    // The lead byte gives the number of continuation bytes: 0xxxxxxx none, 110xxxxx one, 1110xxxx
    // two, 11110xxx three; a continuation byte or 0xF8 and above gives -1.
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    // Precondition pos < text.size(), since byte(pos) is read unchecked. A sequence cut off by the
    // end is bad too: with size 2, pos 0 and lead 0xE2 (extra 2), 0 + 2 >= 2.
    if (extra < 0 || pos + static_cast<std::size_t>(extra) >= text.size()) {
        ++pos;
        return kBadChar;
    }
    // Masks off the length marker: one extra byte keeps 0x3F >> 1 = 0x1F, five bits; three extra
    // bytes keep 0x3F >> 3 = 0x07, three bits.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return kBadChar;
        }
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    // The shortest encoding only, and only Unicode scalar values.
    static const char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // kLeast[extra] is the smallest value that needs that length, so C0 80, which decodes to 0, is
    // below 0x80 and refused as overlong.
    if (c < kLeast[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        ++pos;
        return kBadChar;
    }
    pos += extra + 1;
    return c;
}

bool validUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        // A refused sequence always advances by one byte, so a three-byte step that returned
        // kBadChar was a well-formed encoding of that character, equal to this literal; only that
        // passes.
        if (nextUtf8Char(text, pos) == kBadChar && !(pos - at == 3 && text.substr(at, 3) == "\xEF\xBF\xBD"))
            return false;
    }
    return true;
}

namespace {

bool continuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::size_t utf8Length(std::string_view text)
{
    std::size_t count = 0;
    // Each byte that is not a continuation byte counts as one character, so every stray byte in
    // bad text counts as well.
    for (const char c : text)
        count += !continuationByte(c);
    return count;
}

std::string_view utf8Prefix(std::string_view text, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t begun = 0; end < text.size(); ++end) {
        // The loop stops at the lead byte of character number count, counted from 0. For "aé" and
        // count 1 it stops at é's lead and gives "a"; text with fewer characters is returned
        // whole.
        if (!continuationByte(text[end]) && begun++ == count)
            break;
    }
    return text.substr(0, end);
}

namespace {

// Characters that belong to the sign before them: combining marks (Latin,
// Cyrillic and general), joiners, variation selectors and skin tones.
bool extendsSign(char32_t c)
{
    static const std::pair<char32_t, char32_t> kRanges[] = {
        {0x0300, 0x036F}, {0x0483, 0x0489}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200C, 0x200D},
        {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0x1F3FB, 0x1F3FF}, {0xE0100, 0xE01EF},
    };
    for (const auto& [first, last] : kRanges)
        if (c >= first && c <= last)
            return true;
    return false;
}

// Where the character before `end` begins.
std::size_t previousCharStart(std::string_view text, std::size_t end)
{
    // Needs end > 0; it stops at index 0 even if that byte is a continuation byte.
    std::size_t start = end - 1;
    while (start > 0 && continuationByte(text[start]))
        --start;
    return start;
}

}  // namespace

std::string_view utf8PrefixOfWholeSigns(std::string_view text, std::size_t count)
{
    std::size_t end = utf8Prefix(text, count).size();
    // While the character after the cut extends the one before it, or the one before is a
    // zero-width joiner, the cut moves before that earlier character. For an e followed by a
    // combining accent, a cut after the e moves back before the e.
    while (end > 0 && end < text.size()) {
        std::size_t pos = end;
        const char32_t after = nextUtf8Char(text, pos);
        std::size_t last = previousCharStart(text, end);
        std::size_t lastEnd = last;
        const char32_t before = nextUtf8Char(text, lastEnd);
        if (!extendsSign(after) && before != 0x200D)
            break;
        end = last;   // the character before goes with what follows it
    }
    return text.substr(0, end);
}

std::string utf8Char(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string utf8PastBeginning(std::string_view beginning)
{
    std::string text(beginning);
    while (!text.empty()) {
        std::size_t last = text.size() - 1;
        while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80)
            --last;
        std::size_t pos = last;
        char32_t c = nextUtf8Char(text, pos);
        text.resize(last);
        // U+10FFFF cannot be raised, so it is dropped and the loop raises the character before it;
        // text made only of such characters ends up empty. For example, "ab" gives "ac".
        if (c < 0x10FFFF) {
            c = c + 1 == 0xD800 ? 0xE000 : c + 1;   // surrogates are no characters
            return text + utf8Char(c);
        }
    }
    return text;
}

std::string_view withoutByteOrderMark(std::string_view text)
{
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    // Only one mark at the very start is removed; a second mark, or one later in the text, stays.
    if (text.substr(0, kMark.size()) == kMark)
        text.remove_prefix(kMark.size());
    return text;
}

}  // namespace base
