/*
 * A modal preview dialog for a built report: a row of tool buttons above a scroll area that holds
 * a PageView painting the pages at the current zoom. The dialog owns the report, the zoom and the
 * match found last, and PageView reads all three through its back pointer, so every change to them
 * is followed by updateView() or view_->update(). The zoom picked last lives in a function-local
 * static, and each new preview starts from it. The window geometry is written to QSettings on
 * close and read back on construction. Open, save, print and find run inside guarded(), and file
 * errors are shown through operatorBox().
 */
#include "toolkit/report_preview.h"

#include "toolkit/operator_box.h"
#include "toolkit/report_file.h"
#include "toolkit/report_print.h"
#include "toolkit/report_render.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWhatsThis>

#include <algorithm>
#include <cmath>

namespace toolkit {
namespace {

// Used both in PageView's layout and in scale()'s fitting arithmetic, so the two stay in step.
constexpr int kMargin = 10;   // pixels around and between pages
// The QSettings key that done() writes the window geometry to and the constructor reads it from.
const char* const kGeometryKey = "ReportPreview/geometry";

// Shared by every preview in the process: setZoom() writes it, and the constructor copies it into
// zoom_, so a new preview opens at the zoom chosen last.
ReportZoom& lastZoom()
{
    static ReportZoom zoom;
    return zoom;
}

}  // namespace

// Draws the pages one under another (two side by side in the two-page zoom)
// and marks the match shown.
class ReportPreview::PageView : public QWidget {
public:
    // Holds only a back pointer to the dialog. The dialog creates it and hands it to the scroll
    // area as that area's widget.
    explicit PageView(ReportPreview* preview) : preview_(preview) {}

    // Two columns only in the two-page zoom. Every other mode stacks the pages in one column.
    int perRow() const { return preview_->zoom_.mode == ReportZoom::TwoPages ? 2 : 1; }
    // The layout-unit page size times the current scale, so it changes with the zoom and, for the
    // fitting zooms, with the viewport size.
    QSizeF pagePixels() const { return preview_->report_.pageSize * preview_->scale(); }

    // Page n sits in column n % perRow and row n / perRow, after a leading margin. Each cell is a
    // page plus one margin. With 400×560 px pages in two-page mode, page 3 is at (10 + 1×410, 10 +
    // 1×570) = (420, 580).
    QPointF pageOrigin(int page) const
    {
        const QSizeF p = pagePixels();
        return QPointF(kMargin + (page % perRow()) * (p.width() + kMargin),
                       kMargin + (page / perRow()) * (p.height() + kMargin));
    }

    // Sizes the widget to hold every page, rounding up so the trailing margin is never cut off. An
    // empty report still gets room for one page. Rows round up: 5 pages in two-page mode give 3
    // rows and 2 columns, and a single page gives 1 column even in that mode.
    void relayout()
    {
        const QSizeF p = pagePixels();
        const int pages = std::max<int>(1, int(preview_->report_.pages.size()));
        const int columns = std::min(perRow(), pages);
        const int rows = (pages + perRow() - 1) / perRow();
        resize(int(std::ceil(columns * (p.width() + kMargin) + kMargin)),
               int(std::ceil(rows * (p.height() + kMargin) + kMargin)));
        update();
    }

protected:
    // Only what the exposed part touches is drawn: a report of many pages or
    // many texts scrolls as fast as a short one.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const QRectF exposed = event->rect();
        // The whole exposed strip is painted dark first, so the gaps between pages need no drawing
        // of their own.
        painter.fillRect(exposed, palette().color(QPalette::Dark));
        const double scale = preview_->scale();
        const QSizeF size = pagePixels();
        for (int page = 0; page < int(preview_->report_.pages.size()); ++page) {
            const QPointF origin = pageOrigin(page);
            // Pages that do not touch the exposed rectangle are skipped entirely.
            if (!exposed.intersects(QRectF(origin, size)))
                continue;
            painter.fillRect(QRectF(origin, size), Qt::white);
            const ReportMatch& m = preview_->match_;
            // The highlight goes down before the page content, so the matched text is drawn on top
            // of it. runRect works in layout units, so here it is scaled and moved to the page
            // origin.
            if (m.page == page) {
                const QRectF r = runRect(preview_->report_.pages[page].texts[m.run], m.position, m.length);
                painter.fillRect(QRectF(origin + r.topLeft() * scale, r.size() * scale), QColor(255, 230, 0));
            }
            // Passing the exposed rectangle lets renderPage skip runs that cannot reach it.
            renderPage(preview_->report_, page, painter, scale, origin, exposed);
        }
    }

private:
    ReportPreview* preview_;
};

// zoom_ starts from the shared last zoom. Buttons are appended to buttons_ in the order they are
// added here, and printButton() depends on that order.
ReportPreview::ReportPreview(BuiltReport report, QString printerName, QWidget* parent)
    : QDialog(parent), report_(std::move(report)), printerName_(std::move(printerName)), zoom_(lastZoom()),
      scroll_(new QScrollArea), view_(new PageView(this))
{
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setModal(true);

    // The zoom button gets no click handler: its menu pops up at once.
    auto* zoomButton = addButton(QStringLiteral("Масштаб"), QStringLiteral("Масштаб"));
    buildZoomMenu(zoomButton);
    connect(addButton(QStringLiteral("Открыть"), QStringLiteral("Открыть отчет")), &QToolButton::clicked, this,
            [this] { guarded([this] { askOpen(); }); });
    connect(addButton(QStringLiteral("Сохранить"), QStringLiteral("Сохранить отчет в файле")), &QToolButton::clicked,
            this, [this] { guarded([this] { askSave(); }); });
    QToolButton* print = addButton(QStringLiteral("Печать"), QStringLiteral("Печать отчета"));
    // Printing is disabled when no printer is installed at the time the dialog is built.
    print->setEnabled(!QPrinterInfo::availablePrinters().isEmpty());
    connect(print, &QToolButton::clicked, this, [this] { guarded([this] { askPrint(); }); });
    connect(addButton(QStringLiteral("Поиск"), QStringLiteral("Поиск")), &QToolButton::clicked, this,
            [this] { guarded([this] { askFind(); }); });
    connect(addButton(QStringLiteral("Справка"), QStringLiteral("Показать справку")), &QToolButton::clicked, this,
            [] { QWhatsThis::enterWhatsThisMode(); });
    connect(addButton(QStringLiteral("Выход"), QStringLiteral("Выход")), &QToolButton::clicked, this,
            &QDialog::reject);

    auto* bar = new QHBoxLayout;
    for (QToolButton* b : buttons_)
        bar->addWidget(b);
    bar->addStretch();
    scroll_->setWidget(view_);
    scroll_->setAlignment(Qt::AlignHCenter);
    // The whole view is dark around the pages, not only the band the pages take.
    scroll_->setBackgroundRole(QPalette::Dark);
    view_->setWhatsThis(QStringLiteral("Страницы отчета в том виде, в каком они будут напечатаны."));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(scroll_, 1);

    // With no saved geometry, or one that cannot be restored, the dialog opens maximized.
    const QByteArray geometry = QSettings().value(kGeometryKey).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        setWindowState(windowState() | Qt::WindowMaximized);
    // scale() reads the scroll area's viewport, so this first layout is repeated by resizeEvent
    // once real sizes are known.
    updateView();
}

ReportPreview::~ReportPreview() = default;

// The zoom a new preview would start at, which is the one chosen last in any preview.
ReportZoom ReportPreview::runZoom() { return lastZoom(); }

QList<QToolButton*> ReportPreview::buttons() const { return buttons_; }

// Index 3 is the fourth addButton call in the constructor (zoom, open, save, print).
QToolButton* ReportPreview::printButton() const { return buttons_.at(3); }

// The button is created without a parent. Adding it to the tool-bar layout later parents it to the
// dialog.
QToolButton* ReportPreview::addButton(const QString& text, const QString& hint)
{
    auto* button = new QToolButton;
    button->setText(text);
    button->setToolTip(hint);
    button->setWhatsThis(hint);
    button->setAutoRaise(true);
    buttons_.append(button);
    return button;
}

// Seven fixed percentages come first, then the three fitting modes. scale() ignores the percent
// value that the fitting modes carry.
void ReportPreview::buildZoomMenu(QToolButton* button)
{
    auto* menu = new QMenu(button);
    for (int percent : {200, 150, 100, 75, 50, 25, 10})
        menu->addAction(QStringLiteral("%1%").arg(percent), this,
                        [this, percent] { setZoom({ReportZoom::Percent, percent}); });
    menu->addAction(QStringLiteral("По ширине страницы"), this, [this] { setZoom({ReportZoom::PageWidth, 100}); });
    menu->addAction(QStringLiteral("Страница целиком"), this, [this] { setZoom({ReportZoom::WholePage, 100}); });
    menu->addAction(QStringLiteral("Две страницы"), this, [this] { setZoom({ReportZoom::TwoPages, 100}); });
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
}

// Stores the zoom both in this dialog and in the shared last zoom, then lays the pages out again.
void ReportPreview::setZoom(const ReportZoom& zoom)
{
    zoom_ = zoom;
    lastZoom() = zoom;
    updateView();
}

// Device pixels per layout unit. Percent mode starts from the screen's logical DPI: at 96 dpi, 50%
// gives 96 / kUnitsPerInch × 0.5. The fitting modes divide the free viewport by the page size, and
// two pages fit two page widths and three margins across. The result is never below 0.01, so a
// tiny viewport still gives a positive page size.
double ReportPreview::scale() const
{
    // An empty page size is taken as 1×1, so the divisions below never divide by zero.
    const QSizeF page = report_.pageSize.isEmpty() ? QSizeF(1, 1) : report_.pageSize;
    // Fitting zooms measure the area without scroll bars; page width leaves room for the vertical one.
    const QSize area = scroll_->maximumViewportSize();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const double across = (area.width() - scrollBar - 2.0 * kMargin) / page.width();
    const double down = (area.height() - 2.0 * kMargin) / page.height();
    double s = 0;
    switch (zoom_.mode) {
    case ReportZoom::Percent:
        s = logicalDpiX() / kUnitsPerInch * zoom_.percent / 100.0;
        break;
    case ReportZoom::PageWidth:
        s = across;
        break;
    case ReportZoom::WholePage:
        // Whole page fits both directions and, unlike page width, leaves no room for a scroll bar.
        s = std::min((area.width() - 2.0 * kMargin) / page.width(), down);
        break;
    case ReportZoom::TwoPages:
        s = std::min((area.width() - 3.0 * kMargin) / (2 * page.width()), down);
        break;
    }
    return std::max(s, 0.01);
}

void ReportPreview::updateView() { view_->relayout(); }

// The fitting zooms depend on the viewport size, so every resize lays the pages out again.
void ReportPreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    updateView();
}

// The geometry is saved only while the window is visible, and it is saved the same way for accept,
// reject and the exit button.
void ReportPreview::done(int result)
{
    if (isVisible())
        QSettings().setValue(kGeometryKey, saveGeometry());
    QDialog::done(result);
}

// On a file error the report shown stays as it was and the method returns false. A loaded report
// clears the old match, whose page and run indices point into the old pages.
bool ReportPreview::openFrom(const QString& path)
{
    try {
        report_ = openReportFile(path);
    } catch (const ReportFileError& e) {
        operatorBox().message(QString::fromUtf8(e.what()));
        return false;
    }
    match_ = {};
    updateView();
    return true;
}

// Returns false after showing the error. The report in the dialog is unchanged either way.
bool ReportPreview::saveTo(const QString& path)
{
    try {
        saveReportFile(report_, path);
    } catch (const ReportFileError& e) {
        operatorBox().message(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// The page in the row nearest the top of the view: (scroll offset + half a row) / row height gives
// the row. With rows of 570 px, an offset of 300 gives row 1. In two-page mode this is the row's
// left page, and the result is clamped to existing pages.
int ReportPreview::currentPage() const
{
    if (report_.pages.empty())
        return 0;
    const double rowHeight = report_.pageSize.height() * scale() + kMargin;
    const int row = int((scroll_->verticalScrollBar()->value() + rowHeight / 2) / rowHeight);
    return std::clamp(row * view_->perRow(), 0, int(report_.pages.size()) - 1);
}

// From the current page, the run of the shown match is passed when that match is on this page, and
// -1 otherwise. A failed search shows a message and still goes through showMatch, which stores the
// empty match and so clears the highlight.
ReportMatch ReportPreview::find(const QString& text, Qt::CaseSensitivity cs, bool fromCurrentPage)
{
    ReportMatch found;
    if (!fromCurrentPage) {
        found = findInReport(report_, text, cs, 0);
    } else {
        const int page = currentPage();
        found = findInReport(report_, text, cs, page, match_.page == page ? match_.run : -1);
    }
    if (!found.found())
        operatorBox().message(QStringLiteral("Текст «%1» не найден").arg(text));
    showMatch(found);
    return found;
}

// The match's centre is the page origin plus the run rectangle's centre times the scale.
// ensureVisible scrolls so that point has 100 px of room on each side.
void ReportPreview::showMatch(const ReportMatch& match)
{
    match_ = match;
    if (match.found()) {
        const TextRun& run = report_.pages[match.page].texts[match.run];
        const QRectF r = runRect(run, match.position, match.length);
        const QPointF at = view_->pageOrigin(match.page) + r.center() * scale();
        scroll_->ensureVisible(int(at.x()), int(at.y()), 100, 100);
    }
    view_->update();
}

// A cancelled file dialog returns an empty path, and then nothing happens.
void ReportPreview::askOpen()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть отчет"), QString(),
                                                      QString::fromUtf8(kReportFileFilter));
    if (!path.isEmpty())
        openFrom(path);
}

void ReportPreview::askSave()
{
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить отчет в файле"), QString(),
                                                QString::fromUtf8(kReportFileFilter));
    if (path.isEmpty())
        return;
    // The extension is compared without regard to case, so "A.FRP" is kept as it is.
    if (!path.endsWith(QStringLiteral(".frp"), Qt::CaseInsensitive))
        path += QStringLiteral(".frp");
    saveTo(path);
}

// The printer starts on the given printer name when there is one, with one collated copy. The page
// range offered in the dialog runs from 1 to the page count, and stays at least 1 for an empty
// report. printReport reads the range the user chooses.
void ReportPreview::askPrint()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!printerName_.isEmpty())
        printer.setPrinterName(printerName_);
    printer.setCopyCount(1);
    printer.setCollateCopies(true);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, std::max<int>(1, int(report_.pages.size())));
    if (dialog.exec() != QDialog::Accepted)
        return;
    printReport(report_, printer);
}

void ReportPreview::askFind()
{
    ReportFindDialog dialog(this);
    // An empty search text is ignored even when the dialog is accepted.
    if (dialog.exec() == QDialog::Accepted && !dialog.text().isEmpty())
        find(dialog.text(), dialog.caseSensitivity(), dialog.fromCurrentPage());
}

}  // namespace toolkit
