#pragma once
// Counts what real-time code must never do: heap allocation, taking a mutex and entering the
// kernel through syscall(). Linked into every test executable; counting happens only while a
// RealtimeWatch is alive, either for the thread that created it or for every thread.
//
// Lock and syscall counting cover pthread_mutex_lock/trylock (what std::mutex uses) and syscall() on Linux;
// they are off in ThreadSanitizer builds, whose own interceptors must stay in place, and on Windows.

#include <cstdint>

namespace tovin::test {

struct RealtimeCounts {
    std::int64_t allocations = 0;
    std::int64_t locks = 0;
    std::int64_t syscalls = 0;

    bool clean() const noexcept { return allocations == 0 && locks == 0 && syscalls == 0; }
};

enum class WatchScope { thisThread, allThreads };

class RealtimeWatch {
public:
    explicit RealtimeWatch(WatchScope scope = WatchScope::thisThread) noexcept;
    ~RealtimeWatch();
    RealtimeWatch(const RealtimeWatch&) = delete;
    RealtimeWatch& operator=(const RealtimeWatch&) = delete;

    // What was counted since construction.
    RealtimeCounts counts() const noexcept;

private:
    WatchScope scope;
    RealtimeCounts start;
};

// True where lock counting works in this build.
bool lockCountingAvailable() noexcept;

} // namespace tovin::test
