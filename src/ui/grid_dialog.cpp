#include "ui/grid_dialog.h"

#include "binding/table_source.h"
#include "toolkit/grid_widget.h"

GridDialog::GridDialog(QWidget* parent) : QDialog(parent) {}

GridDialog::~GridDialog()
{
    // The grid lets go of the source before the source goes.
    if (grid_)
        grid_->setSource(nullptr);
}

binding::TableSource* GridDialog::bind(toolkit::DataGrid* grid, store::Table* table,
                                       const std::function<void(binding::TableSource&)>& prepare)
{
    grid_ = grid;
    grid_->setSource(nullptr);
    source_.reset(table ? new binding::TableSource(*table) : nullptr);
    if (source_ && prepare)
        prepare(*source_);
    grid_->setSource(source_.get());
    return source_.get();
}

void GridDialog::finishRow()
{
    if (grid_)
        grid_->finishRow();
}

bool GridDialog::rowOpen() const
{
    return source_ && source_->isOpen() && source_->state() != toolkit::GridSource::State::Browse;
}

void GridDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!grid_)
        return;
    // Each showing shows what other workstations have stored meanwhile, and
    // opens on the table's current row.
    grid_->showAfresh([this] {
        if (source_)
            source_->refresh();
    });
    grid_->setFocus();
}
