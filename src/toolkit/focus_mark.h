#pragma once
// A dotted frame over a read-only text while the keyboard has brought the
// focus to it (Tab, Shift+Tab), so a person working by keys sees where the
// arrows and Page Up/Down will scroll. A click that focuses the text shows
// nothing: the window looks to the mouse user as it is designed.

class QWidget;

namespace toolkit {

// Marks `widget`'s focus from now on; the mark is a child of the widget.
void markKeyboardFocus(QWidget* widget);

}  // namespace toolkit
