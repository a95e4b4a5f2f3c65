/*
 * Turns the engine's counters and automatic amount into what the editor paints. poll() samples
 * both, stores the stepped amount and the warning flag, and reports whether either differs from
 * the previous poll. The text functions format those stored values, so they are as fresh as the
 * last poll.
 */
#include "editor/ProcessingMonitor.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace tovin {

namespace {

ProcessingMonitor::Text format(const char* pattern, auto... values) noexcept {
    ProcessingMonitor::Text out;
    const int written = std::snprintf(out.text, sizeof out.text, pattern, values...);
    // snprintf returns the untruncated length, so it is capped at the 159 characters the buffer
    // can hold.
    out.length = written < 0 ? 0 : std::min(static_cast<std::size_t>(written), sizeof out.text - 1);
    return out;
}

} // namespace

bool ProcessingMonitor::poll(KnobClient& client, double nowSeconds) noexcept {
    const double raw = client.automaticAmount();
    const double amount = std::isfinite(raw) ? std::clamp(raw, 0.0, 1.0) : 0.0;
    // For example, 0.4237 / 0.005 is 84.74, which rounds to 85 steps and is shown as 0.425.
    const double stepped = std::round(amount / amountStep) * amountStep;
    const ProcessingCounters now = client.processingCounters();

    if (!baselineTaken) {
        baselineTaken = true;
        warnUntil = 0.0;
    } else if (now.fallbacks != lastCounters.fallbacks) {
        // Each new fall-back moves the deadline: one seen at 10 s warns until 15 s, and another at
        // 12 s extends that to 17 s.
        warnUntil = nowSeconds + warningSeconds;
    }
    lastCounters = now;
    const bool warn = nowSeconds < warnUntil;
    const bool changed = stepped != shownAmount || warn != warningShown;
    shownAmount = stepped;
    warningShown = warn;
    return changed;
}

ProcessingMonitor::Text ProcessingMonitor::automaticAmountText() const noexcept {
    return format("automatic amount %.2f", shownAmount);
}

ProcessingMonitor::Text ProcessingMonitor::warningText() const noexcept {
    if (!warningShown) return {};
    // The counts are the engine's since the effect was made.
    return format("processing late: %" PRIu64 " fall-backs to dry, %" PRIu64 " late samples, %" PRIu64 " overruns",
                  lastCounters.fallbacks, lastCounters.lateSamples, lastCounters.overruns);
}

} // namespace tovin
