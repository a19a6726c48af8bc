// The UTF-8 and CSV helpers every layer uses, on any bytes: decoding never
// runs past the text, well-formed text decodes and encodes back to itself,
// prefixes are prefixes of whole characters, and a CSV field reads back as
// the text it was made from.
#include "base/csv.h"
#include "base/utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fputs(what, stderr);
        std::fputc('\n', stderr);
        std::abort();
    }
}

bool isPrefix(std::string_view part, std::string_view whole)
{
    return part.data() == whole.data() && part.size() <= whole.size();
}

// The text of one CSV field as a spreadsheet reads it.
std::string unquoted(std::string_view field, char separator)
{
    if (field.empty() || field.front() != '"') {
        require(field.find_first_of(std::string("\"\r\n") + separator) == std::string_view::npos,
                "an unquoted CSV field holds a quote, a line break or the separator");
        return std::string(field);
    }
    require(field.size() >= 2 && field.back() == '"', "a quoted CSV field does not end with a quote");
    std::string text;
    for (std::size_t i = 1; i + 1 < field.size(); ++i) {
        if (field[i] == '"') {
            require(i + 2 < field.size() && field[i + 1] == '"', "a lone quote inside a quoted CSV field");
            ++i;
        }
        text += field[i];
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the separator and the prefix length; the rest is the text.
    const char separator = ",;\t"[data[0] % 3];
    const std::size_t count = data[0] / 3 % 40;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const bool valid = base::validUtf8(text);
    std::string encoded;
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < text.size(); ++characters) {
        const std::size_t at = pos;
        const char32_t c = base::nextUtf8Char(text, pos);
        require(pos > at && pos <= text.size(), "decoding did not move on within the text");
        require(c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF), "decoded a value that is no character");
        encoded += base::utf8Char(c);
    }
    if (valid) {
        require(encoded == text, "well-formed UTF-8 does not encode back to itself");
        require(base::utf8Length(text) == characters, "the length of well-formed text is not its characters");
    }
    require(base::validUtf8(encoded), "decoded characters do not encode as well-formed UTF-8");

    const std::string_view prefix = base::utf8Prefix(text, count);
    require(isPrefix(prefix, text), "utf8Prefix is not a prefix");
    const std::size_t length = base::utf8Length(text);
    require(base::utf8Length(prefix) == (count < length ? count : length), "utf8Prefix holds the wrong count");
    const std::string_view whole = base::utf8PrefixOfWholeSigns(text, count);
    require(isPrefix(whole, prefix), "utf8PrefixOfWholeSigns is longer than utf8Prefix");
    if (valid)
        require(base::validUtf8(prefix) && base::validUtf8(whole), "a prefix of well-formed text cuts a character");

    const std::string_view bare = base::withoutByteOrderMark(text);
    require(bare.data() + bare.size() == text.data() + text.size() && text.size() - bare.size() <= 3,
            "withoutByteOrderMark is not the text's end");

    const std::string field = base::csvField(text, separator);
    const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    require(unquoted(field, separator) == (formula ? "'" + std::string(text) : std::string(text)),
            "a CSV field does not read back as its text");
    return 0;
}
