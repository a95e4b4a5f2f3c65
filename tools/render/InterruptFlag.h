#pragma once
// The request to stop a render: set by the Ctrl-C handler, read by every render thread. A
// lock-free atomic may be stored from a signal handler and read from other threads without a
// data race, which a volatile sig_atomic_t does not promise.

#include <atomic>

namespace tovin::render {

using InterruptFlag = std::atomic<int>;
static_assert(InterruptFlag::is_always_lock_free, "the flag is set from a signal handler");

inline bool interruptRequested(const InterruptFlag* flag) noexcept {
    return flag != nullptr && flag->load(std::memory_order_relaxed) != 0;
}

} // namespace tovin::render
