// fpi-data score: scores paper answer sheets with the program's own key.
#include "tools/commands.h"

#include "base/csv.h"
#include "base/utf8.h"
#include "engine/answer_sheet.h"
#include "tools/files.h"

#include <iostream>
#include <string>
#include <string_view>
#include <utility>

namespace tools {
namespace {

// Help text for score. It goes to standard output for --help and to standard error, after the
// message, when there are too many parameters.
const char kHelp[] =
    "Использование: fpi-data score [ФАЙЛ]\n"
    "\n"
    "Подсчитывает баллы по бланкам ответов опросника FPI, заполненным на бумаге.\n"
    "Читает ФАЙЛ или, если он не указан или равен «-», стандартный ввод (UTF-8;\n"
    "метка порядка байтов в начале пропускается). ФАЙЛ должен быть обычным\n"
    "файлом, не каталогом, каналом или устройством.\n"
    "\n"
    "Одна строка - один бланк: метка, символ табуляции, затем ровно 114 ответов,\n"
    "k-й символ отвечает на вопрос k.\n"
    "  «да»:  Д д Y y 1 +\n"
    "  «нет»: Н н N n 0 -\n"
    "Пустые строки и строки, начинающиеся с #, пропускаются; CR в конце строки\n"
    "не учитывается. Метка - текст UTF-8 без нулевых байтов.\n"
    "\n"
    "Вывод (CSV, запятая, UTF-8): строка заголовка label,raw1..raw12,Tip1..Tip12,\n"
    "затем по строке на каждый правильный бланк: метка, двенадцать сырых баллов\n"
    "и двенадцать стенов. Метка, которую электронная таблица приняла бы за\n"
    "формулу (начинается с =, +, -, @ или возврата каретки), записывается в\n"
    "кавычках с апострофом впереди, например \"'=A1\", и показывается как текст;\n"
    "баллы записываются как есть.\n"
    "\n"
    "Ошибочные строки описываются в стандартном потоке ошибок и пропускаются;\n"
    "строка длиннее 1048576 байт ошибочна. Вход читается по строке, поэтому\n"
    "его размер не ограничен.\n"
    "Код завершения: 0 - все бланки обработаны, 1 - были ошибочные строки\n"
    "или во входных данных нет ни одного бланка, 2 - файл не удалось прочитать\n"
    "или вывод не удалось записать.\n";

// CSV header of 25 columns: "label", then raw1..raw12, then Tip1..Tip12, ending in CRLF. It begins
// "label,raw1,raw2,".
std::string headerLine()
{
    std::string header = "label";
    for (int s = 1; s <= 12; ++s)
        header += ",raw" + std::to_string(s);
    for (int s = 1; s <= 12; ++s)
        header += ",Tip" + std::to_string(s);
    return header + "\r\n";
}

// One CSV row for a parsed sheet, in the header's column order. It holds the label through
// base::csvField, then scores.raw(s) and scores.stanine(s) for scales 1 to 12, ending in CRLF like
// the header.
std::string rowLine(const engine::AnswerSheet& sheet)
{
    const engine::ScoreSheet scores = engine::scoreAnswerSheet(sheet);
    std::string row = base::csvField(sheet.label);
    for (int s = 1; s <= 12; ++s)
        row += "," + std::to_string(scores.raw(s));
    for (int s = 1; s <= 12; ++s)
        row += "," + std::to_string(scores.stanine(s));
    return row + "\r\n";
}

// Output is handed on in blocks of about this size.
constexpr size_t kOutputBlock = 65536;

// The number is the 1-based line of the input, so the message points at the line the user sees.
void reportBadLine(long number, const std::string& reason)
{
    std::cerr << "Строка " << number << ": " << reason << "; бланк пропущен\n";
}

// Scores every sheet of the input as it is read, writing the rows on the
// way; the exit status for the lines (0 all good, 1 bad lines or no sheet).
int scoreInput(LineInput& input)
{
    // The header starts the output buffer, so it is written even when the input holds no sheet.
    std::string out = headerLine();
    bool allGood = true;
    bool anySheet = false;
    // Counts every line read, including blank, comment and too-long ones, so reported numbers
    // match the input's own lines.
    long number = 0;
    while (const std::optional<LineInput::Line> line = input.next()) {
        ++number;
        // A too-long line is only reported. Its text holds just a part of the line, so it is never
        // parsed.
        if (line->tooLong) {
            reportBadLine(number, "строка длиннее " + std::to_string(LineInput::kLongestLine) + " байт");
            allGood = false;
            continue;
        }
        // The byte order mark is stripped from the first line only. On any later line it stays in
        // the text and the parser judges it.
        const std::string_view text = number == 1 ? base::withoutByteOrderMark(line->text) : line->text;
        const engine::SheetLine parsed = engine::parseSheetLine(text);
        // Bad lines are reported and Sheet lines are scored. Any other kind of line adds nothing
        // to the output and sets no flag.
        if (parsed.kind == engine::SheetLine::Bad) {
            reportBadLine(number, parsed.reason);
            allGood = false;
        } else if (parsed.kind == engine::SheetLine::Sheet) {
            out += rowLine(parsed.sheet);
            anySheet = true;
        }
        // Once the buffer reaches kOutputBlock (65536) bytes, it is written and emptied through
        // std::exchange. Memory then holds about one block plus one row, however large the input.
        // A failed write throws FileError, which scoreCommand turns into status 2.
        if (out.size() >= kOutputBlock)
            writeStandardOutput(std::exchange(out, {}));
    }
    // The remainder is written even when empty. finishStandardOutput then syncs a regular-file
    // output, and either step may throw FileError.
    writeStandardOutput(out);
    finishStandardOutput();
    // With no sheet and no bad line, this message is the only explanation. When bad lines were
    // reported, their messages already explain the status 1.
    if (!anySheet && allGood) {
        std::cerr << "Во входных данных нет ни одного бланка.\n";
        return 1;
    }
    return allGood ? 0 : 1;
}

}  // namespace

// --help or -h anywhere among the parameters wins over the count check. No parameter gives an
// empty path, which LineInput reads as standard input.
int scoreCommand(const Args& args)
{
    if (wantsHelp(args)) {
        std::cout << kHelp;
        return 0;
    }
    if (args.size() > 1) {
        std::cerr << "Слишком много параметров.\n\n" << kHelp;
        return 1;
    }
    try {
        // FileError can come from the constructor (a path that is not a readable regular file) or
        // from reading and writing inside scoreInput. Each one becomes status 2.
        LineInput input(args.empty() ? std::string() : args[0]);
        return scoreInput(input);
    } catch (const FileError& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
}

}  // namespace tools
