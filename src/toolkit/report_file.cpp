/*
 * Serialises built reports with QDataStream in a fixed little-endian, double-precision layout, and
 * reads them back with every count and number checked. Counts are checked against ReportFileLimits
 * and numbers against fixed ranges, so a damaged or oversized file raises ReportFileError instead
 * of reaching the preview. The version written depends on content: version 1 when no page has
 * shapes, version 2 otherwise. Reading accepts both versions. Every whole-file save goes through
 * one routine: it checks the target, writes through QSaveFile with owner-only permissions and
 * commits only at the end. Opening checks the path, reads the file and prefixes any error with the
 * file name.
 */
#include "toolkit/report_file.h"

#include "base/system_error.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace toolkit {

const char* const kReportFileFilter = "Файл отчета (*.frp)";

namespace {

constexpr quint32 kMagic = 0x46504952;   // "FPIR"
// Version 2 adds the shapes of charts to each page. A report without them is
// still written in version 1, which earlier copies of the program open.
constexpr quint16 kVersionOfTextsAndLines = 1;
constexpr quint16 kVersionWithShapes = 2;
using Limits = ReportFileLimits;

const QString kDamaged = QStringLiteral("Файл не является файлом отчета или поврежден");

// Writer and reader share these settings; changing any of them would make existing files
// unreadable.
void setUp(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_6_0);
    s.setByteOrder(QDataStream::LittleEndian);
    s.setFloatingPointPrecision(QDataStream::DoublePrecision);
}

[[noreturn]] void damaged() { throw ReportFileError(kDamaged.toStdString()); }

void check(const QDataStream& s)
{
    if (s.status() != QDataStream::Ok)
        damaged();
}

// A stream failure, NaN, infinity or a value outside the inclusive range [low, high] all count as
// damage.
double readNumber(QDataStream& s, double low, double high)
{
    double v = 0;
    s >> v;
    check(s);
    if (!std::isfinite(v) || v < low || v > high)
        damaged();
    return v;
}

// Coordinates may lie a little off the sheet, never wildly.
double readCoordinate(QDataStream& s) { return readNumber(s, -1e5, 1e5); }

// The two reads are separate statements because the order in which constructor arguments are
// evaluated is unspecified, and x must be read first.
QPointF readPoint(QDataStream& s)
{
    const double x = readCoordinate(s);
    return QPointF(x, readCoordinate(s));
}

// Each count is bounded before it drives a loop, so a damaged count cannot make the reader run on
// or fill memory.
quint32 readCount(QDataStream& s, quint32 max)
{
    quint32 n = 0;
    s >> n;
    check(s);
    if (n > max)
        damaged();
    return n;
}

void writeFont(QDataStream& s, const ReportFont& f)
{
    s << f.family << f.pointSize << f.bold << f.italic << f.underline;
}

// Field order must match writeFont. A truncated family or flag leaves the stream status bad, and
// the final check rejects it.
ReportFont readFont(QDataStream& s)
{
    ReportFont f;
    s >> f.family;
    f.pointSize = readNumber(s, 1, Limits::largestPointSize);
    s >> f.bold >> f.italic >> f.underline;
    check(s);
    return f;
}

// Written after a page's lines, in version 2 only. Fills are written as x, y, width, height and a
// grey byte. Each polyline is written as its point count, its points, its thickness and a style
// byte. Markers are written as centre, size and a shape byte.
void writeShapes(QDataStream& s, const BuiltPage& page)
{
    s << quint32(page.fills.size());
    for (const FillRun& fill : page.fills)
        s << fill.rect.x() << fill.rect.y() << fill.rect.width() << fill.rect.height() << fill.gray;
    s << quint32(page.polylines.size());
    for (const PolylineRun& line : page.polylines) {
        s << quint32(line.points.size());
        for (const QPointF& point : line.points)
            s << point.x() << point.y();
        s << line.thickness << quint8(line.style);
    }
    s << quint32(page.markers.size());
    for (const MarkerRun& marker : page.markers)
        s << marker.center.x() << marker.center.y() << marker.size << quint8(marker.shape);
}

// One of `count` kinds stored as a byte.
quint8 readKind(QDataStream& s, int count)
{
    quint8 kind = 0;
    s >> kind;
    check(s);
    // Rejects any byte that names no enumerator, for example 6 when there are six stroke styles.
    if (kind >= count)
        damaged();
    return kind;
}

// Mirrors writeShapes. Fill sizes must be non-negative. The points of all polylines on a page are
// summed against pointsPerPage. Two polylines of 1500 points each are therefore refused, although
// each alone is within the limit.
void readShapes(QDataStream& s, BuiltPage& page)
{
    for (quint32 n = readCount(s, Limits::fillsPerPage); n > 0; --n) {
        FillRun fill;
        const QPointF topLeft = readPoint(s);
        const double width = readNumber(s, 0, 1e5);
        fill.rect = QRectF(topLeft, QSizeF(width, readNumber(s, 0, 1e5)));
        s >> fill.gray;
        check(s);
        page.fills.push_back(fill);
    }
    quint32 points = 0;
    for (quint32 n = readCount(s, Limits::polylinesPerPage); n > 0; --n) {
        PolylineRun line;
        const quint32 count = readCount(s, Limits::pointsPerPage);
        points += count;
        if (points > Limits::pointsPerPage)
            damaged();
        for (quint32 k = 0; k < count; ++k)
            line.points.push_back(readPoint(s));
        line.thickness = readNumber(s, 0, 1000);
        line.style = StrokeStyle(readKind(s, kStrokeStyleCount));
        page.polylines.push_back(std::move(line));
    }
    for (quint32 n = readCount(s, Limits::markersPerPage); n > 0; --n) {
        MarkerRun marker;
        marker.center = readPoint(s);
        marker.size = readNumber(s, 0, 1000);
        marker.shape = MarkerShape(readKind(s, kMarkerShapeCount));
        page.markers.push_back(marker);
    }
}

bool anyShapes(const BuiltReport& report)
{
    return std::any_of(report.pages.begin(), report.pages.end(), [](const BuiltPage& p) { return p.hasShapes(); });
}

// Why a file operation failed, in Russian: the system's reason when the
// operation left one in errno, otherwise the kind of failure Qt reports.
std::string reasonOf(int error, QFileDevice::FileError kind)
{
    // errno names the system's cause. Callers zero it before each operation, so a stale value is
    // not blamed.
    if (error != 0)
        return base::systemErrorText(error);
    switch (kind) {
    case QFileDevice::OpenError: return "файл не удалось открыть";
    case QFileDevice::PermissionsError: return "нет прав доступа";
    case QFileDevice::ResourceError: return "не хватает места на диске или другого ресурса";
    case QFileDevice::WriteError: return "ошибка записи";
    case QFileDevice::ReadError: return "ошибка чтения";
    case QFileDevice::RenameError: return "новый файл не удалось поставить на место прежнего";
    default: return "ошибка ввода-вывода";
    }
}

[[noreturn]] void saveFailed(const QString& path, const std::string& reason)
{
    throw ReportFileError("Не удалось записать файл " + path.toStdString() + ": " + reason + ". Прежний файл не изменен.");
}

// A directory, a FIFO or a device is never opened as a report file: a FIFO
// would block, a device would be replaced by a file.
std::function<std::string(const QString&)>& targetCheck()
{
    // A function-local static, so the hook exists on first use. It stays empty until
    // setReportTargetCheck fills it, and while it is empty nothing more is refused.
    static std::function<std::string(const QString&)> check;
    return check;
}

// Only a path that exists and is not a regular file is refused. A missing path passes, so a new
// file can be created. QFileInfo follows symbolic links, so a link to a regular file passes.
void requireRegularFile(const QString& path, const char* action)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw ReportFileError(std::string(action) + " " + path.toStdString() + ": " +
                              (info.isDir() ? "это каталог, а не файл" : "это не обычный файл (канал или устройство)"));
}

}  // namespace

void writeReport(const BuiltReport& report, QIODevice& device)
{
    QDataStream s(&device);
    setUp(s);
    const quint16 version = anyShapes(report) ? kVersionWithShapes : kVersionOfTextsAndLines;
    // Header: magic, version, page width and height, then the page count. Each page then holds its
    // texts (point, string, font) and its lines (two points, thickness). A single page with any
    // shape moves the whole file to version 2.
    s << kMagic << version << report.pageSize.width() << report.pageSize.height() << quint32(report.pages.size());
    for (const BuiltPage& page : report.pages) {
        s << quint32(page.texts.size());
        for (const TextRun& run : page.texts) {
            s << run.position.x() << run.position.y() << run.text;
            writeFont(s, run.font);
        }
        s << quint32(page.lines.size());
        for (const LineRun& line : page.lines)
            s << line.from.x() << line.from.y() << line.to.x() << line.to.y() << line.thickness;
        if (version == kVersionWithShapes)
            writeShapes(s, page);
    }
    // Stream errors are checked once, after everything has been written.
    if (s.status() != QDataStream::Ok)
        throw ReportFileError("Не удалось записать файл отчета");
}

BuiltReport readReport(QIODevice& device)
{
    QDataStream s(&device);
    setUp(s);
    quint32 magic = 0;
    quint16 version = 0;
    s >> magic >> version;
    check(s);
    if (magic != kMagic)
        damaged();
    // An unknown version gets its own message rather than the general text for damage.
    if (version != kVersionOfTextsAndLines && version != kVersionWithShapes)
        throw ReportFileError("Файл отчета записан в неизвестной версии формата");
    BuiltReport report;
    const double width = readNumber(s, 1, 1e5);
    report.pageSize = QSizeF(width, readNumber(s, 1, 1e5));
    const quint32 pages = readCount(s, Limits::pages);
    for (quint32 p = 0; p < pages; ++p) {
        BuiltPage page;
        qsizetype characters = 0;
        // Characters are summed over a page's texts as they are read. With runs of 6 characters,
        // the 834th run fails, because 5004 exceeds 5000.
        for (quint32 n = readCount(s, Limits::textsPerPage); n > 0; --n) {
            TextRun run;
            run.position = readPoint(s);
            s >> run.text;
            characters += run.text.size();
            if (characters > Limits::charactersPerPage)
                damaged();
            run.font = readFont(s);
            page.texts.push_back(run);
        }
        for (quint32 n = readCount(s, Limits::linesPerPage); n > 0; --n) {
            LineRun line;
            line.from = readPoint(s);
            line.to = readPoint(s);
            line.thickness = readNumber(s, 0, 1000);
            page.lines.push_back(line);
        }
        if (version == kVersionWithShapes)
            readShapes(s, page);
        report.pages.push_back(std::move(page));
    }
    // Bytes left after the last page count as damage too.
    if (!s.atEnd())
        damaged();
    return report;
}

void setReportTargetCheck(std::function<std::string(const QString& path)> check)
{
    targetCheck() = std::move(check);
}

namespace {

// The one way a file is saved: checked, written to a temporary file beside
// it, owner-only, put in place only once complete.
void saveThrough(const QString& path, const char* refusal, const std::function<void(QIODevice&)>& write)
{
    // The regular-file check comes first, then the caller's hook, and both run before anything is
    // opened, so a refused path is never touched.
    requireRegularFile(path, refusal);
    if (targetCheck())
        if (const std::string problem = targetCheck()(path); !problem.empty())
            throw ReportFileError("Файл «" + path.toStdString() + "» не будет записан: " + problem + ".");
    QSaveFile file(path);
    // errno is cleared before each step whose failure reasonOf explains.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        throw ReportFileError("Не удалось открыть для записи файл " + path.toStdString() + ": " +
                              reasonOf(errno, file.error()));
    // Permissions are set while QSaveFile still writes to its temporary file, before any data goes
    // in.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        saveFailed(path, reasonOf(errno, file.error()));
    // Only a ReportFileError is turned into a message naming the file; other exceptions escape. In
    // every case the QSaveFile is destroyed without a commit, so the previous file remains.
    try {
        write(file);
    } catch (const ReportFileError&) {
        saveFailed(path, reasonOf(errno, file.error()));
    }
    errno = 0;
    // commit flushes the temporary file and renames it over the target; a false result leaves the
    // target as it was.
    if (!file.commit())
        saveFailed(path, reasonOf(errno, file.error()));
}

}  // namespace

void saveReportFile(const BuiltReport& report, const QString& path)
{
    saveThrough(path, "Нельзя записать отчет в", [&report](QIODevice& device) { writeReport(report, device); });
}

void saveCheckedFile(const QString& path, const std::function<void(QIODevice&)>& write)
{
    saveThrough(path, "Нельзя записать файл", write);
}

BuiltReport openReportFile(const QString& path)
{
    requireRegularFile(path, "Нельзя открыть как отчет");
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        throw ReportFileError("Не удалось открыть файл " + path.toStdString() + ": " + reasonOf(errno, file.error()));
    try {
        return readReport(file);
    } catch (const ReportFileError& e) {
        // The path is prepended to the reader's message, so the operator sees which file is at
        // fault.
        throw ReportFileError(path.toStdString() + ": " + e.what());
    }
}

}  // namespace toolkit
