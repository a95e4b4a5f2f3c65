/*
 * Runs the periodic work while the window exists. start() needs the frame timer first, then takes
 * a fresh bypass and monitor baseline; each tick after that compares against the last state and
 * repaints on a difference.
 */
#include "editor/ViewTimers.h"

#include "editor/AmountGesture.h"
#include "editor/HelpMenu.h"
#include "editor/PowerSwitch.h"
#include "editor/ValueEntry.h"
#include "editor/ViewContext.h"

namespace tovin {

bool ViewTimers::start() noexcept {
    if (!view.host.startTimer(TimerId::frame, frameTimerMs)) return false;
    power.resetBypass();
    monitor.restart();
    monitor.poll(view.client, view.host.nowSeconds());
    return true;
}

void ViewTimers::stop() noexcept { view.host.stopTimer(TimerId::frame); }

void ViewTimers::timer(TimerId id) noexcept {
    if (!view.windowExists) return;
    if (id == TimerId::updatePoll) {
        menu.pollTick();
        view.repaint();
        return;
    }
    frameTick();
}

void ViewTimers::frameTick() noexcept {
    if (entry.isOpen()) entry.sync();
    power.pollBypass();
    if (monitor.poll(view.client, view.host.nowSeconds())) view.repaint();
    const double value = view.clampedAmount();
    // The expired deadline is cleared only further down, so the tick that ends an animation still
    // repaints once more.
    if (value != lastAmountDrawn || gesture.armed() || view.animateUntil != 0.0) view.repaint();
    lastAmountDrawn = value;
    if (!gesture.armed() && view.animateUntil != 0.0 && view.host.nowSeconds() >= view.animateUntil)
        view.animateUntil = 0.0;
}

} // namespace tovin
