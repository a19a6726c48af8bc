#pragma once
// A table file damaged as one changed byte on a disk would damage it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace tabledamage {

inline unsigned bigEndian(const std::string& bytes, size_t at, int count)
{
    unsigned value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// The length of the variable-length number at `at`.
inline size_t varintLength(const std::string& bytes, size_t at)
{
    size_t n = 1;
    while (n < 9 && (static_cast<unsigned char>(bytes[at + n - 1]) & 0x80))
        ++n;
    return n;
}

// Gives the second row of the first leaf page of the file's first table (the
// one named after the file, made before the change log beside it, so its
// root is page 2) the row number of the first, as one changed byte or three
// would: the b-tree then repeats a row number, and a walk asking for the row
// after it gets it again.
inline void repeatARowNumber(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t pageSize = bigEndian(bytes, 16, 2);
    size_t page = pageSize;   // page 2
    // Down the leftmost child of each interior page: the first cell's page number.
    while (page + pageSize <= bytes.size() && bytes[page] == 0x05)
        page = (bigEndian(bytes, page + bigEndian(bytes, page + 12, 2), 4) - 1) * pageSize;
    ASSERT_TRUE(page + pageSize <= bytes.size() && bytes[page] == 0x0d && bigEndian(bytes, page + 3, 2) >= 2)
        << "no leaf page with two rows at the start of the table in " << path;
    size_t rowid[2];
    for (int i = 0; i < 2; ++i) {
        const size_t cell = page + bigEndian(bytes, page + 8 + 2 * static_cast<size_t>(i), 2);
        rowid[i] = cell + varintLength(bytes, cell);
    }
    const size_t length = varintLength(bytes, rowid[0]);
    ASSERT_EQ(length, varintLength(bytes, rowid[1]));
    bytes.replace(rowid[1], length, bytes.substr(rowid[0], length));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace tabledamage
