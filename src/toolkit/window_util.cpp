/*
 * Small widget helpers: fonts by installed family, centring a window on its screen, reacting to
 * mouse moves over empty parts of a surface, making a QLabel act as a link, and a fixed light
 * palette. Behaviour is added through event filters parented to the widget, so each filter is
 * deleted along with its widget. Link labels carry a dynamic property that a process-wide
 * accessibility factory, installed on first use, reads to describe them as links.
 */
#include "toolkit/window_util.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace toolkit {
namespace {

class CentreOnShow : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only show events sent by the program recentre the window, not spontaneous ones from the
        // window system. The event is never consumed.
        if (event->type() == QEvent::Show && !event->spontaneous())
            centreOnScreen(static_cast<QWidget*>(watched));
        return false;
    }
};

class BareMouseMove : public QObject {
public:
    BareMouseMove(QWidget* surface, std::function<void()> handler)
        : QObject(surface)
        , handler_(std::move(handler))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Fires only while the pointer is over the surface itself and not over a child. Mouse
        // tracking is on, so no button needs to be held.
        if (event->type() == QEvent::MouseMove) {
            auto* surface = static_cast<QWidget*>(watched);
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            if (!surface->childAt(at))
                handler_();
        }
        return false;
    }

private:
    std::function<void()> handler_;
};

// Opens a link on a left click inside it, or on Enter, Return or Space while
// it has the focus (a held key opens it once).
class LinkFilter : public QObject {
public:
    LinkFilter(QWidget* widget, std::function<void()> open)
        : QObject(widget)
        , open_(std::move(open))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Release inside the label is required, so pressing on the link and dragging off it
            // does not open it.
            if (mouse->button() == Qt::LeftButton &&
                static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint()))
                open_();
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool opens = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
            if (opens && !key->isAutoRepeat())
                open_();
            // The three keys are consumed even when auto-repeating, so the label never sees them.
            return opens;
        }
        return false;
    }

private:
    std::function<void()> open_;
};

// A link as a screen reader sees it: the role of a link, named by its text,
// with the action that opens it.
class AccessibleLink : public QAccessibleWidget {
public:
    explicit AccessibleLink(QWidget* label) : QAccessibleWidget(label, QAccessible::Link) {}
    QString text(QAccessible::Text t) const override
    {
        // An accessible name set on the widget wins. Otherwise the label's text is used as the
        // name.
        if (t == QAccessible::Name && accessibleNameOf().isEmpty())
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        // Posts a Return key press, which LinkFilter turns into opening the link once the event is
        // delivered.
        if (action == pressAction())
            QCoreApplication::postEvent(widget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    }

private:
    QString accessibleNameOf() const { return widget()->accessibleName(); }
};

const char* const kLinkProperty = "fpiLink";

QAccessibleInterface* linkFactory(const QString&, QObject* object)
{
    auto* label = qobject_cast<QLabel*>(object);
    // Returning nullptr for unmarked objects leaves them to the other factories and the defaults.
    return label && label->property(kLinkProperty).toBool() ? new AccessibleLink(label) : nullptr;
}

}  // namespace

namespace {

// The first installed family of the list, or an empty text when none is.
// Looked up in the plain list of installed families and remembered per list:
// asking the font database about a missing family makes it search the
// system's substitutes every time.
QString installedFamily(const QStringList& families)
{
    // Results are kept for the life of the process, including misses stored as an empty text. The
    // family lookup ignores case.
    static QHash<QStringList, QString> chosen;
    const auto known = chosen.constFind(families);
    if (known != chosen.constEnd())
        return *known;
    const QStringList installed = QFontDatabase::families();
    const auto first = std::find_if(families.begin(), families.end(), [&installed](const QString& family) {
        return installed.contains(family, Qt::CaseInsensitive);
    });
    return chosen[families] = first != families.end() ? *first : QString();
}

}  // namespace

QFont pixelFont(const QStringList& families, int pixelSize, QFont::Weight weight)
{
    // Naming the installed family directly spares the font matcher its own search.
    QFont font;
    const QString family = installedFamily(families);
    // When none of the families is installed, the whole list goes to QFont so that its own
    // fallback applies.
    if (family.isEmpty())
        font.setFamilies(families);
    else
        font.setFamily(family);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

void centreOnScreen(QWidget* window)
{
    // Uses the window's screen, or else the primary one. With no screen at all, nothing moves.
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame geometry includes the title bar, so the whole framed window is centred.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void keepCentred(QWidget* window)
{
    window->installEventFilter(new CentreOnShow(window));
}

void onBareMouseMove(QWidget* surface, std::function<void()> handler)
{
    surface->setMouseTracking(true);
    surface->installEventFilter(new BareMouseMove(surface, std::move(handler)));
}

void makeLink(QLabel* label, std::function<void()> open)
{
    // The static initializer installs the factory once per process, on the first call.
    static const bool factoryInstalled = (QAccessible::installFactory(linkFactory), true);
    (void)factoryInstalled;
    label->setProperty(kLinkProperty, true);
    // The label may have been described already (showing it does): it is described again.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label); made && made->role() != QAccessible::Link)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    // Tab focus only: a click does not take focus, but the keyboard can reach the link.
    label->setFocusPolicy(Qt::TabFocus);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(new LinkFilter(label, std::move(open)));
}

QPalette lightPalette()
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    const QColor face(240, 240, 240);
    // The seven-colour constructor sets window text, window, light, dark, mid, text and base. The
    // roles it does not take are set one by one below.
    QPalette p(black, face, white, QColor(160, 160, 160), QColor(160, 160, 160), black, white);
    p.setColor(QPalette::Base, white);
    p.setColor(QPalette::AlternateBase, QColor(245, 245, 245));
    p.setColor(QPalette::Button, face);
    p.setColor(QPalette::ButtonText, black);
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    p.setColor(QPalette::ToolTipText, black);
    p.setColor(QPalette::PlaceholderText, QColor(110, 110, 110));
    p.setColor(QPalette::Highlight, QColor(28, 95, 168));
    p.setColor(QPalette::HighlightedText, white);
    p.setColor(QPalette::Link, QColor(0, 0, 204));
    p.setColor(QPalette::LinkVisited, QColor(85, 26, 139));
    // All three text roles share one grey when disabled. Other disabled roles keep what the
    // constructor derived.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
    return p;
}

}  // namespace toolkit
