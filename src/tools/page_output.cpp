/*
 * Shared parts for commands that draw a page about one stored result. They create an offscreen Qt
 * application, read the result row from Result.db, and pick the format from the file extension.
 * buildResultPage finds the row by NN, passes the positioned table to the caller's build function,
 * then warns about damaged values. writePageFile renders the page into memory and writes it only
 * through replaceFile on a checked OutputTarget.
 */
#include "tools/page_output.h"

#include "store/result_table.h"
#include "store/table/table.h"
#include "toolkit/program_log.h"
#include "toolkit/qt_translations.h"
#include "toolkit/report_picture.h"
#include "toolkit/report_render.h"
#include "tools/commands.h"

#include <QBuffer>
#include <QString>

#include <iostream>

namespace tools {

// Returns null when an application already exists, so the caller keeps the returned pointer alive
// while drawing. argc and argv are static because Qt requires them to stay valid for the
// application's lifetime. The offscreen platform needs no display.
std::unique_ptr<QGuiApplication> guiApplication()
{
    if (QCoreApplication::instance())
        return nullptr;
    static int argc = 3;
    static char name[] = "fpi-data";
    static char platformOption[] = "-platform";
    static char platform[] = "offscreen";
    static char* argv[] = {name, platformOption, platform, nullptr};
    // Set before the application is created, so Qt's notes during start-up stay off the command's
    // output.
    toolkit::writeLogTo(QString());   // Qt's own notes stay out of the command's messages
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    toolkit::useRussianWhereNoLanguage();
    return app;
}

namespace {

// Names each value of the current result that does not fit its field; true
// when there was any.
bool warnDamagedValues(const store::Table& results, std::int64_t number)
{
    // Checks every declared field of the current row and reports each damaged value, not just the
    // first.
    bool any = false;
    for (const store::FieldDef& field : results.fields())
        if (const std::string problem = store::storedValueProblem(field, results.field(field.name)); !problem.empty()) {
            warnDamagedValue(std::to_string(number), field.name, problem);
            any = true;
        }
    return any;
}

}  // namespace

// Opens Result.db read-only. It returns false, with a message on standard error, when the number
// is missing or anything throws; `page` and `damaged` are set only when it returns true.
bool buildResultPage(const std::string& directory, std::int64_t number,
                     const std::function<toolkit::BuiltReport(store::Table&)>& build, toolkit::BuiltReport& page,
                     bool& damaged)
{
    try {
        store::Table results("Result.db");
        results.setDirectoryPath(directory);
        results.declareFields(store::resultFields());
        results.setReadOnly(true);
        results.open();
        // The message names the table's file path, so the user sees which directory was searched.
        if (!results.locate("NN", store::Value(number))) {
            std::cerr << "Результат с номером " << number << " не найден в " << results.filePath() << "\n";
            return false;
        }
        page = build(results);
        // Damaged values do not stop the page; they are only reported and flagged for the caller's
        // exit status.
        damaged = warnDamagedValues(results, number);
        return true;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return false;
    }
}

// The extension is matched without regard to case, so "REPORT.PDF" gives Pdf. Any other extension
// gives nullopt for the caller to refuse.
std::optional<PageFormat> pageFormatOf(const std::string& path)
{
    const QString name = QString::fromStdString(path);
    if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return PageFormat::Pdf;
    if (name.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        return PageFormat::Svg;
    if (name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return PageFormat::Png;
    return std::nullopt;
}

// The page is made in memory (a page is small) and written through the checked replacement.
bool writePageFile(const toolkit::BuiltReport& page, PageFormat format, const OutputTarget& target)
{
    // Declared outside the try so the buffer's target outlives it.
    QByteArray bytes;
    try {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        switch (format) {
        case PageFormat::Pdf: toolkit::writePdf(page, buffer); break;
        case PageFormat::Svg: toolkit::writeSvg(page, 0, buffer); break;
        case PageFormat::Png: toolkit::writePng(page, 0, buffer); break;
        }
        // The whole page goes to replaceFile in one piece, and the target is left as it was when
        // writing fails.
        replaceFile(target, std::string_view(bytes.constData(), size_t(bytes.size())));
        return true;
    } catch (const FileError& e) {
        std::cerr << e.what() << "\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << ": " << target.shown << "\n";
    }
    return false;
}

}  // namespace tools
