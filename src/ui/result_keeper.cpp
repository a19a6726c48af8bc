#include "ui/result_keeper.h"

#include "binding/display_text.h"
#include "store/directory/data_directory.h"
#include "toolkit/operator_box.h"
#include "toolkit/program_log.h"
#include "ui/app_shell.h"
#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit3.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace ui {
namespace {

// The pause between passes: short while all is well, growing while a table
// cannot be opened or results wait, so a fault costs little.
constexpr int kFirstPassMs = 500;   // results left by the last run go soon after the start
constexpr int kFirstDelayMs = 2000;
constexpr int kLongestDelayMs = 10000;

// The row number, which the program gives and the sentence names.
const char* const kRowNumber = "NN";

// One line per field of the row being corrected, under its display label.
QString describePending(const store::Table& table)
{
    QStringList lines;
    for (const auto& [name, value] : table.pendingValues()) {
        if (name == kRowNumber)
            continue;
        QString label = QString::fromStdString(name);
        for (const store::FieldDef& field : table.fields())
            if (field.name == name && !field.displayLabel.empty())
                label = QString::fromStdString(field.displayLabel);
        lines << label + QStringLiteral(": ") + binding::displayText(value);
    }
    return lines.join(QLatin1Char('\n'));
}

// Which row a correction of the results table was made to.
QString correctedResult(const store::Table& results)
{
    for (const auto& [name, value] : results.pendingValues())
        if (name == kRowNumber && !store::isNull(value))
            return QStringLiteral("строки № %1 журнала результатов").arg(binding::displayText(value));
    return QStringLiteral("новой строки журнала результатов");
}

void keepPendingCorrection(store::Table& table, const QString& what)
{
    if (!table.hasPending())
        return;
    try {
        table.storePending();
    } catch (const std::exception& e) {
        toolkit::operatorBox().message(QStringLiteral("Исправление %1 не сохранено. %2\n"
                                                      "Перепишите его, программа завершает работу:\n\n%3")
                                           .arg(what, toolkit::operatorText(e), describePending(table)));
    }
}

}  // namespace

ResultKeeper::ResultKeeper(const Session& session, QObject* parent)
    : QObject(parent)
    , session_(session)
    , timer_(new QTimer(this))
    , delay_(kFirstDelayMs)
{
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { toolkit::guarded([this] { pass(); }); });
    timer_->start(kFirstPassMs);
}

void ResultKeeper::pass()
{
    // Nothing may slow or interrupt an examination, nor change the rows under
    // a journal, a patient list or a report the operator has open.
    if (Form2->isVisible() || QApplication::activeModalWidget()) {
        scheduleNext(true);
        return;
    }
    const bool opened = reopenTables();
    tellDelivered(session_.examination.deliverWaiting());
    scheduleNext(opened && session_.examination.waitingCount() == 0);
}

bool ResultKeeper::reopenTables()
{
    if (session_.subjects.active() && session_.items.active() && session_.results.active())
        return true;
    try {
        store::reopenClosedTables(session_.base, session_.subjects, session_.items, session_.results,
                                  dataDirectoryPath());
        toolkit::logDetail(QStringLiteral("Таблицы открыты"));
        return true;
    } catch (const std::exception& e) {
        // Logged once, not at every pass of a long outage.
        if (lastProblem_ != QString::fromUtf8(e.what()))
            toolkit::logDetail(lastProblem_ = QString::fromUtf8(e.what()));
        return false;
    }
}

void ResultKeeper::tellDelivered(int delivered)
{
    if (delivered == 0)
        return;
    toolkit::operatorBox().message(
        delivered == 1 ? QStringLiteral("Результат, сохранённый на этом компьютере, записан в таблицу результатов.")
                  : QStringLiteral("Результаты, сохранённые на этом компьютере, записаны в таблицу результатов: %1.")
                        .arg(delivered));
}

void ResultKeeper::scheduleNext(bool allWell)
{
    delay_ = allWell ? kFirstDelayMs : std::min(delay_ * 2, kLongestDelayMs);
    timer_->start(delay_);
}

void ResultKeeper::atExit()
{
    timer_->stop();
    keepPendingCorrection(session_.results, correctedResult(session_.results));
    keepPendingCorrection(session_.subjects, QStringLiteral("в списке обследуемых"));
    session_.examination.deliverWaiting();
    const std::int64_t waiting = session_.examination.waitingCount();
    if (waiting > 0)
        toolkit::operatorBox().message(
            QStringLiteral("На этом компьютере ждут записи результаты обследований (%1): они будут записаны в "
                           "таблицу результатов при следующем запуске программы.")
                .arg(waiting));
}

}  // namespace ui
