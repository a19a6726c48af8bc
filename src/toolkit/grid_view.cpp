/*
 * Keeps the table's current cell and the grid source's current row in step, and turns keys into
 * searches, edits and row commands. Moves of the source arrive through currentRowMoved and
 * modelReset and reach showCurrent with syncing_ set, so the currentChanged they cause does not
 * push the move back. A move made in the view goes the other way, through currentChanged and
 * moveSourceTo, which first stores or drops the row being left. keyPressEvent tries the search
 * keys, then the editing keys, then printable text, and only then the table's own handling. Source
 * calls that can throw run inside guarded, so failures reach the error box and the view then
 * re-reads the cursor.
 */
#include "toolkit/grid_view.h"

#include "toolkit/grid_delegate.h"
#include "toolkit/grid_header.h"
#include "toolkit/operator_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScrollBar>

namespace toolkit {

GridView::GridView(QWidget* parent)
    : QTableView(parent)
    , model_(new GridModel(this))
    , titles_(new GridHeader(Qt::Horizontal, this))
    , indicator_(new GridHeader(Qt::Vertical, this))
    , delegate_(new GridDelegate(this))
    , search_(nullptr)
{
    setHorizontalHeader(titles_);
    setVerticalHeader(indicator_);
    setModel(model_);
    setItemDelegate(delegate_);
    // One current cell and nothing else: no multi-row or block selection.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Typing alone never opens an editor: keyPressEvent sends printable keys to the search or to
    // typeIntoCell.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    // Source moves arrive here, and showCurrent follows them without moving the source back.
    connect(model_, &GridModel::currentRowMoved, this, &GridView::showCurrent);
    connect(model_, &GridModel::modelReset, this, &GridView::syncFromSource);
    connect(model_, &QAbstractItemModel::dataChanged, indicator_->viewport(), qOverload<>(&QWidget::update));
    connect(&search_, &IncrementalSearch::changed, this, [this] {
        // The mark is shown only for a search with text; an empty search started by Ctrl+F, or an
        // ended one, clears it with field -1.
        const bool marked = search_.active() && !search_.text().isEmpty();
        model_->setSearchMark(marked ? search_.field() : -1, int(search_.text().size()));
        viewport()->update();
    });
    // Scrolling is a cursor move of its own: it ends a search, unless the search scrolled.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!search_.moving())
            search_.end();
    });
    // Sizes depend on the font and the columns, so changeEvent and DataGrid::setColumns call this
    // again.
    applyMetrics();
}

void GridView::setSearchEnabled(bool enabled)
{
    // Disabling ends a running search at once, so neither its mark nor its timer outlives it.
    searchEnabled_ = enabled;
    if (!enabled)
        search_.end();
}

void GridView::setTitleFont(const QFont& font, const QColor& color)
{
    titles_->setTitleFont(font, color);
    // The title row's height may change, so the header and viewport geometry are laid out again.
    updateGeometries();
}

void GridView::setTitleLines(int lines)
{
    titles_->setTitleLines(lines);
    updateGeometries();
}

int GridView::rowHeight() const
{
    // Four pixels above the font height, e.g. a 16 px font gives 20 px rows; applyMetrics uses it
    // as both default and minimum, so rows cannot be made smaller.
    return fontMetrics().height() + 4;
}

void GridView::applyMetrics()
{
    indicator_->setDefaultSectionSize(rowHeight());
    indicator_->setMinimumSectionSize(rowHeight());
    // Column widths are counted in digits: widthDigits 10 with a 7 px '0' gives 10*7+4 = 74 px.
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const QVector<GridColumn>& columns = model_->columns();
    for (int c = 0; c < columns.size(); ++c)
        titles_->resizeSection(c, columns.at(c).widthDigits * digit + 4);
}

void GridView::syncFromSource()
{
    const GridSource* source = model_->source();
    // isOpen is checked first, so a missing source is never read; a closed one clears the current
    // cell through row -1.
    showCurrent(model_->isOpen() ? source->currentRow() : -1);
}

void GridView::showCurrent(int row)
{
    // syncing_ stays true until return, so the currentChanged caused by setCurrentIndex only
    // records the column and does not move the source again.
    const QScopedValueRollback<bool> guard(syncing_, true);
    if (row < 0 || row >= model_->rowCount()) {
        setCurrentIndex(QModelIndex());
    } else {
        // The remembered column is clamped, e.g. column_ 5 with 3 columns puts the cursor in
        // column 2.
        const QModelIndex index = model_->index(row, qBound(0, column_, model_->columnCount() - 1));
        setCurrentIndex(index);
        scrollTo(index);
    }
    viewport()->update();
    indicator_->viewport()->update();
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // The model learns the column before the early return, so it also follows moves that come from
    // the source.
    model_->setCurrentColumn(current.isValid() ? current.column() : -1);
    if (syncing_ || !current.isValid())
        return;
    // Leaving the column ends the search, which covers one field only, and column_ keeps the
    // column for later moves from the source.
    if (current.column() != column_) {
        column_ = current.column();
        search_.end();
    }
    // Only a different row moves the source; a move within the row changes nothing there.
    if (model_->isOpen() && current.row() != model_->source()->currentRow())
        guarded([&] { moveSourceTo(current.row()); });
    // The cursor may have stayed (a row that could not be stored); show where it is.
    if (model_->isOpen() && currentIndex().row() != model_->source()->currentRow())
        syncFromSource();
    indicator_->viewport()->update();
}

void GridView::moveSourceTo(int row)
{
    // If storing the row being left throws, setCurrentRow is never reached and the caller's resync
    // shows the cursor where it stayed.
    GridSource* source = model_->source();
    // A new row leaves its place when stored (it goes to the end) or dropped,
    // so the rows below it move up by one.
    const bool inserting = source->state() == GridSource::State::Insert;
    const int newRow = source->currentRow();
    leaveRow();
    // Example: a new row at 3 and a click on view row 5; once row 3 leaves, that row is source row
    // 4, so 4 is set. A click on row 2 is unaffected.
    if (inserting && row > newRow)
        --row;
    source->setCurrentRow(row);
}

// Shared by moves, inserts and appends: an empty new row is dropped, any other edited or inserted
// row is posted, and a browsed row needs nothing.
void GridView::leaveRow()
{
    GridSource* source = model_->source();
    if (emptyNewRow())
        source->cancel();
    else if (source->state() != GridSource::State::Browse)
        source->post();
}

void GridView::finishRow()
{
    // The open editor's text is committed first, so post stores what was typed rather than the
    // cell's earlier value.
    QWidget* editor = delegate_->openEditor();
    if (state() == QAbstractItemView::EditingState && editor) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    if (model_->isOpen())
        guarded([&] { leaveRow(); });
}

bool GridView::emptyNewRow() const
{
    const GridSource* source = model_->source();
    return model_->isOpen() && source->state() == GridSource::State::Insert && !source->modified();
}

bool GridView::onLastRow() const
{
    return currentIndex().isValid() && currentIndex().row() == model_->rowCount() - 1;
}

bool GridView::emptyTable() const
{
    return model_->isOpen() && model_->rowCount() == 0;
}

bool GridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // While a search is active no cell can be edited.
    if (search_.active())
        return false;
    return QTableView::edit(index, trigger, event);
}

void GridView::keyboardSearch(const QString&)
{
    // Typing is handled by the incremental search alone.
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    // Search keys are tried only while a search runs; keys it does not take fall through to the
    // editing keys.
    if (search_.active() && handleSearchKey(event))
        return;
    if (handleEditingKey(event))
        return;
    const QString text = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    // Only printable text counts: codes below 32 are control characters and 127 is DEL, so e.g.
    // the text of Backspace or Esc never starts a search.
    if (!text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127 && !command) {
        if (searchEnabled_)
            typeSearch(text);
        else
            typeIntoCell(event);
        return;
    }
    // Arrows, paging and the rest keep the table's handling; a row change they cause reaches the
    // source through currentChanged.
    QTableView::keyPressEvent(event);
}

bool GridView::handleSearchKey(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Backspace:
        // The cursor stays on its row; only the text and its mark shrink.
        search_.backspace();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Enter finds the next match and Ctrl+Shift+Enter the previous one.
        if (ctrl) {
            guarded([&] { search_.findNext(shift ? -1 : 1); });
            return true;
        }
        // The search ends before openEditor, because edit refuses while a search is active.
        search_.end();
        openEditor();
        return true;
    case Qt::Key_F2:
        search_.end();
        openEditor();
        return true;
    case Qt::Key_Escape:
        search_.end();
        return true;
    default:
        // Other keys, arrows included, go on to the editing keys and the table; a cursor move they
        // cause ends the search through the source.
        return false;
    }
}

bool GridView::handleEditingKey(QKeyEvent* event)
{
    // The keypad flag is dropped, so keypad Enter counts as plain Enter.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_F:
        if (modifiers != Qt::ControlModifier || !searchEnabled_)
            return false;
        // This empty search has no time limit; it lasts until a key or a move ends it.
        search_.startEmpty(model_->fieldOf(currentIndex().column()));
        return true;
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers != Qt::NoModifier)
            return false;
        openEditor();
        return true;
    case Qt::Key_Insert:
        if (modifiers != Qt::NoModifier)
            return false;
        guarded([&] { insertRow(); });
        return true;
    case Qt::Key_Delete:
        if (modifiers != Qt::ControlModifier)
            return false;
        guarded([&] { deleteRow(); });
        return true;
    case Qt::Key_Down:
        // Down appends only from the last row or in an empty table; elsewhere the table moves the
        // cursor down.
        if (modifiers != Qt::NoModifier || !(onLastRow() || emptyTable()))
            return false;
        guarded([&] { appendRow(); });
        return true;
    // Tab and Backtab are taken with any modifiers.
    case Qt::Key_Tab:
        moveByTab(1);
        return true;
    case Qt::Key_Backtab:
        moveByTab(-1);
        return true;
    case Qt::Key_Escape:
        if (!model_->isOpen() || model_->source()->state() == GridSource::State::Browse) {
            event->ignore();   // the window decides what Esc means to it
            // Returning true keeps the table's own Esc handling out, while the ignored event still
            // goes up to the window.
            return true;
        }
        // While a row is edited or inserted, Esc drops its changes instead.
        cancelRow();
        return true;
    default:
        return false;
    }
}

void GridView::typeIntoCell(QKeyEvent* event)
{
    if (state() == QAbstractItemView::EditingState || !currentIndex().isValid())
        return;
    // The editor opens with the cell's text selected, so the key replaces it.
    if (edit(currentIndex(), QAbstractItemView::EditKeyPressed, nullptr) && delegate_->openEditor())
        QCoreApplication::sendEvent(delegate_->openEditor(), event);
}

void GridView::typeSearch(const QString& text)
{
    if (!searchEnabled_ || state() == QAbstractItemView::EditingState || !currentIndex().isValid())
        return;
    // The search may move the source's cursor, which can throw, so it runs guarded.
    guarded([&] { search_.type(model_->fieldOf(currentIndex().column()), text); });
}

void GridView::openEditor()
{
    if (currentIndex().isValid())
        edit(currentIndex(), QAbstractItemView::EditKeyPressed, nullptr);
}

void GridView::insertRow()
{
    if (!model_->isOpen())
        return;
    // The row being left is stored or dropped first, so the new row does not start while another
    // is still open.
    leaveRow();
    model_->source()->insertRow();
}

void GridView::appendRow()
{
    // Moving down from a new row without input appends no second one.
    if (!model_->isOpen() || emptyNewRow())
        return;
    leaveRow();
    model_->source()->appendRow();
}

void GridView::deleteRow()
{
    if (!model_->isOpen() || model_->rowCount() == 0)
        return;
    // Nothing is deleted unless the operator confirms.
    if (!operatorBox().confirm(QStringLiteral("Delete record?")))
        return;
    model_->source()->deleteCurrentRow();
}

void GridView::cancelRow()
{
    if (model_->isOpen())
        guarded([&] { model_->source()->cancel(); });
}

void GridView::moveByTab(int step)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    const int column = current.column() + step;
    const int lastColumn = model_->columnCount() - 1;
    // Within the row only the column changes, so currentChanged leaves the source row alone.
    if (column >= 0 && column <= lastColumn) {
        setCurrentIndex(model_->index(current.row(), column));
        return;
    }
    // Past the last cell of the last row a row is appended; from an empty new row nothing happens,
    // so Tab cannot chain empty rows.
    if (step > 0 && onLastRow()) {
        if (!emptyNewRow()) {
            // column_ is reset so that showCurrent puts the appended row's cursor in its first
            // column.
            column_ = 0;
            guarded([&] { appendRow(); });
        }
        return;
    }
    // Otherwise the cursor wraps: forward to column 0 of the next row, backward to the last column
    // of the previous row, e.g. Tab from (2, last) goes to (3, 0); before the first cell nothing
    // happens.
    const int row = current.row() + step;
    if (row >= 0 && row < model_->rowCount())
        setCurrentIndex(model_->index(row, step > 0 ? 0 : lastColumn));
}

// Tab from an open cell editor moves as Tab on the grid does: past the last
// cell of the last row a new row follows, never a jump back to the first row.
void GridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool next = hint == QAbstractItemDelegate::EditNextItem;
    if (!next && hint != QAbstractItemDelegate::EditPreviousItem) {
        // Other hints keep the table's own behaviour.
        QTableView::closeEditor(editor, hint);
        return;
    }
    // The editor closes with no hint, so the table makes no move of its own before moveByTab.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    moveByTab(next ? 1 : -1);
}

void GridView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    // A new row without input is dropped when the grid loses the focus, but
    // not when the focus only went to the grid's own cell editor.
    const QWidget* focus = QApplication::focusWidget();
    if (emptyNewRow() && !(focus && isAncestorOf(focus)))
        cancelRow();
    viewport()->update();
}

void GridView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        viewport()->update();
    // A new font changes the row height and the digit width, so the sizes are worked out again.
    if (event->type() == QEvent::FontChange)
        applyMetrics();
}

}  // namespace toolkit
