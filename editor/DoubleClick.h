#pragma once
// Pairs pointer presses into double clicks for window systems that report only single presses
// (X11). Windows sends its own double-click messages and needs none of this. As there, the press
// that completes a pair goes to PointerInput::pointerDoubleClick instead of pointerDown.

namespace tovin {

class DoubleClickTracker {
public:
    // Presses farther apart than this many pixels in x or y are not one double click (the usual
    // system default).
    static constexpr double maxDistancePx = 4.0;

    // A left-button press at client (x, y) at `timeSeconds`; true when it completes a double click
    // with the previous press. A third press in a row starts a new pair.
    bool press(double x, double y, double timeSeconds, double intervalSeconds) noexcept;
    // Forget the last press (another button, a key, the pointer leaving the window).
    void reset() noexcept { pending = false; }

private:
    bool pending = false;
    double lastX = 0.0;
    double lastY = 0.0;
    double lastTime = 0.0;
};

} // namespace tovin
