/*
 * Decodes raw Paradox field bytes into integers, doubles and ISO-formatted text. Each text decoder
 * returns nullopt for out-of-range or malformed bytes instead of throwing, leaving the caller to
 * name the record and field. Memo values are located in the memo file's bytes from a field's
 * ten-byte locator. TextDecoder maps single-byte code-page text to UTF-8 through a 128-entry table
 * for bytes 0x80–0xFF.
 */
#include "store/paradox/paradox_values.h"

#include "base/utf8.h"
#include "store/paradox/code_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace store::paradox {

namespace {

// 24 × 60 × 60 × 1000 milliseconds.
constexpr std::int64_t kMsPerDay = 86400000;

// Most significant byte first; n may be at most 8.
std::uint64_t bigEndian(const unsigned char* p, int n)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

std::uint32_t littleEndian32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Returns nullopt instead of reading past the end of the memo bytes.
std::optional<std::string> slice(const std::vector<unsigned char>& bytes, std::size_t start, std::uint32_t size)
{
    if (start + size > bytes.size())
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes.data() + start), size);
}

}  // namespace

bool allZero(const unsigned char* p, int n)
{
    return std::all_of(p, p + n, [](unsigned char b) { return b == 0; });
}

std::int64_t storedInteger(const unsigned char* p, int n)
{
    // Flipping the sign bit restores two's complement, then the value is sign-extended. For n = 2:
    // 80 05 gives 0x0005 = 5, and 7F FB gives 0xFFFB - 0x10000 = -5.
    const std::uint64_t signBit = std::uint64_t(1) << (8 * n - 1);
    const std::uint64_t raw = bigEndian(p, n) ^ signBit;
    return (raw & signBit) ? std::int64_t(raw) - std::int64_t(signBit << 1) : std::int64_t(raw);
}

double storedNumber(const unsigned char* p)
{
    unsigned char b[8];
    std::copy(p, p + 8, b);
    // Bit 7 set marks a positive number, and clearing it leaves the IEEE double; otherwise every
    // byte was complemented, so complementing again restores it. 1.0 is stored as BF F0 00…, and
    // -1.0 as 40 0F FF….
    if (b[0] & 0x80)
        b[0] &= 0x7F;
    else
        for (unsigned char& x : b)
            x = static_cast<unsigned char>(~x);
    const std::uint64_t bits = bigEndian(b, 8);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::optional<std::string> isoDate(std::int64_t day)
{
    constexpr std::int64_t kLastDay = 3652059;   // 31 December 9999
    if (day < 1 || day > kLastDay)
        return std::nullopt;
    // The civil date from the days since 1 March of year 0, of which 1 January 0001 is day 306.
    const std::int64_t z = day - 1 + 306;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    const int y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    return std::string(text);
}

std::optional<std::string> isoTime(std::int64_t ms)
{
    if (ms < 0 || ms >= kMsPerDay)
        return std::nullopt;
    const int seconds = int(ms / 1000);
    char text[32];
    // 45296789 ms gives 45296 s, which is 12:34:56, and a remainder of 789 appends ".789".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    std::string result = text;
    if (ms % 1000 != 0) {
        std::snprintf(text, sizeof text, ".%03d", int(ms % 1000));
        result += text;
    }
    return result;
}

std::optional<std::string> isoTimestamp(double ms)
{
    // The bound is one day past kLastDay. Rounding may still reach it, which isoDate then refuses.
    // A moment within day 0 also gets no date, since day 0 is out of range.
    if (!std::isfinite(ms) || ms < 0 || ms >= 3652060.0 * kMsPerDay)
        return std::nullopt;
    const std::int64_t whole = std::llround(ms);
    const auto date = isoDate(whole / kMsPerDay);
    if (!date)
        return std::nullopt;
    // whole is non-negative, so its remainder is always inside one day and isoTime yields a value.
    return *date + " " + *isoTime(whole % kMsPerDay);
}

// Byte 0 holds the sign (bit 7 set for positive) and the number of decimals;
// 32 digits follow, complemented for negative numbers.
std::optional<std::string> decimalText(const unsigned char* p, int decimals)
{
    // The low six bits must match the field's declared decimals, or the bytes are refused.
    if ((p[0] & 0x3F) != decimals)
        return std::nullopt;
    const bool negative = !(p[0] & 0x80);
    const unsigned flip = negative ? 0x0F : 0x00;
    std::string whole;
    std::string fraction;
    for (int i = 2; i < 34; ++i) {
        // Digits occupy bytes 1 to 16, high nibble first. With decimals 2, the last two digits
        // form the fraction, so "…0001250" becomes "12.50".
        const unsigned nibble = ((i % 2) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)) ^ flip;
        if (nibble > 9)
            return std::nullopt;
        (i < 34 - decimals ? whole : fraction) += char('0' + nibble);
    }
    // Leading zeros are dropped, but at least "0" remains before the point.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.empty())
        whole = "0";
    return (negative ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
}

std::uint32_t memoLength(const unsigned char* locator) { return littleEndian32(locator + 4); }

// The locator holds the value's offset in the memo file (in 4 KB blocks) with
// an index in its low byte. A block of type 2 holds one value after a 9-byte
// header; a block of type 3 holds up to 64 small values listed in a table
// after its 12-byte header, 5 bytes per entry (start and length in 16-byte units).
std::optional<std::string> memoValue(const std::vector<unsigned char>& memoFile, const unsigned char* locator)
{
    const std::uint32_t pointer = littleEndian32(locator);
    const std::uint32_t size = memoLength(locator);
    // Clearing the low byte gives the block's offset in the file. Offset 0 is refused, and at
    // least a 12-byte block header must fit.
    const std::size_t offset = pointer & 0xFFFFFF00u;
    const unsigned index = pointer & 0xFFu;
    if (offset == 0 || offset + 12 > memoFile.size())
        return std::nullopt;
    const unsigned blockType = memoFile[offset];
    if (blockType == 2 && index == 0xFF) {
        // The length stored in the block must agree with the locator's length.
        if (littleEndian32(&memoFile[offset + 3]) != size)
            return std::nullopt;
        return slice(memoFile, offset + 9, size);
    }
    if (blockType == 3 && index < 64) {
        const std::size_t entry = offset + 12 + index * 5;
        if (entry + 5 > memoFile.size())
            return std::nullopt;
        // The entry's second byte counts 16-byte units plus one, and its fifth byte adds the
        // remainder. Bytes 3 and 5 give (3 - 1) × 16 + 5 = 37.
        const std::int64_t stored = (std::int64_t(memoFile[entry + 1]) - 1) * 16 + memoFile[entry + 4];
        if (stored != std::int64_t(size))
            return std::nullopt;
        return slice(memoFile, offset + std::size_t(memoFile[entry]) * 16, size);
    }
    return std::nullopt;
}

// codePage_ is declared before upperHalf_, so the lookup sees 866 when the header gave 0.
TextDecoder::TextDecoder(int codePage)
    : codePage_(codePage == 0 ? 866 : codePage), upperHalf_(upperHalfOf(codePage_))
{
}

std::string TextDecoder::decode(const char* data, std::size_t length) const
{
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte < 0x80) {
            out += char(byte);
            continue;
        }
        const char16_t c = upperHalf_[byte - 0x80];
        // A zero table entry marks an undefined byte.
        out += base::utf8Char(c != 0 ? char32_t(c) : base::kBadChar);
    }
    return out;
}

}  // namespace store::paradox
