/*
 * Frames a GridView above an optional footer and a horizontal scroll bar of its own, which copies
 * the view's hidden bar and drives it in turn. Many grid signals only repaint the footer, because
 * it draws per column and scrolls sideways with the rows. The setters pass through to the view or
 * the model, and read failures reported by the model go to the error box.
 */
#include "toolkit/grid_widget.h"

#include "toolkit/grid_header.h"
#include "toolkit/grid_view.h"
#include "toolkit/operator_box.h"

#include <QScrollBar>
#include <QVBoxLayout>

namespace toolkit {

DataGrid::DataGrid(QWidget* parent)
    : QFrame(parent)
    , view_(new GridView(this))
    , footer_(new GridFooter(view_, this))
    , sideways_(new QScrollBar(Qt::Horizontal, this))
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    sideways_->setObjectName(QStringLiteral("sideways"));
    view_->setFrameStyle(QFrame::NoFrame);
    // The footer sits between the rows and the sideways scroll bar, so the
    // view's own bar is replaced by one under the footer that follows it.
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusProxy(view_);

    auto* layout = new QVBoxLayout(this);
    // Margins as wide as the frame keep the children inside the drawn frame.
    layout->setContentsMargins(frameWidth(), frameWidth(), frameWidth(), frameWidth());
    layout->setSpacing(0);
    layout->addWidget(view_);
    layout->addWidget(footer_);
    layout->addWidget(sideways_);

    QScrollBar* own = view_->horizontalScrollBar();
    // The range changes while the layout places the view; showing or hiding
    // the bar then would be lost to that same pass, so it waits for the next.
    connect(own, &QScrollBar::rangeChanged, this, &DataGrid::followScrollBar, Qt::QueuedConnection);
    // The two bars drive each other; setValue with an unchanged value emits nothing, so the pair
    // does not loop.
    connect(own, &QScrollBar::valueChanged, sideways_, &QScrollBar::setValue);
    connect(sideways_, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    connect(own, &QScrollBar::valueChanged, footer_, qOverload<>(&QWidget::update));
    QHeaderView* titles = view_->horizontalHeader();
    // Resizing or re-laying out the columns moves the footer's cells, so each repaints it.
    connect(titles, &QHeaderView::sectionResized, footer_, qOverload<>(&QWidget::update));
    connect(titles, &QHeaderView::geometriesChanged, footer_, qOverload<>(&QWidget::update));
    GridModel* gridModel = view_->gridModel();
    connect(gridModel, &QAbstractItemModel::modelReset, footer_, qOverload<>(&QWidget::update));
    connect(gridModel, &QAbstractItemModel::dataChanged, footer_, qOverload<>(&QWidget::update));
    connect(gridModel, &GridModel::currentRowMoved, footer_, qOverload<>(&QWidget::update));
    connect(gridModel, &GridModel::readFailed, this, [](const QString& text) { operatorBox().error(text); });
    // Called once so the bar matches the view before any range change arrives.
    followScrollBar();
}

GridModel* DataGrid::model() const
{
    return view_->gridModel();
}

IncrementalSearch* DataGrid::search() const
{
    return view_->search();
}

void DataGrid::setColumns(const QVector<GridColumn>& columns)
{
    model()->setColumns(columns);
    view_->applyMetrics();
}

void DataGrid::setSource(GridSource* source)
{
    // The search gets the source first; its setSource ends any running search before the model
    // switches.
    search()->setSource(source);
    model()->setSource(source);
}

void DataGrid::setFooterVisible(bool visible)
{
    footer_->setVisible(visible);
}

void DataGrid::setSearchEnabled(bool enabled)
{
    view_->setSearchEnabled(enabled);
}

void DataGrid::setTitleFont(const QFont& font, const QColor& color)
{
    view_->setTitleFont(font, color);
}

void DataGrid::setTitleLines(int lines)
{
    view_->setTitleLines(lines);
}

void DataGrid::finishRow()
{
    view_->finishRow();
}

void DataGrid::followScrollBar()
{
    const QScrollBar* own = view_->horizontalScrollBar();
    sideways_->setRange(own->minimum(), own->maximum());
    sideways_->setPageStep(own->pageStep());
    sideways_->setSingleStep(own->singleStep());
    sideways_->setValue(own->value());
    // Shown only when there is something to scroll; a range of 0..0 hides it.
    sideways_->setVisible(own->maximum() > own->minimum());
    footer_->update();
}

void DataGrid::showAfresh(const std::function<void()>& readAfresh)
{
    try {
        readAfresh();
    } catch (const std::exception& e) {
        model()->noteReadFailure(e);
    }
    // Runs whether or not the read failed, so the cursor shows the source's current row either
    // way.
    view_->syncFromSource();
}

}  // namespace toolkit
