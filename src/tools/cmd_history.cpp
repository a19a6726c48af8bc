// fpi-data history and restore: the change log of the tables, and putting
// back what a change took away.
#include "tools/commands.h"

#include "base/csv.h"
#include "store/change_log.h"
#include "store/table_schema.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <iostream>

namespace tools {
namespace {

// Implements two commands over the store's change log. `history` turns its options into a
// store::ChangeFilter, reads the matching changes with store::readChanges and prints them. As
// text, each change gets one line, followed by its altered values and any note. As CSV, the values
// are written as raw JSON. `restore` passes a change name to store::restoreChange and prints the
// description it returns. Both turn a store::StoreError into exit status 2, and also return 2 when
// standard output has failed after the final flush.
const char kHistoryHelp[] =
    "Использование: fpi-data history КАТАЛОГ [--row NN] [--since ДАТА] [--csv]\n"
    "\n"
    "Печатает журнал изменений таблиц каталога данных, новые изменения первыми:\n"
    "номер изменения, время (UTC), действие (добавление, изменение, удаление,\n"
    "стирание), таблицу и строку (у результатов - номер NN), кто изменил\n"
    "(пользователь и компьютер, а на сервере - роль, адрес и программа;\n"
    "\"другая программа\" - изменение сделано не этой программой) и значения\n"
    "до и после изменения. Журнал ведёт сама база данных, поэтому в нём видны\n"
    "и изменения, сделанные другими программами (sqlite3, psql).\n"
    "\n"
    "  --row NN       только изменения строки NN\n"
    "  --since ДАТА   только изменения начиная с ДАТЫ (ГГГГ-ММ-ДД, UTC)\n"
    "  --csv          в формате CSV: все значения полностью, в JSON\n"
    "\n"
    "Удалённую строку или прежние значения строки возвращает команда restore.\n"
    "\n"
    "Код завершения: 0 - журнал напечатан, 1 - неверные параметры,\n"
    "2 - таблицу не удалось прочитать.\n";

const char kRestoreHelp[] =
    "Использование: fpi-data restore КАТАЛОГ ИЗМЕНЕНИЕ\n"
    "\n"
    "Отменяет изменение из журнала (номер, как его печатает fpi-data history:\n"
    "17 - изменение результатов, TestFam:3 или FpiBd:3 - других таблиц):\n"
    "удалённая строка возвращается со своим номером, изменённой строке\n"
    "возвращаются прежние значения. Если строку меняли после этого изменения,\n"
    "ничего не меняется, а более позднее изменение называется. Само\n"
    "восстановление тоже записывается в журнал.\n"
    "\n"
    "Код завершения: 0 - восстановлено, 1 - неверные параметры,\n"
    "2 - восстановить нельзя или таблицу не удалось прочитать или записать.\n";

// Maps the log's operation words to the labels used in the help text; an unknown word is printed
// as stored, so a new kind of operation still shows.
QString opText(const std::string& op)
{
    if (op == "insert")
        return QStringLiteral("добавление");
    if (op == "update")
        return QStringLiteral("изменение");
    if (op == "delete")
        return QStringLiteral("удаление");
    if (op == "erase")
        return QStringLiteral("стирание");
    return QString::fromStdString(op);
}

// Input that does not parse as a JSON object yields an empty QJsonObject, so such a change simply
// prints no values.
QJsonObject valuesOf(const std::string& json)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
}

// The fields in the table's own order, then any others.
QStringList fieldOrder(const std::string& table, const QJsonObject& a, const QJsonObject& b)
{
    QStringList order;
    // Schema fields come first only when the change's table matches a data table's stem. For any
    // other table, the order is just the JSON keys.
    for (const store::TableSchema* t : store::dataTables())
        if (t->stem == table)
            for (const store::FieldDef& f : t->fields)
                order << QString::fromStdString(f.name);
    // QJsonObject lists keys sorted, so the extra keys follow as a's keys, then b's keys not
    // already listed; the contains check keeps a field present on both sides to one entry.
    for (const QString& key : a.keys() + b.keys())
        if (!order.contains(key))
            order << key;
    return order;
}

QString shown(const QJsonValue& v)
{
    // An absent or null value prints as a dash. Numbers use 17 significant digits so no stored
    // digit is lost: 5 prints as 5, but 0.1 prints as 0.10000000000000001.
    if (v.isUndefined() || v.isNull())
        return QStringLiteral("—");
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return v.toVariant().toString();
}

// "F=Иванов, Tip1=5" for a whole row; "Tip1: 5 → 9" for the fields a change altered.
QString valuesText(const store::Change& c)
{
    const QJsonObject before = valuesOf(c.oldValues);
    const QJsonObject after = valuesOf(c.newValues);
    QStringList parts;
    for (const QString& field : fieldOrder(c.table, before, after)) {
        // Schema fields that neither side holds are skipped, so a sparse change does not print the
        // table's whole field list as dashes.
        if (!before.contains(field) && !after.contains(field))
            continue;
        // An update lists only the fields whose value differs, e.g. "Tip1: 5 → 9"; a field present
        // on one side only shows a dash on the other.
        if (c.op == "update") {
            if (before.value(field) != after.value(field))
                parts << field + QStringLiteral(": ") + shown(before.value(field)) + QStringLiteral(" → ") +
                             shown(after.value(field));
        } else {
            // Every other operation lists the whole row. A delete shows the values it removed;
            // insert, erase and unknown operations show the after values.
            parts << field + QStringLiteral("=") + shown((c.op == "delete" ? before : after).value(field));
        }
    }
    return parts.join(QStringLiteral(", "));
}

std::string rowText(const store::Change& c)
{
    // A change with no row number names only the table. A row of the results table is labelled by
    // NN, e.g. "<stem>, NN 17"; rows of other tables use the word for row.
    if (!c.row)
        return c.table;
    return c.table + (c.table == store::resultsTable().stem ? ", NN " : ", строка ") + std::to_string(*c.row);
}

void printText(const std::vector<store::Change>& changes)
{
    // Changes print in the order readChanges returned them. The values line and the note line each
    // appear only when non-empty.
    for (const store::Change& c : changes) {
        std::cout << store::changeName(c) << "  " << c.at << " UTC  " << opText(c.op).toStdString() << "  "
                  << rowText(c) << "  " << c.who << "\n";
        if (const QString values = valuesText(c); !values.isEmpty())
            std::cout << "    " << values.toStdString() << "\n";
        if (!c.note.empty())
            std::cout << "    " << c.note << "\n";
    }
}

void printCsv(const std::vector<store::Change>& changes)
{
    // Records end with CRLF. The name, the JSON values, the author and the note go through
    // base::csvField; time, operation, table and row are written as they are.
    std::cout << "Изменение,Время (UTC),Действие,Таблица,Строка,Было,Стало,Кто,Примечание\r\n";
    for (const store::Change& c : changes)
        std::cout << base::csvField(store::changeName(c)) << "," << c.at << "," << opText(c.op).toStdString()
                  << "," << c.table << "," << (c.row ? std::to_string(*c.row) : "") << ","
                  << base::csvField(c.oldValues) << "," << base::csvField(c.newValues) << ","
                  << base::csvField(c.who) << "," << base::csvField(c.note) << "\r\n";
}

// Reads --row, --since and --csv; false (and a message) on a bad one.
bool readOptions(const Args& args, store::ChangeFilter& filter, bool& csv)
{
    // Starts at 1 because args[0] is the data directory. A repeated option simply overwrites the
    // earlier value.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool valued = a == "--row" || a == "--since";
        // Checked before any option is matched, so args[++i] below never reads past the end.
        if (valued && i + 1 >= args.size()) {
            std::cerr << "После " << a << " нужно значение\n";
            return false;
        }
        if (a == "--csv") {
            csv = true;
        } else if (a == "--row") {
            std::int64_t number = 0;
            // rowNumberProblem fills number and returns an empty string for a valid row number;
            // any other return is the message to print.
            if (const std::string problem = rowNumberProblem(args[++i], number); !problem.empty()) {
                std::cerr << problem << "\n";
                return false;
            }
            filter.row = number;
        } else if (a == "--since") {
            // fromIso may give nothing or a Date that is not valid; both are rejected with the
            // same message.
            filter.since = store::Date::fromIso(args[++i]);
            if (!filter.since || !filter.since->valid()) {
                std::cerr << "Неверная дата: " << args[i] << " (нужна дата в виде ГГГГ-ММ-ДД)\n";
                return false;
            }
        } else {
            // Anything else is rejected together with the full help, including a stray positional
            // word.
            std::cerr << "Неизвестный параметр: " << a << "\n\n" << kHistoryHelp;
            return false;
        }
    }
    return true;
}

}  // namespace

int historyCommand(const Args& args)
{
    // When helpOrUsage returns a status, that is the exit code. Six arguments is the most a valid
    // line can hold: the directory, --row NN, --since DATE and --csv.
    if (const auto status = helpOrUsage(args, 1, 6, kHistoryHelp))
        return *status;
    store::ChangeFilter filter;
    bool csv = false;
    if (!readOptions(args, filter, csv))
        return 1;
    try {
        const std::vector<store::Change> changes = store::readChanges(args[0], filter);
        // Only reading the log is guarded here. Output failures show up in the stream state
        // checked after the flush.
        csv ? printCsv(changes) : printText(changes);
    } catch (const store::StoreError& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
    std::cout.flush();
    // A write failure on standard output, such as a closed pipe, turns an otherwise complete run
    // into status 2.
    return std::cout ? 0 : 2;
}

int restoreCommand(const Args& args)
{
    if (const auto status = helpOrUsage(args, 2, 2, kRestoreHelp))
        return *status;
    try {
        // The change name is passed exactly as typed. Refusals, such as a later change to the same
        // row, arrive as StoreError; the returned text describes what was put back.
        const std::string done = store::restoreChange(args[0], args[1]);
        std::cout << "Изменение " << args[1] << " отменено: " << done << ".\n";
    } catch (const store::StoreError& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
    std::cout.flush();
    return std::cout ? 0 : 2;
}

}  // namespace tools
