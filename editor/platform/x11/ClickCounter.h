#pragma once

#include <cstdint>

#include "editor/platform/x11/DesktopSettings.h"

namespace tovin::x11 {

// Tells a double click from two single ones: a second press of the same button within the desktop's
// interval and distance of the first. X delivers only presses; the third press of a quick series
// starts a new pair, as elsewhere.
class ClickCounter {
public:
    explicit ClickCounter(PointerSettings settings = {}) : settings(settings) {}

    void configure(PointerSettings newSettings) noexcept { settings = newSettings; }

    // Returns true when this press completes a double click. `timeMs` is the server's timestamp.
    bool press(unsigned button, int x, int y, std::uint32_t timeMs) noexcept {
        const bool isDouble = pending && button == lastButton &&
                              static_cast<std::uint32_t>(timeMs - lastTime) <= settings.doubleClickMs &&
                              distance(x, lastX) <= settings.doubleClickDistance &&
                              distance(y, lastY) <= settings.doubleClickDistance;
        pending = !isDouble;
        lastButton = button;
        lastX = x;
        lastY = y;
        lastTime = timeMs;
        return isDouble;
    }
    void reset() noexcept { pending = false; }

private:
    static int distance(int a, int b) noexcept { return a > b ? a - b : b - a; }

    PointerSettings settings;
    bool pending = false;
    unsigned lastButton = 0;
    int lastX = 0;
    int lastY = 0;
    std::uint32_t lastTime = 0;
};

} // namespace tovin::x11
