#include "engine/ProgressSemaphore.h"

#include "engine/AddressWait.h"
#include "engine/MonotonicClock.h"

namespace tovin {

namespace {

// A few dozen polls cover a worker that is already finishing; 4 us of polling covers one that is
// mid-chunk, without paying for a sleep and wake-up; past that, blocking is cheaper than spinning.
constexpr int spinPolls = 64;
constexpr std::int64_t pollWindowNs = 4'000;

} // namespace

void ProgressSemaphore::post() noexcept {
    if (posted.exchange(true)) return;
    if (count.fetch_add(1) == 0) wakeAllOnAddress(count);
}

bool ProgressSemaphore::tryTake() noexcept {
    std::uint64_t current = count.load();
    while (current > 0) {
        if (count.compare_exchange_weak(current, current - 1)) {
            posted.store(false);
            return true;
        }
    }
    return false;
}

bool ProgressSemaphore::waitUntil(std::int64_t deadlineNs) noexcept {
    for (int poll = 0; poll < spinPolls; ++poll)
        if (tryTake()) return true;
    const std::int64_t pollEnd = monotonicNanoseconds() + pollWindowNs;
    for (;;) {
        if (tryTake()) return true;
        const std::int64_t now = monotonicNanoseconds();
        if (now >= deadlineNs) break;
        if (now < pollEnd) continue;
        waitOnAddress(count, 0, deadlineNs - now);
    }
    return tryTake();
}

void ProgressSemaphore::clear() noexcept {
    count.store(0);
    posted.store(false);
}

} // namespace tovin
