#pragma once
// The view's two timers: the 40 ms frame tick (follows the amount, the bypass and the audio path's
// automatic amount and fall-backs, keeps the value-entry box in step, ends the knob's animation)
// and the 75 ms update poll. A frame tick with nothing to do allocates nothing. User-interface
// thread only.

#include "editor/InputEvent.h"
#include "editor/ProcessingMonitor.h"
#include "editor/ViewParts.h"

namespace tovin {

class ViewTimers {
public:
    ViewTimers(ViewContext& context, ValueEntry& entry, PowerSwitch& power, AmountGesture& gesture,
               HelpMenu& menu) noexcept
        : view(context), entry(entry), power(power), gesture(gesture), menu(menu) {}

    // The window exists: starts the frame timer and reads the audio path's state afresh. False when
    // the timer could not start.
    bool start() noexcept;
    void stop() noexcept;
    void timer(TimerId id) noexcept;
    const ProcessingMonitor& processing() const noexcept { return monitor; }

private:
    void frameTick() noexcept;

    ViewContext& view;
    ValueEntry& entry;
    PowerSwitch& power;
    AmountGesture& gesture;
    HelpMenu& menu;

    ProcessingMonitor monitor;
    double lastAmountDrawn = -1.0;
};

} // namespace tovin
