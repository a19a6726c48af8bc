#pragma once
// Built reports saved to and opened from files ("Файл отчета", *.frp): a magic
// header, a format version, then the pages.

#include "toolkit/report_model.h"

#include <functional>
#include <stdexcept>
#include <string>

class QIODevice;

namespace toolkit {

// A file that cannot be written, read, or is not a built report; the message
// is ready for the operator.
class ReportFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

extern const char* const kReportFileFilter;   // "Файл отчета (*.frp)"

// What one report file may hold, far beyond any report the program builds; a
// file beyond it is damaged or made to stall the preview, and is refused. The
// preview draws the heaviest page within these bounds in a fraction of a second.
struct ReportFileLimits {
    static constexpr quint32 pages = 10000;
    static constexpr quint32 textsPerPage = 1000;
    static constexpr quint32 linesPerPage = 1000;
    static constexpr quint32 fillsPerPage = 1000;
    static constexpr quint32 polylinesPerPage = 1000;
    static constexpr quint32 pointsPerPage = 2000;   // of all its polylines together
    static constexpr quint32 markersPerPage = 1000;
    static constexpr int charactersPerPage = 5000;
    static constexpr double largestPointSize = 48;
};

void writeReport(const BuiltReport& report, QIODevice& device);
BuiltReport readReport(QIODevice& device);   // raises ReportFileError

// Whole files. Saving refuses a path that exists and is not a regular file,
// writes a temporary file beside it, readable and writable by its owner only,
// and replaces the file only once everything is written and flushed; after a
// failure the previous file is unchanged. Opening refuses anything but a
// regular file. Failures raise ReportFileError with a Russian message naming
// the file.
void saveReportFile(const BuiltReport& report, const QString& path);
BuiltReport openReportFile(const QString& path);

// Any other file the program writes, saved as a report is: `write` fills the
// temporary file and raises ReportFileError when the device fails (the file
// is then named in the message); whatever else it raises passes through.
// Either way the previous file stays unchanged.
void saveCheckedFile(const QString& path, const std::function<void(QIODevice&)>& write);

// What the program may never replace with a report or any file it saves (its own tables, say):
// given the path, the Russian reason it is refused, or an empty text. Saving
// asks it first. By default nothing more is refused.
void setReportTargetCheck(std::function<std::string(const QString& path)> check);

}  // namespace toolkit
