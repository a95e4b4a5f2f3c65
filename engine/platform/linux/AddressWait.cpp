/*
 * Puts threads to sleep on a 64-bit atomic and wakes them, through the Linux futex call. The
 * kernel compares the word with the expected value and goes to sleep as one step, so a change made
 * just before the wait ends it at once instead of being slept through. Wakers change the word
 * first, then wake.
 */
#include "engine/AddressWait.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tovin {

namespace {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<std::uint64_t>) == sizeof(std::uint64_t));
// The futex word is 32 bits: on a little-endian machine that is the low half, at the same address.
static_assert(std::endian::native == std::endian::little);

std::uint32_t* futexWord(const std::atomic<std::uint64_t>& word) noexcept {
    return reinterpret_cast<std::uint32_t*>(const_cast<std::atomic<std::uint64_t>*>(&word));
}

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

} // namespace

bool waitOnAddress(const std::atomic<std::uint64_t>& word, std::uint64_t expected, std::int64_t timeoutNs) noexcept {
    timespec timeout{};
    timespec* timeoutArg = nullptr;
    // A negative timeout leaves the pointer null, which waits without limit; 1'500'000'000 ns
    // becomes 1 s plus 500'000'000 ns.
    if (timeoutNs >= 0) {
        timeout.tv_sec = static_cast<time_t>(timeoutNs / nanosecondsPerSecond);
        timeout.tv_nsec = static_cast<long>(timeoutNs % nanosecondsPerSecond);
        timeoutArg = &timeout;
    }
    const long result = syscall(SYS_futex, futexWord(word), FUTEX_WAIT_PRIVATE, static_cast<std::uint32_t>(expected),
                                timeoutArg, nullptr, 0);
    // Only a timeout gives false. A wake, a signal or an already different value gives true, so
    // callers must read the word again.
    return !(result == -1 && errno == ETIMEDOUT);
}

void wakeOneOnAddress(std::atomic<std::uint64_t>& word) noexcept {
    syscall(SYS_futex, futexWord(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void wakeAllOnAddress(std::atomic<std::uint64_t>& word) noexcept {
    syscall(SYS_futex, futexWord(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace tovin
