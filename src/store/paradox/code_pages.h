#pragma once
// The single-byte code pages Paradox tables are read in: DOS 437, 850, 852,
// 855 and 866, Windows 1250, 1251 and 1252.

#include <vector>

namespace store::paradox {

// The characters of bytes 0x80..0xFF in `codePage` (0 for a byte it leaves
// undefined), or null for a code page not known here.
const char16_t* upperHalfOf(int codePage);

// Every code page known here, for the tests.
std::vector<int> knownCodePages();

}  // namespace store::paradox
