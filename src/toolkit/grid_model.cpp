/*
 * Serves a grid source's rows to views by reading them in blocks of kBlockRows and caching them.
 * Whenever the row count is reset, the cached blocks move aside as a last-read copy, which stands
 * in for a block whose fresh read throws. Read failures are reported once through a queued
 * readFailed until a reload succeeds. Extra roles tell the delegate and headers about the current
 * row, the cursor's cell and the search mark.
 */
#include "toolkit/grid_model.h"

#include "toolkit/operator_box.h"

#include <exception>
#include <memory>
#include <utility>

namespace toolkit {

namespace {
// Blocks kept: a few screens of rows around the one shown.
constexpr int kCachedBlocks = 16;
}

GridModel::GridModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    // Blocks are inserted at the default cost of one, so at most 16 blocks of 64 rows, 1024 rows,
    // stay cached, and as many last-read blocks.
    blocks_.setMaxCost(kCachedBlocks);
    lastRead_.setMaxCost(kCachedBlocks);
}

void GridModel::setColumns(const QVector<GridColumn>& columns)
{
    beginResetModel();
    columns_ = columns;
    resolveFields();
    endResetModel();
}

void GridModel::setSource(GridSource* source)
{
    // Drops every connection from the old source, so its signals no longer reset or refresh this
    // model.
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &GridSource::reset, this, &GridModel::reload);
        connect(source_, &GridSource::rowChanged, this, [this](int row) {
            // Row 130 drops block 2 (rows 128 to 191), so its next read fetches the block afresh.
            blocks_.remove(row / kBlockRows);
            if (row >= 0 && row < rows_)
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
        connect(source_, &GridSource::cursorMoved, this, &GridModel::currentRowMoved);
    }
    reload();
}

// A source that cannot be read keeps the rows read before on screen.
void GridModel::reload()
{
    int rows = 0;
    // On a failed count rows_ and both caches stay as they were and no reset is sent, so the view
    // keeps its rows.
    try {
        rows = isOpen() ? source_->rowCount() : 0;
    } catch (const std::exception& e) {
        noteReadFailure(e);
        return;
    }
    // Only a successful count lets a later failure be reported again.
    failureTold_ = false;
    beginResetModel();
    // Runs before rows_ changes, so reads after the reset come from the source while the old
    // blocks stay as a fallback.
    keepAsLastRead();
    resolveFields();
    rows_ = rows;
    endResetModel();
    emit currentRowMoved(currentRow());
}

int GridModel::currentRow() const
{
    try {
        return isOpen() ? source_->currentRow() : -1;
    } catch (const std::exception& e) {
        noteReadFailure(e);
        return -1;
    }
}

// The rows read so far stay at hand: shown while they cannot be read afresh.
void GridModel::keepAsLastRead()
{
    for (const int block : blocks_.keys())
        lastRead_.insert(block, blocks_.take(block));
}

void GridModel::noteReadFailure(const std::exception& error) const
{
    // std::exchange returns the old flag, so only the first failure since the last successful
    // reload queues a signal.
    if (std::exchange(failureTold_, true))
        return;
    const QString text = operatorText(error);
    // The queued call emits after the failing read has returned, never while the view is inside
    // data().
    auto* self = const_cast<GridModel*>(this);
    QMetaObject::invokeMethod(self, [self, text] { emit self->readFailed(text); }, Qt::QueuedConnection);
}

void GridModel::resolveFields()
{
    // A column whose field the source lacks, or any column while no source is open, maps to -1.
    fieldOfColumn_.clear();
    for (const GridColumn& column : columns_)
        fieldOfColumn_.append(isOpen() ? source_->fieldIndex(column.field) : -1);
}

int GridModel::storedRowCount() const
{
    if (!isOpen())
        return 0;
    // While a new row is being inserted it is already counted in rows_ but not stored, hence one
    // less.
    const bool inserting = source_->state() == GridSource::State::Insert;
    return rows_ - (inserting ? 1 : 0);
}

QString GridModel::footerText(int column) const
{
    const GridColumn& c = columns_.at(column);
    switch (c.footer) {
    case GridColumn::Footer::Text:
        return c.footerText;
    case GridColumn::Footer::Count:
        return QString::number(storedRowCount());
    case GridColumn::Footer::None:
        break;
    }
    return QString();
}

const QStringList* GridModel::cachedRow(int row) const
{
    if (row < 0 || row >= rows_)
        return nullptr;
    const int block = row / kBlockRows;
    // Row 70 is in block 1; with rows_ at 100 the loop reads rows 64 to 99.
    if (!blocks_.contains(block)) {
        const int first = block * kBlockRows;
        const int end = qMin(rows_, first + kBlockRows);
        auto rows = std::make_unique<Block>();
        rows->reserve(end - first);
        try {
            for (int r = first; r < end; ++r)
                rows->append(source_->rowTexts(r));
        } catch (const std::exception& e) {
            noteReadFailure(e);
            const Block* last = lastRead_.object(block);
            const int at = row - block * kBlockRows;
            return last && at < last->size() ? &last->at(at) : nullptr;
        }
        // A fresh read makes the old copy of the block useless.
        lastRead_.remove(block);
        blocks_.insert(block, rows.release());
    }
    // The pointer lives in the cache, so it holds only until a later insertion can evict this
    // block.
    return &blocks_.object(block)->at(row - block * kBlockRows);
}

QString GridModel::cellText(int row, int column) const
{
    const QStringList* texts = cachedRow(row);
    // Row texts are indexed by source field, not column; a field of -1 gives an empty string
    // through value().
    return texts ? texts->value(fieldOf(column)) : QString();
}

void GridModel::setCellText(int row, int column, const QString& text)
{
    // Cells of rows other than the source's current row, or of columns without a field, are left
    // unchanged.
    if (!isOpen() || row != source_->currentRow() || fieldOf(column) < 0)
        return;
    source_->edit();
    source_->setText(fieldOf(column), text);
}

void GridModel::setCurrentColumn(int column)
{
    if (column == currentColumn_)
        return;
    currentColumn_ = column;
    // Only the current row is repainted, and only for the roles that depend on the current column.
    currentRowChanged({CurrentCellRole, SearchMarkRole});
}

void GridModel::setSearchMark(int field, int length)
{
    // Every "no mark" request becomes the same -1 and 0, so a repeated clear sends nothing.
    if (field < 0 || length <= 0) {
        field = -1;
        length = 0;
    }
    if (field == markField_ && length == markLength_)
        return;
    markField_ = field;
    markLength_ = length;
    currentRowChanged({SearchMarkRole});
}

void GridModel::currentRowChanged(const QVector<int>& roles)
{
    const int row = currentRow();
    if (row >= 0 && row < rows_ && !columns_.isEmpty())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1), roles);
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(columns_.at(index.column()).alignment | Qt::AlignVCenter);
    case CurrentRowRole:
        return index.row() == currentRow();
    case CurrentCellRole:
        return index.row() == currentRow() && index.column() == currentColumn_;
    case SearchMarkRole: {
        // The mark shows on the cursor's cell only when that column displays the searched field.
        const bool marked = markField_ >= 0 && index.row() == currentRow() && index.column() == currentColumn_ &&
                            fieldOf(index.column()) == markField_;
        return marked ? markLength_ : 0;
    }
    case MaxLengthRole: {
        const int field = fieldOf(index.column());
        return isOpen() && field >= 0 ? source_->maxLength(field) : 0;
    }
    default:
        return QVariant();
    }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    try {
        setCellText(index.row(), index.column(), value.toString());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // currentRow() is -1 without an open source, so the source's state is read only while it
        // is open.
        if (role == RowStateRole && section >= 0 && section == currentRow())
            return int(source_->state());
        return QVariant();
    }
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QVariant();
    const GridColumn& column = columns_.at(section);
    if (role == Qt::DisplayRole)
        return column.title;
    if (role == Qt::AccessibleTextRole)
        return column.spokenTitle.isEmpty() ? column.title : column.spokenTitle;
    return QVariant();
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Columns whose field the source lacks stay read-only.
    if (fieldOf(index.column()) >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

}  // namespace toolkit
