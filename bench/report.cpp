// The result report: building the page from a stored row, and writing it as
// PDF; the preview drawing the heaviest page a report file may hold.
#include "report/result_report.h"
#include "store/result_table.h"
#include "toolkit/report_file.h"
#include "toolkit/report_render.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// A results table in a scratch directory holding one row, current.
struct OneResult {
    OneResult()
    {
        store::createTableFile(dir.path().toStdString() + "/Result.db", store::resultColumnsSql());
        table.setDirectoryPath(dir.path().toStdString());
        table.declareFields(store::resultFields());
        table.open();
        store::appendResultRow(table, "Константинопольский", "Александр", "Александрович",
                               {5, 7, 3, 9, 1, 2, 4, 6, 8, 5, 4, 6}, {2024, 3, 5});
    }
    QTemporaryDir dir;
    store::Table table{"Result.db"};
};

void BuildResultPage(benchmark::State& state)
{
    OneResult result;
    for (auto _ : state)
        benchmark::DoNotOptimize(report::buildResultPage(result.table));
}
BENCHMARK(BuildResultPage)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

void WriteResultPdf(benchmark::State& state)
{
    OneResult result;
    const toolkit::BuiltReport page = report::buildResultPage(result.table);
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        toolkit::writePdf(page, buffer);
        benchmark::DoNotOptimize(buffer.size());
    }
}
BENCHMARK(WriteResultPdf)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The heaviest page a report file may hold: all the characters it may have,
// in runs of 20 at the largest size, all where the preview shows them.
toolkit::BuiltReport heaviestPage()
{
    using Limits = toolkit::ReportFileLimits;
    toolkit::BuiltReport report;
    report.pageSize = QSizeF(toolkit::unitsFromMm(210), toolkit::unitsFromMm(297));
    toolkit::BuiltPage page;
    for (int i = 0; i < Limits::charactersPerPage / 20; ++i)
        page.texts.push_back({QPointF(10 + i % 50, 10 + i % 70), QString(20, QLatin1Char('W')),
                              toolkit::ReportFont{QStringLiteral("Arial"), Limits::largestPointSize}});
    report.pages.push_back(page);
    return report;
}

// The preview of that page: the whole window at 100 % (argument 0), a strip
// scrolled into view (1), the whole window at 200 % (2).
void PaintHeaviestPage(benchmark::State& state)
{
    const toolkit::BuiltReport report = heaviestPage();
    QImage image(800, 1000, QImage::Format_ARGB32_Premultiplied);
    const QRectF exposed = state.range(0) == 1 ? QRectF(0, 960, 800, 40) : QRectF(image.rect());
    const double scale = state.range(0) == 2 ? 2.0 : 1.0;
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setClipRect(exposed);
        toolkit::renderPage(report, 0, painter, scale, QPointF(), exposed);
    }
}
BENCHMARK(PaintHeaviestPage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
