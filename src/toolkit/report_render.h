#pragma once
// Drawing built pages: one function for the preview, the printer and PDF.
// Nothing here needs a window (report_print.h prints).

#include "toolkit/report_model.h"

#include <QPageSize>
#include <QPainterPath>
#include <QVector>

class QIODevice;
class QPainter;

namespace toolkit {

// The sheet of the pages: a size within a fraction of a millimetre of a
// standard sheet is that sheet.
QPageSize pageSizeOf(const BuiltReport& report);

// Draws one page with its top-left corner at `origin` (device pixels),
// `scale` device pixels per layout unit. With a `visible` rectangle (device
// pixels), texts and lines that cannot reach it are not drawn.
void renderPage(const BuiltReport& report, int page, QPainter& painter, double scale, QPointF origin = {},
                const QRectF& visible = {});

// The dashes and gaps of a stroke style, in multiples of the line's
// thickness; empty for a solid line.
QVector<qreal> strokeDashes(StrokeStyle style);

// The outline of a marker in layout units, to be filled.
QPainterPath markerPath(const MarkerRun& marker);

// The rectangle (in layout units) of characters [from, from + length) of a run.
QRectF runRect(const TextRun& run, int from, int length);

// Every page, in its own size, as PDF with its fonts embedded. Raises
// std::runtime_error when the device cannot be written.
void writePdf(const BuiltReport& report, QIODevice& device);


}  // namespace toolkit
