/*
 * Puts a child widget over the marked one, hidden until the marked widget gains focus by Tab or
 * Shift+Tab, then sized to it, raised and shown, and hidden again on focus out. Its geometry
 * follows the marked widget's resizes, and it paints only a dotted rectangle inset from the edge.
 */
#include "toolkit/focus_mark.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

namespace toolkit {
namespace {

// The frame lies this far inside the widget's edge, as on the flat buttons.
constexpr int kInset = 2;

class FocusMark : public QWidget {
public:
    explicit FocusMark(QWidget* marked) : QWidget(marked)
    {
        setObjectName(QStringLiteral("focusMark"));
        // Clicks pass through the frame to the marked widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        marked->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* marked = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Focus from a click or from code leaves the mark hidden.
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
                setGeometry(marked->rect());
                // Keeps the frame above the marked widget's other children, which could otherwise
                // cover it.
                raise();
                show();
            }
            break;
        }
        case QEvent::FocusOut:
            hide();
            break;
        case QEvent::Resize:
            setGeometry(marked->rect());
            break;
        default:
            break;
        }
        // The marked widget still handles every event it watches.
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(kInset, kInset, -kInset - 1, -kInset - 1));
    }
};

}  // namespace

void markKeyboardFocus(QWidget* widget)
{
    new FocusMark(widget);
}

}  // namespace toolkit
