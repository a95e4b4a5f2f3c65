#include "update/SteadyClock.h"

#include <chrono>
#include <new>

namespace tovin::updates {
namespace {

struct RealClock final : SteadyClock {
    std::int64_t nowNs() const noexcept override { return steadyNowNs(); }
};

} // namespace

std::int64_t steadyNowNs() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<const SteadyClock> SteadyClock::real() noexcept {
    // Never destroyed: a task may still read it while the process exits. It outlives every task, so
    // an owner-less pointer to it needs no allocation and no count.
    alignas(RealClock) static unsigned char storage[sizeof(RealClock)];
    static const RealClock* const clock = new (storage) RealClock;
    return std::shared_ptr<const SteadyClock>(std::shared_ptr<void>(), clock);
}

} // namespace tovin::updates
