#pragma once
// A clock the test moves by hand, so a check's deadline passes exactly when the test says. The
// background task reads it too, hence atomic.

#include <atomic>
#include <chrono>
#include <cstdint>

#include "update/SteadyClock.h"

namespace tovin::updates {

class ManualClock final : public SteadyClock {
public:
    std::int64_t nowNs() const noexcept override { return now.load(std::memory_order_acquire); }
    void advance(std::chrono::nanoseconds step) noexcept { now.fetch_add(step.count(), std::memory_order_acq_rel); }

private:
    std::atomic<std::int64_t> now{0};
};

} // namespace tovin::updates
