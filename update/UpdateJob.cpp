/*
 * Reduces a job's cancel flag and deadline to one number that both threads test.
 */
#include "update/UpdateJob.h"

namespace tovin::updates {

std::uint32_t remainingMs(const UpdateJob& job) noexcept {
    if (job.cancelled.load(std::memory_order_acquire)) return 0;
    std::int64_t leftNs = job.deadlineNs - job.clock->nowNs();
    if (leftNs <= 0) return 0;
    constexpr std::int64_t nsPerMs = 1'000'000;
    // 1 ns left gives 1.
    return static_cast<std::uint32_t>((leftNs + nsPerMs - 1) / nsPerMs);
}

} // namespace tovin::updates
