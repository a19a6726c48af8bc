#pragma once
// Driving the modal windows a test expects, with a watchdog so that a window
// nobody closes fails the test instead of holding it in its modal loop.

#include <functional>

class QWidget;

namespace testsupport {

// Runs `open`, which is expected to show one or more modal windows. While it
// runs, `step` is called with the active modal window at each poll; it
// returns true once it is done with the windows, and polling stops. A modal
// window still up after `seconds` of polling is handed to `giveUp` (by
// default: its close()) and the test fails; and again for whatever modal
// window comes next. True when `step` said it was done.
bool driveModals(const std::function<void()>& open, const std::function<bool(QWidget*)>& step,
                 const std::function<void(QWidget*)>& giveUp = {}, int seconds = 5);

// Runs `open`, which is expected to show a modal window. As soon as a modal
// window is up, `inside` runs once in that window's own loop with the window;
// it is expected to close it. The watchdog is driveModals'.
// True when a modal window came up while `open` ran.
bool closeExpectedModal(const std::function<void()>& open, const std::function<void(QWidget*)>& inside,
                        const std::function<void(QWidget*)>& giveUp = {});

}  // namespace testsupport
