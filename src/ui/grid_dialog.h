#pragma once
// A window of one data grid bound to a table: the journal and the patient
// list. The grid shows what other workstations stored meanwhile at each
// showing, and lets go of its table before the window goes.

#include <QDialog>

#include <functional>
#include <memory>

namespace store {
class Table;
}
namespace toolkit {
class DataGrid;
}
namespace binding {
class TableSource;
}

class GridDialog : public QDialog {
    Q_OBJECT
public:
    ~GridDialog() override;

protected:
    explicit GridDialog(QWidget* parent);

    // Binds `grid` (a child of this window) to `table` through a source made
    // afresh, returned for the caller's settings; nullptr: an empty grid.
    // `prepare` sets the new source up before the grid reads it.
    binding::TableSource* bind(toolkit::DataGrid* grid, store::Table* table,
                               const std::function<void(binding::TableSource&)>& prepare = {});
    // The source of the bound table, or nullptr.
    binding::TableSource* source() const { return source_.get(); }
    // Stores a correction still open in the grid (an empty new row is dropped).
    void finishRow();
    // True while a row of the bound table is being edited or inserted.
    bool rowOpen() const;

    void showEvent(QShowEvent* event) override;

private:
    toolkit::DataGrid* grid_ = nullptr;
    std::unique_ptr<binding::TableSource> source_;
};
