#pragma once
// Small helpers shared by the program's windows: fonts given by pixel size
// with fall-back families, the windows' own light palette, centring on the
// screen, and pointer movement over a window's bare background.

#include <QFont>
#include <QPalette>
#include <QStringList>

#include <functional>

class QLabel;
class QWidget;

namespace toolkit {

// A font of the first installed family of the list, at a size in pixels.
QFont pixelFont(const QStringList& families, int pixelSize, QFont::Weight weight = QFont::Normal);

// The light palette the windows are designed with, whatever the desktop's
// theme: dark text on light grounds, and a selection whose white text stands
// at more than 4.5:1 against it.
QPalette lightPalette();

// Moves the window so that it sits in the middle of its screen's available area.
void centreOnScreen(QWidget* window);
// Centres the window again every time it is shown.
void keepCentred(QWidget* window);

// Calls `handler` whenever the pointer moves over the surface itself, not over
// one of its child controls. Turns on mouse tracking for the surface.
void onBareMouseMove(QWidget* surface, std::function<void()> handler);

// Makes a label a link: `open` runs on a left click, and on Enter, Return or
// Space once Tab has brought the focus to it; a screen reader sees a link
// named by its text, with the action that opens it.
void makeLink(QLabel* label, std::function<void()> open);

}  // namespace toolkit
