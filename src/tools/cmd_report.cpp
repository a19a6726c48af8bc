// fpi-data report: the result report of one stored result as a PDF file.
#include "tools/commands.h"

#include "report/result_report.h"
#include "tools/files.h"
#include "tools/page_output.h"

#include <cstdint>
#include <iostream>
#include <memory>

namespace tools {
namespace {

// Implements `report`. It checks the argument count and the row number, then checks that the PDF
// target may be written. It then builds the result page through buildResultPage with
// report::buildResultPage and writes the page as a PDF. The run returns kDamagedValues instead of
// 0 when the file was written but the row held values that do not fit their fields.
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

}  // namespace

int reportCommand(const Args& args)
{
    if (wantsHelp(args)) {
        std::cout << kHelp;
        return 0;
    }
    std::int64_t number = 0;
    // Help is checked first, so only a non-help line reaches this count. A wrong count prints the
    // help to standard error and exits with 1.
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
        // Checked before the GUI application is created or the table is opened, so a refused
        // target exits with 2 and nothing else is done.
        target = checkOutputTarget(args[2], args[0]);
    } catch (const FileError& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
    const std::unique_ptr<QGuiApplication> app = guiApplication();
    toolkit::BuiltReport page;
    bool damaged = false;
    // A missing row or table gives 1; damaged reports values unfit for their fields without
    // stopping the write.
    if (!buildResultPage(args[0], number, report::buildResultPage, page, damaged))
        return 1;
    // The format is always PDF here, whatever extension the file name has.
    if (!writePageFile(page, PageFormat::Pdf, target))
        return 2;
    return damaged ? kDamagedValues : 0;
}

}  // namespace tools
