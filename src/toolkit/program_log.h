#pragma once
// The program's log, for the administrator: the technical detail of every
// failure (the server, its port, the library's own words, the file), which the
// operator is spared. Lines go to the standard error stream and, once a file
// is given, are appended to it with the date and time.

#include <QString>

namespace toolkit {

// Appends the log to the file at `path` from now on, opened at the first line:
// made owner-only when it is new; a file grown past a megabyte is moved aside to `path` + ".1" first.
// A path that is not a regular file (a link, a device, a directory) is not
// written, nor is a file that cannot be opened, nor an empty path: the log
// then goes to the standard error stream only. Qt's idle notes (a missing
// runtime directory) are dropped either way.
void writeLogTo(const QString& path);

// One line of detail in the log.
void logDetail(const QString& text);

}  // namespace toolkit
