#pragma once
// Counting semaphore through which the worker tells a prefetch-mode audio thread that it has
// moved on. Posts coalesce: while one is untaken, further posts add nothing, so a worker far
// ahead of the waiter does not pile up counts. Lock-free; waits block on the count's address.
//
// post: worker thread. tryTake, waitUntil: the audio thread. Real-time safe apart from the
// bounded sleep inside waitUntil.

#include <atomic>
#include <cstdint>

namespace tovin {

class ProgressSemaphore {
public:
    void post() noexcept;

    // Takes one count if there is one, without waiting.
    bool tryTake() noexcept;

    // Takes one count, waiting until deadlineNs on the monotonic clock; false when none came.
    // Spins briefly first, since the worker usually answers within microseconds.
    bool waitUntil(std::int64_t deadlineNs) noexcept;

    // Drops any untaken count; only while no thread posts or waits.
    void clear() noexcept;

private:
    std::atomic<std::uint64_t> count{0};
    std::atomic<bool> posted{false};
};

} // namespace tovin
