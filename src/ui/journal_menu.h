#pragma once
// The results journal's context menu, opened by the right mouse button or
// the menu key on its grid: «Профиль…» of the current row in the report
// preview, «Экспорт…» of the whole journal to CSV, xlsx or sav. The grid's
// own keys, search and editing stay as they are.

#include "report/journal_export.h"

#include <QString>

#include <functional>

class QWidget;

namespace store {
class Table;
}
namespace toolkit {
class DataGrid;
}

namespace ui {

// Gives the grid its menu; `table` answers the journal's results table, or
// nullptr when it has none.
void installJournalMenu(toolkit::DataGrid* grid, std::function<store::Table*()> table);

// The export after its file dialog: the journal's visible rows to `path`
// through the program's checked saving. The operator is told how many
// results were written and which stored values do not fit their fields, or
// why nothing was written; true when the file was written.
bool exportJournal(const store::Table& results, const QString& path, report::ExportFormat format);

}  // namespace ui
