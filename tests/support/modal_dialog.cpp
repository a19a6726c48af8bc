/*
 * Polls the active modal window every 10 milliseconds while `open` runs, and hands each window
 * found to `step` until `step` reports it is done. A window outlasting its number of polls fails
 * the test once and goes to `giveUp`; after that, or when there is no `giveUp`, overdue windows
 * are closed. closeExpectedModal builds on driveModals with a step that runs `inside` only for the
 * first window seen.
 */
#include "modal_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace testsupport {

namespace {

constexpr int kPollMilliseconds = 10;

}  // namespace

bool driveModals(const std::function<void()>& open, const std::function<bool(QWidget*)>& step,
                 const std::function<void(QWidget*)>& giveUp, int seconds)
{
    // With the default 5 seconds this is 5 * 1000 / 10 = 500 polls. Polls that find no modal
    // window are not counted, so only time with a window up uses up the budget.
    const int pollsBeforeGivingUp = seconds * 1000 / kPollMilliseconds;
    bool done = false;
    bool gaveUp = false;
    int polls = 0;
    QTimer poll;
    poll.setInterval(kPollMilliseconds);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || done)
            return;
        // Counted before `step`, which may run the event loop itself.
        const bool overdue = ++polls >= pollsBeforeGivingUp;
        if (!overdue) {
            done = step(modal);
            return;
        }
        polls = 0;   // watchdog: and again for whatever modal window comes next
        if (!gaveUp) {
            gaveUp = true;
            ADD_FAILURE() << "a modal window stayed open: " << modal->windowTitle().toStdString();
            if (giveUp) {
                giveUp(modal);
                return;
            }
        }
        // Reached once the failure has been reported and `giveUp` was given on an earlier overdue
        // window, or when no `giveUp` was given at all.
        modal->close();
    });
    poll.start();
    open();
    poll.stop();
    return done;
}

bool closeExpectedModal(const std::function<void()>& open, const std::function<void(QWidget*)>& inside,
                        const std::function<void(QWidget*)>& giveUp)
{
    bool seen = false;
    driveModals(
        open,
        [&](QWidget* modal) {
            if (!seen) {
                seen = true;   // before `inside`, which may run the event loop itself
                inside(modal);
            }
            return false;
        },
        giveUp);
    return seen;
}

}  // namespace testsupport
