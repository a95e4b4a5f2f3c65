#pragma once
// What the editor shows of the audio path: the automatic amount being applied now, and a warning
// while the engine fell back to the dry signal within the last few seconds. Polled on the frame timer
// through KnobClient's read-only views (atomic loads, never a lock); tells the caller when the picture
// changed. User-interface thread only; nothing here allocates.

#include <cstddef>
#include <string_view>

#include "params/KnobClient.h"

namespace tovin {

class ProcessingMonitor {
public:
    // The warning stays this long after the last fall-back: long enough to be noticed, short enough
    // that a passing stall does not look like a lasting fault.
    static constexpr double warningSeconds = 5.0;
    // The shown amount moves in these steps: about a pixel of the arc at twice the design size, so a
    // frame is repainted only when the picture would change.
    static constexpr double amountStep = 0.005;

    struct Text {
        char text[160] = {};
        std::size_t length = 0;
        std::string_view view() const noexcept { return {text, length}; }
    };

    // Reads the client; true when the shown amount or the warning changed. The first poll after
    // restart takes the counters as they are: fall-backs from before the editor opened are old news.
    bool poll(KnobClient& client, double nowSeconds) noexcept;
    void restart() noexcept { baselineTaken = false; }

    // 0..1, in amountStep steps.
    double automaticAmount() const noexcept { return shownAmount; }
    bool warning() const noexcept { return warningShown; }
    const ProcessingCounters& counters() const noexcept { return lastCounters; }

    // "automatic amount 0.42"
    Text automaticAmountText() const noexcept;
    // While the warning shows, the counters ("processing late: 3 fall-backs to dry, ..."); else empty.
    Text warningText() const noexcept;

private:
    double shownAmount = 0.0;
    ProcessingCounters lastCounters{};
    bool baselineTaken = false;
    bool warningShown = false;
    double warnUntil = 0.0;
};

} // namespace tovin
