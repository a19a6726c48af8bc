#pragma once
// Where an output file may go: never onto a table file of a data directory
// or its journal files, another SQLite database or anything but a regular
// file, however the path reaches it (a symbolic link, a hard link, ".."). The
// one check for what fpi-data writes and for the reports the program saves.

#include <cstdint>
#include <string>

namespace store {

struct CheckedTarget {
    std::string file;      // the file that would be replaced: links and ".." resolved
    std::string problem;   // why it may not be, in Russian; empty when it may
};

// Checks, before anything is opened for writing, that `path` may be replaced
// by an output of a program working on the data directory `dataDirectory`.
// Refused: an existing path that is not a regular file; a table file of that
// directory or its -wal, -shm or -journal companion, however it is reached
// (same device and inode, or the same name in the same directory); any
// existing SQLite database; a companion of an existing SQLite database.
CheckedTarget checkedOutputTarget(const std::string& path, const std::string& dataDirectory);

// True when the file known by its device and inode numbers (an open standard
// output, say) is a table file of the data directory or a companion of one.
bool isDataDirectoryTable(std::uint64_t device, std::uint64_t inode, const std::string& dataDirectory);

}  // namespace store
