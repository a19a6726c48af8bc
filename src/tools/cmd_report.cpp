// fpi-data report: the result report of one stored result as a PDF file.
#include "tools/commands.h"

#include "report/result_report.h"
#include "store/result_table.h"
#include "toolkit/program_log.h"
#include "toolkit/qt_translations.h"
#include "toolkit/report_render.h"
#include "tools/files.h"

#include <QBuffer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>

namespace tools {
namespace {

const char kHelp[] =
    "Использование: fpi-data report КАТАЛОГ NN ФАЙЛ.pdf\n"
    "\n"
    "Записывает отчёт о результате с номером NN из таблицы КАТАЛОГ/Result.db\n"
    "в ФАЙЛ.pdf: одна страница A4, шрифты встроены, текст можно искать и копировать.\n"
    "Дата печатается в кратком формате системного языка, а если язык системы\n"
    "не задан (C, POSIX), - по-русски: день, месяц, год.\n"
    "\n"
    "ФАЙЛ.pdf записывается сначала во временный файл рядом и заменяет прежний,\n"
    "только когда всё записано; он доступен только владельцу. ФАЙЛОМ не может\n"
    "быть таблица каталога данных или её служебный файл (-wal, -shm), другая\n"
    "база данных SQLite, каталог, канал или устройство.\n"
    "\n"
    "Код завершения: 0 - файл записан, 1 - нет такого результата или таблицы,\n"
    "2 - файл нельзя заменять или не удалось записать (прежний файл тогда\n"
    "не изменяется), 3 - файл записан, но в результате есть значения, не\n"
    "подходящие своим полям (оценка вне 1-9, не дата, текст с управляющими\n"
    "символами или не в UTF-8): они напечатаны как хранятся и перечислены на\n"
    "стандартном выводе ошибок с номером NN и полем.\n";

// Fonts and painting need a GUI application; a PDF needs no display, so it
// always draws offscreen.
std::unique_ptr<QGuiApplication> guiApplication()
{
    if (QCoreApplication::instance())
        return nullptr;
    static int argc = 3;
    static char name[] = "fpi-data";
    static char platformOption[] = "-platform";
    static char platform[] = "offscreen";
    static char* argv[] = {name, platformOption, platform, nullptr};
    toolkit::writeLogTo(QString());   // Qt's own notes stay out of the command's messages
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    toolkit::useRussianWhereNoLanguage();
    return app;
}

// What is wrong with a result number typed on the command line, or nothing.
std::string rowNumberProblem(const std::string& text, std::int64_t& number)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return "Номер результата должен быть целым неотрицательным числом: " + text;
    const std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
    if (digits.size() > 10 || std::stoll(digits) > std::numeric_limits<std::int32_t>::max())
        return "Номер результата слишком велик: " + text + " (наибольший возможный номер 2147483647)";
    number = std::stoll(digits);
    return {};
}

// Names each value of the current result that does not fit its field; true
// when there was any.
bool warnDamagedValues(const store::Table& results, std::int64_t number)
{
    bool any = false;
    for (const store::FieldDef& field : results.fields())
        if (const std::string problem = store::storedValueProblem(field, results.field(field.name)); !problem.empty()) {
            warnDamagedValue(std::to_string(number), field.name, problem);
            any = true;
        }
    return any;
}

// The page of result NN, or a message and false; `damaged` tells whether a
// stored value of the result does not fit its field.
bool buildPage(const std::string& directory, std::int64_t number, toolkit::BuiltReport& page, bool& damaged)
{
    try {
        store::Table results("Result.db");
        results.setDirectoryPath(directory);
        results.declareFields(store::resultFields());
        results.setReadOnly(true);
        results.open();
        if (!results.locate("NN", store::Value(number))) {
            std::cerr << "Результат с номером " << number << " не найден в " << results.filePath() << "\n";
            return false;
        }
        page = report::buildResultPage(results);
        damaged = warnDamagedValues(results, number);
        return true;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return false;
    }
}

// The PDF is made in memory and written through the checked replacement.
bool writePdfFile(const toolkit::BuiltReport& page, const OutputTarget& target)
{
    QByteArray pdf;
    try {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        toolkit::writePdf(page, buffer);
        replaceFile(target, std::string_view(pdf.constData(), size_t(pdf.size())));
        return true;
    } catch (const FileError& e) {
        std::cerr << e.what() << "\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << ": " << target.shown << "\n";
    }
    return false;
}

}  // namespace

int reportCommand(const Args& args)
{
    if (wantsHelp(args)) {
        std::cout << kHelp;
        return 0;
    }
    std::int64_t number = 0;
    if (args.size() != 3) {
        std::cerr << kHelp;
        return 1;
    }
    if (const std::string problem = rowNumberProblem(args[1], number); !problem.empty()) {
        std::cerr << problem << "\n";
        return 1;
    }
    OutputTarget target;
    try {
        target = checkOutputTarget(args[2], args[0]);
    } catch (const FileError& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
    const std::unique_ptr<QGuiApplication> app = guiApplication();
    toolkit::BuiltReport page;
    bool damaged = false;
    if (!buildPage(args[0], number, page, damaged))
        return 1;
    if (!writePdfFile(page, target))
        return 2;
    return damaged ? kDamagedValues : 0;
}

}  // namespace tools
