/*
 * Gives the results journal's grid a context menu and exports the journal. `installJournalMenu`
 * attaches a JournalMenu that the grid owns. It filters the grid view's key events and its
 * viewport's context-menu events, and pops a two-entry menu. Both actions first store any open
 * row. «Профиль…» previews through `report::previewProfile`. «Экспорт…» asks for a file name,
 * settles path and format with `exportTarget` and calls `exportJournal`. That writes through
 * `toolkit::saveCheckedFile` under a wait cursor and tells the operator the count and the values
 * that did not fit their fields.
 */
#include "ui/journal_menu.h"

#include "report/profile_command.h"
#include "store/table/table.h"
#include "toolkit/grid_view.h"
#include "toolkit/grid_widget.h"
#include "toolkit/operator_box.h"
#include "toolkit/report_file.h"
#include "ui/app_shell.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>

namespace ui {
namespace {

// At most this many unfitting values are named; the rest are only counted.
constexpr int kDamagedNamed = 10;

struct FormatChoice {
    report::ExportFormat format;
    const char* filter;
};

// The same texts fill the dialog's filter list and are matched back to a format; the first entry,
// CSV, is the dialog's preselected filter.
const FormatChoice kFormats[] = {
    {report::ExportFormat::Csv, "Текст CSV (*.csv)"},
    {report::ExportFormat::Xlsx, "Книга Excel (*.xlsx)"},
    {report::ExportFormat::Sav, "Файл данных SPSS (*.sav)"},
};

// The path as typed, with the chosen filter's suffix when it names no format of its own.
std::pair<QString, report::ExportFormat> exportTarget(QString path, const QString& filter)
{
    // A suffix in the typed path wins over the chosen filter. Otherwise the format is the one
    // whose filter text matches, CSV if none does, and `exportSuffix` of it is appended.
    if (const auto format = report::exportFormatOfPath(path.toStdString()))
        return {path, *format};
    report::ExportFormat format = report::ExportFormat::Csv;
    for (const FormatChoice& choice : kFormats)
        if (filter == QString::fromUtf8(choice.filter))
            format = choice.format;
    return {path + QString::fromLatin1(report::exportSuffix(format)), format};
}

QString damagedText(const std::vector<report::DamagedValue>& damaged)
{
    // With 13 unfitting values, the first 10 are named and " и ещё 3" follows.
    QStringList named;
    for (size_t i = 0; i < damaged.size() && i < size_t(kDamagedNamed); ++i)
        named << QStringLiteral("NN %1 «%2»").arg(QString::fromStdString(damaged[i].number),
                                                  QString::fromStdString(damaged[i].field));
    QString text = QStringLiteral("\nЗначения, не подходящие своим полям, записаны как хранятся: ") +
                   named.join(QStringLiteral(", "));
    if (damaged.size() > size_t(kDamagedNamed))
        text += QStringLiteral(" и ещё %1").arg(damaged.size() - kDamagedNamed);
    return text + QLatin1Char('.');
}

// Restores the cursor on every exit from its scope, an exception included, so the busy cursor
// never stays.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

class JournalMenu : public QObject {
public:
    // The grid is the QObject parent, so the menu object goes with the grid. Keys reach the view,
    // while mouse context-menu events reach its viewport, hence the two filters.
    JournalMenu(toolkit::DataGrid* grid, std::function<store::Table*()> table)
        : QObject(grid), grid_(grid), table_(std::move(table))
    {
        grid_->view()->installEventFilter(this);
        grid_->view()->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        toolkit::GridView* view = grid_->view();
        if (watched == view && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Only the unmodified Menu key opens the menu. It appears at the current cell's
            // bottom-left, or at the viewport's top-left when no cell is current.
            if (key->key() != Qt::Key_Menu || key->modifiers() != Qt::NoModifier)
                return false;
            const QRect cell = view->visualRect(view->currentIndex());
            popUp(view->viewport()->mapToGlobal(cell.isValid() ? cell.bottomLeft() : QPoint()));
            return true;
        }
        if (event->type() != QEvent::ContextMenu)
            return false;
        // The menu key opened the menu already; a platform that also sends
        // its own context menu event for that key gets no second one.
        const auto* request = static_cast<QContextMenuEvent*>(event);
        // Every context-menu event is consumed; only mouse-caused ones open a menu.
        if (request->reason() == QContextMenuEvent::Mouse)
            popUp(request->globalPos());
        return true;
    }

private:
    void popUp(const QPoint& at)
    {
        QMenu menu(grid_);
        QAction* profile = menu.addAction(QStringLiteral("Профиль…"));
        QAction* exportAll = menu.addAction(QStringLiteral("Экспорт…"));
        // `exec` blocks until the menu closes and returns null when it is dismissed; each action
        // then runs inside `toolkit::guarded`.
        QAction* chosen = menu.exec(at);
        if (chosen == profile)
            toolkit::guarded([this] { showProfile(); });
        else if (chosen == exportAll)
            toolkit::guarded([this] { askExport(); });
    }

    // An open correction is stored first, so what is shown is what is stored.
    store::Table* storedTable()
    {
        // Stored before the table is fetched, so the profile or export sees the edited row.
        grid_->finishRow();
        return table_();
    }

    void showProfile()
    {
        store::Table* results = storedTable();
        if (!results) {
            toolkit::operatorBox().message(QStringLiteral("Профиль не построен: таблица результатов не открыта"));
            return;
        }
        report::previewProfile(*results, grid_->window());
    }

    void askExport()
    {
        store::Table* results = storedTable();
        // Export also needs the table active; the profile checks only that there is a table.
        if (!results || !results->active()) {
            toolkit::operatorBox().message(QStringLiteral("Журнал не выгружен: таблица результатов не открыта"));
            return;
        }
        QStringList filters;
        for (const FormatChoice& choice : kFormats)
            filters << QString::fromUtf8(choice.filter);
        // The dialog writes the filter the operator picked back into `filter`.
        QString filter = filters.front();
        const QString path = QFileDialog::getSaveFileName(grid_->window(), QStringLiteral("Экспорт журнала"),
                                                          QString(), filters.join(QStringLiteral(";;")), &filter);
        // An empty path means the dialog was cancelled.
        if (path.isEmpty())
            return;
        const auto [file, format] = exportTarget(path, filter);
        exportJournal(*results, file, format);
    }

    toolkit::DataGrid* grid_;
    std::function<store::Table*()> table_;
};

}  // namespace

void installJournalMenu(toolkit::DataGrid* grid, std::function<store::Table*()> table)
{
    // Not kept by the caller: the grid, as parent, owns the menu object.
    new JournalMenu(grid, std::move(table));
}

bool exportJournal(const store::Table& results, const QString& path, report::ExportFormat format)
{
    try {
        const WaitCursor wait;
        std::vector<report::DamagedValue> damaged;
        const report::AnswerColumns answers = report::answerColumns(ui::dataDirectoryPath());
        toolkit::saveCheckedFile(path, [&](QIODevice& device) {
            // A short write throws ReportFileError, which ends the export and reaches the catch
            // below.
            const auto sink = [&device](std::string_view bytes) {
                if (device.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
                    throw toolkit::ReportFileError(device.errorString().toStdString());
            };
            // Filled inside the save callback, so it is read only after the file was saved.
            damaged = report::exportResults(results, format, sink, &answers);
        });
        QString text = QStringLiteral("Журнал выгружен в файл «%1»: результатов %2.")
                           .arg(path)
                           .arg(results.recordCount());
        toolkit::operatorBox().message(damaged.empty() ? text : text + damagedText(damaged));
        return true;
    } catch (const std::exception& e) {
        // The failure reaches the operator in `toolkit::operatorText` wording, and false tells the
        // caller nothing was written.
        toolkit::operatorBox().message(QStringLiteral("Журнал не выгружен: ") + toolkit::operatorText(e));
        return false;
    }
}

}  // namespace ui
