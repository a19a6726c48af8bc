/*
 * Lays out the one-page result report as text boxes holding field references. These are a name
 * line and a date line shared with the profile page, label and score columns for scales 1-6 and
 * 7-12, a block of note lines, and a rule. resultResolver turns each reference into text from the
 * table's current row, opening the table when needed. It reads Note lines from the answer store in
 * the directory of the table's file.
 */
#include "report/result_report.h"

#include "binding/display_text.h"
#include "engine/scales.h"
#include "report/answer_notes.h"
#include "store/table/table.h"

#include <filesystem>
#include <stdexcept>

namespace report {
namespace {

const QString kTable = QStringLiteral("tbResult");

// For example, reference("F") gives [tbResult."F"].
QString reference(const char* field) { return QStringLiteral("[tbResult.\"%1\"]").arg(QLatin1String(field)); }

toolkit::ReportFont arial(double size, bool bold, bool underline = false)
{
    return toolkit::ReportFont{QStringLiteral("Arial"), size, bold, false, underline};
}

// Eleven lines: the six rows of scales first..first+5 with a blank line between rows.
QStringList scoreBlock(int first, bool labels)
{
    QStringList lines;
    for (int number = first; number < first + 6; ++number) {
        // A blank line goes before every row but the first, giving 6 + 5 = 11 lines.
        if (number > first)
            lines << QString();
        const engine::Scale& s = engine::scale(number);
        // Label and reference columns are built in the same scale order, so each score lines up
        // with its label.
        lines << (labels ? QString::fromUtf8(s.reportLabel) : reference(s.field));
    }
    return lines;
}

// The note under the scores, a reference a line: "Note1", "Note2", …
QStringList noteBlock()
{
    QStringList lines;
    for (int line = 1; line <= kNoteLines; ++line)
        lines << QStringLiteral("[tbResult.\"Note%1\"]").arg(line);
    return lines;
}

// Line `line` (1 for the first) of the current row's note; empty when there is none.
QString noteLine(const store::Table& results, int line)
{
    const store::Value number = results.field("NN");
    const auto* nn = std::get_if<std::int64_t>(&number);
    // Without a whole-number NN there is no note to look up.
    if (!nn)
        return {};
    // The answer store is opened in the directory that holds the results table's file.
    const std::string directory = std::filesystem::path(results.filePath()).parent_path().string();
    const std::vector<std::string> note = reportNote(store::AnswerStore(directory), *nn);
    // A line past the end of the note, or below 1, gives empty text, so a short note leaves the
    // remaining Note boxes blank.
    return line >= 1 && line <= static_cast<int>(note.size()) ? QString::fromStdString(note[static_cast<size_t>(line - 1)])
                                                              : QString();
}

}  // namespace

std::vector<toolkit::ReportTextBox> headerBoxes()
{
    const QString name = QStringLiteral("Тестируемый: ") + reference("F") + QLatin1Char(' ') + reference("I") +
                         QLatin1Char(' ') + reference("O");
    return {
        {QStringLiteral("Memo1"), QRectF(28, 32, 512, 18), arial(12, true, true), {name}, true},
        {QStringLiteral("Memo2"), QRectF(28, 60, 324, 20), arial(10, true),
         {QStringLiteral("Дата тестирования: ") + reference("Dat")}, true},
    };
}

toolkit::ReportLayout resultLayout()
{
    toolkit::ReportLayout layout;
    layout.pageSizeMm = QSizeF(210.1, 297.1);
    layout.texts = headerBoxes();
    layout.texts.insert(layout.texts.end(), {
        {QStringLiteral("Memo9"), QRectF(28, 100, 144, 174), arial(10, false), scoreBlock(1, true), false},
        {QStringLiteral("Memo3"), QRectF(173, 100, 120, 174), arial(10, true), scoreBlock(1, false), false},
        {QStringLiteral("Memo5"), QRectF(324, 100, 208, 174), arial(10, false), scoreBlock(7, true), false},
        {QStringLiteral("Memo4"), QRectF(541, 100, 152, 174), arial(10, true), scoreBlock(7, false), false},
        // For the operator: the signs that the protocol may be careless, when its answers were kept.
        {QStringLiteral("Memo6"), QRectF(28, 292, 704, 80), arial(9, false), noteBlock(), false},
    });
    layout.lines = {{QStringLiteral("Line1"), QPointF(16, 280), QPointF(736, 280), 2}};
    return layout;
}

toolkit::FieldResolver resultResolver(store::Table& results)
{
    return [&results](const QString& table, const QString& field) {
        if (table != kTable)
            throw std::runtime_error("Неизвестная таблица: " + table.toStdString());
        // The table is opened on the first reference when it is not already open.
        if (!results.active())
            results.open();
        if (field.startsWith(QLatin1String("Note")))
            return noteLine(results, field.mid(4).toInt());
        return binding::displayText(results.field(field.toStdString()));
    };
}

toolkit::BuiltReport buildResultPage(store::Table& results)
{
    // Without a progress callback the build cannot be cancelled.
    return *toolkit::buildReport(resultLayout(), resultResolver(results));
}

}  // namespace report
