// Saving and opening built reports, and files that are not built reports.
#include "toolkit/report_file.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace toolkit;

namespace {

// Two pages, the second one empty. The first page has two texts with their fonts and one line of
// width 2.
BuiltReport sample()
{
    BuiltReport r;
    r.pageSize = QSizeF(757.9, 1071.9);
    BuiltPage page;
    page.texts.push_back({QPointF(30, 33), QStringLiteral("Тестируемый: Иванов"),
                          {QStringLiteral("Arial"), 12, true, false, true}});
    page.texts.push_back({QPointF(30.5, 101.25), QStringLiteral("7"), {QStringLiteral("Arial"), 10, true, true, false}});
    page.lines.push_back({QPointF(16, 280), QPointF(736, 280), 2});
    r.pages = {page, BuiltPage{}};
    return r;
}

// Serializes into a memory buffer, so the tests of the byte format touch no file.
QByteArray bytesOf(const BuiltReport& r)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeReport(r, buffer);
    return buffer.data();
}

// Takes the bytes by value because QBuffer needs a non-const array; readReport throws
// ReportFileError on input it refuses.
BuiltReport readBytes(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readReport(buffer);
}

}  // namespace

TEST(ReportFile, SavedReportOpensUnchanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("отчет.frp"));
    saveReportFile(sample(), path);
    // The check relies on BuiltReport's operator==, so every field must survive a save and an
    // open.
    EXPECT_EQ(openReportFile(path), sample());
    // Saving again replaces the file.
    BuiltReport other = sample();
    other.pages.pop_back();
    saveReportFile(other, path);
    EXPECT_EQ(openReportFile(path), other);
}

TEST(ReportFile, DamagedOrForeignFilesAreRefusedWithAMessage)
{
    const QByteArray good = bytesOf(sample());
    // The bad inputs are an empty file, a foreign header, a report cut short by three bytes, and a
    // report with one byte too many.
    std::vector<QByteArray> bad = {QByteArray(), QByteArray("%PDF-1.4 not a report"), good.left(good.size() - 3),
                                   good + "x"};
    // Prefixes of 4, 6, 10 and 30 bytes end inside the header or the first page.
    for (int cut : {4, 6, 10, 30})
        bad.push_back(good.left(cut));
    QByteArray wrongVersion = good;
    // Byte 4 holds the format version; the chart test below expects 1 or 2 there, never 9.
    wrongVersion[4] = 9;
    bad.push_back(wrongVersion);
    QByteArray hugeCount = good;
    // Puts a huge number into the page count. The reader must refuse it rather than try to make
    // that many pages.
    hugeCount.replace(22, 4, QByteArray("\xff\xff\xff\x7f", 4));   // the page count
    bad.push_back(hugeCount);
    QByteArray nanSize = good;
    // The eight bytes from offset 6 become a NaN when read as a little-endian double, inside the
    // page size.
    nanSize.replace(6, 8, QByteArray("\x00\x00\x00\x00\x00\x00\xf8\x7f", 8));
    bad.push_back(nanSize);
    for (const QByteArray& bytes : bad) {
        try {
            readBytes(bytes);
            ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
        } catch (const ReportFileError& e) {
            // Every refusal carries a non-empty message.
            EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
        }
    }
    EXPECT_THROW(readBytes(wrongVersion), ReportFileError);
    try {
        readBytes(wrongVersion);
    } catch (const ReportFileError& e) {
        // The stem "верси" matches any case form of the Russian word for version.
        EXPECT_NE(std::string(e.what()).find("верси"), std::string::npos);
    }
}

TEST(ReportFile, AFileHeavierThanAnyReportIsRefused)
{
    // Each page may hold 1000 texts and 1000 lines, 5000 characters, fonts up to 48 pt.
    const auto pageWith = [](int texts, int length, double points, int lines) {
        // Starts from the sample and replaces the first page's texts and lines.
        BuiltReport r = sample();
        r.pages.front().texts.assign(texts, {QPointF(1, 2), QString(length, QLatin1Char('W')), {QStringLiteral("Arial"), points}});
        r.pages.front().lines.assign(lines, {QPointF(1, 2), QPointF(3, 4), 1});
        return r;
    };
    // These are the limits exactly: 1000 texts at 48 pt with 1000 lines, or a single text of 5000
    // characters.
    for (const BuiltReport& fits : {pageWith(1000, 5, 48, 1000), pageWith(1, 5000, 10, 0)})
        EXPECT_EQ(readBytes(bytesOf(fits)), fits);
    // Each report is one step over a limit: 1001 texts; 2 × 2501 = 5002 characters, over 5000 in
    // total on the page; 48.5 pt; or 1001 lines. writeReport still writes them, and only reading
    // refuses.
    for (const BuiltReport& heavy : {pageWith(1001, 1, 10, 0), pageWith(2, 2501, 10, 0), pageWith(1, 5, 48.5, 0),
                                     pageWith(1, 5, 10, 1001)})
        EXPECT_THROW(readBytes(bytesOf(heavy)), ReportFileError);
}

TEST(ReportFile, UnreadableAndUnwritablePathsFailWithoutTouchingFiles)
{
    QTemporaryDir dir;
    EXPECT_THROW(openReportFile(dir.filePath(QStringLiteral("нет.frp"))), ReportFileError);
    EXPECT_THROW(saveReportFile(sample(), dir.filePath(QStringLiteral("нет/такого/каталога.frp"))), ReportFileError);

    const QString foreign = dir.filePath(QStringLiteral("чужой.frp"));
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a report");
    f.close();
    try {
        openReportFile(foreign);
        FAIL();
    } catch (const ReportFileError& e) {
        // The message names the file that was refused.
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("чужой.frp")), -1);
    }
}

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info {};
    // Returns 0 when stat fails, so the S_ISDIR and S_ISFIFO checks fail on a missing path.
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// An empty string means that the save succeeded.
std::string messageOfSave(const QString& path, const BuiltReport& report = sample())
{
    try {
        saveReportFile(report, path);
    } catch (const ReportFileError& e) {
        return e.what();
    }
    return {};
}

}  // namespace

TEST(ReportFile, SaveRefusesWhatIsNotARegularFileAndWritesOwnerOnly)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("папка.frp"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // The refusal mentions a directory, and the folder is still a directory afterwards.
    EXPECT_NE(messageOfSave(folder).find("каталог"), std::string::npos);
    EXPECT_TRUE(S_ISDIR(modeOf(folder)));

    // Refused before anything is opened: opening a FIFO would block.
    const QString fifo = dir.filePath(QStringLiteral("канал.frp"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_NE(messageOfSave(fifo).find("не обычный файл"), std::string::npos);
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
    // Opening the FIFO is refused as well, so the open cannot block either.
    EXPECT_THROW(openReportFile(fifo), ReportFileError);

    const QString fresh = dir.filePath(QStringLiteral("новый.frp"));
    saveReportFile(sample(), fresh);
    EXPECT_EQ(modeOf(fresh) & 0777, 0600u);
    const QString shared = dir.filePath(QStringLiteral("общий.frp"));
    QFile f(shared);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The existing file is made readable by everyone first; after the save its mode is 0600, so
    // the old mode is not kept.
    ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), 0644), 0);
    saveReportFile(sample(), shared);
    EXPECT_EQ(modeOf(shared) & 0777, 0600u) << "a saved report is the owner's only";
    EXPECT_EQ(openReportFile(shared), sample());

    const std::string missing = messageOfSave(dir.filePath(QStringLiteral("нет/такого.frp")));
    EXPECT_NE(missing.find("не существует"), std::string::npos) << missing;
    // The message is the program's own Russian text, not the system's English error text.
    EXPECT_EQ(missing.find("No such"), std::string::npos) << missing;
}

TEST(ReportFile, FailedSaveKeepsThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("отчет.frp"));
    saveReportFile(sample(), path);
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray previous = before.readAll();
    before.close();

    BuiltReport big = sample();
    // 20000 more copies of the first text make the report far larger than the 64 KiB limit set
    // below.
    for (int i = 0; i < 20000; ++i)
        big.pages[0].texts.push_back(big.pages[0].texts[0]);
    // A file size limit stands for a full disk: lowered for the save only,
    // with the signal that would end the process ignored.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limit = saved;
    limit.rlim_cur = 64 * 1024;
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string message = messageOfSave(path, big);
    // The file size limit is restored before the signal's previous handler, so no write happens
    // under the low limit with SIGXFSZ fatal again.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_NE(message.find("слишком велик"), std::string::npos) << message;
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), previous);
    // QDir::Hidden is included so that a temporary file whose name starts with a dot would also
    // show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("отчет.frp")})
        << "no temporary file is left behind";
}

TEST(ReportFile, ChartShapesReadBackAndPlainReportsKeepTheFirstVersion)
{
    BuiltReport chart = sample();
    chart.pages.pop_back();
    chart.pages[0].fills.push_back({QRectF(438, 165, 138, 360), 225});
    chart.pages[0].polylines.push_back({{QPointF(300, 180), QPointF(346, 210), QPointF(392, 240)}, 2,
                                        StrokeStyle::DashDot});
    chart.pages[0].markers.push_back({QPointF(346, 210), 7, MarkerShape::TriangleDown});
    const QByteArray bytes = bytesOf(chart);
    // Byte 4 is 2 here and 1 for the sample without shapes.
    EXPECT_EQ(bytes[4], 2) << "a report with shapes is written in the version that holds them";
    EXPECT_EQ(readBytes(bytes), chart);
    // A report without shapes is written as before, so earlier copies of the program open it.
    EXPECT_EQ(bytesOf(sample())[4], 1);
    EXPECT_EQ(readBytes(bytesOf(sample())), sample());
    // FPI_SOURCE_DIR is a macro defined at build time. The file is a one-page report kept among
    // the fuzzing corpus inputs.
    QFile earlier(QStringLiteral(FPI_SOURCE_DIR "/fuzz/corpus/report_file/one-page.frp"));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    const BuiltReport opened = readBytes(earlier.readAll());
    ASSERT_EQ(opened.pages.size(), 1u);
    EXPECT_FALSE(opened.pages[0].texts.empty());
    EXPECT_FALSE(opened.pages[0].hasShapes());

    // The last byte is the marker's shape; the polyline's stroke comes before the
    // marker (three numbers and its shape) and the count of markers.
    QByteArray badMarker = bytes;
    // 6 is not accepted as a marker shape.
    badMarker[badMarker.size() - 1] = 6;
    QByteArray badStroke = bytes;
    // The marker takes the last 25 bytes and the count of markers the 4 before them, so for a size
    // N the stroke byte is at N − 30; 17 is not accepted as a stroke.
    badStroke[badStroke.size() - 25 - 4 - 1] = 17;
    const auto tooManyPoints = [&] {
        BuiltReport r = chart;
        // Three polylines of 700 points put 2100 points on one page, more than the reader accepts.
        r.pages[0].polylines.assign(3, {std::vector<QPointF>(700, QPointF(1, 2)), 1, StrokeStyle::Solid});
        return bytesOf(r);
    };
    // Cutting the last five bytes ends the file inside the last marker.
    for (const QByteArray& bad : {badMarker, badStroke, bytes.left(bytes.size() - 5), tooManyPoints()}) {
        try {
            readBytes(bad);
            ADD_FAILURE() << "accepted a damaged chart of " << bad.size() << " bytes";
        } catch (const ReportFileError& e) {
            // Every kind of chart damage gives the same generic message.
            EXPECT_EQ(std::string(e.what()), "Файл не является файлом отчета или поврежден");
        }
    }
}
