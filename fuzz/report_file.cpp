// Saved report files (*.frp): any bytes are read as a report or refused with
// ReportFileError, and a report that was read is written and read back unchanged.
#include "toolkit/report_file.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

toolkit::BuiltReport read(const QByteArray& bytes)
{
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    return toolkit::readReport(device);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    toolkit::BuiltReport report;
    try {
        report = read(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const toolkit::ReportFileError&) {
        return 0;
    }
    QBuffer written;
    written.open(QIODevice::WriteOnly);
    toolkit::writeReport(report, written);
    // A report saved from the preview is opened again as it was saved.
    if (!(read(written.data()) == report)) {
        std::fputs("a report read from a file is not read back as written\n", stderr);
        std::abort();
    }
    return 0;
}
