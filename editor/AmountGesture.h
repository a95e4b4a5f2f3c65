#pragma once
// The knob's amount edits: one host edit gesture per change, from a drag, a key, the wheel, the
// value-entry box or an accessibility tool, and one history record per closed gesture. A drag is
// armed by a press on the knob and becomes a gesture once the pointer has moved far enough; a
// cancelled drag puts the amount back and leaves no record. User-interface thread only.

#include <cstdint>

#include "editor/ViewParts.h"

namespace tovin {

class AmountGesture {
public:
    static constexpr double keyStep = 0.01; // arrows and wheel notches: 2 on the readout
    static constexpr double fineKeyStep = 0.001;

    AmountGesture(ViewContext& context, PowerSwitch& power, UndoRedo& history) noexcept
        : view(context), power(power), history(history) {}
    // Closes a gesture still open without a record, so the host's edit ends.
    void closeForDestruction() noexcept;

    // Opens a gesture at the current amount; false when host code changed the window meanwhile.
    bool begin() noexcept;
    void setInGesture(double value) noexcept;
    // Closes the gesture, recording the change it made.
    void end() noexcept;
    // One whole gesture to `value`.
    void changeOnce(double value) noexcept;
    void resetToCentre() noexcept;

    // A press on the knob at panel height `panelY`: the pointer is captured until the drag ends.
    void arm(double panelY) noexcept;
    void dragTo(double panelY, bool fine) noexcept;
    void endDrag() noexcept;
    void cancelDrag() noexcept;

    bool armed() const noexcept { return dragState == 0; }
    bool open() const noexcept { return gestureOpen; }

private:
    ViewContext& view;
    PowerSwitch& power;
    UndoRedo& history;

    int dragState = -1; // 0 while a press on the knob is held
    double lastY = 0.0;
    bool gestureOpen = false;
    std::uint64_t gestureGeneration = 0;
    double gestureBeginValue = 0.5;
    std::uint64_t gestureBeginRevision = 0;
    double dragStartValue = 0.5;
};

} // namespace tovin
