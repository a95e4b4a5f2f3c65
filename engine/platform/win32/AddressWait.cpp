/*
 * Puts threads to sleep on a 64-bit atomic and wakes them, through the Windows address-wait calls.
 * A wait returns at once if the word no longer equals the expected value, and may also return
 * early, so callers check the word again.
 */
#include "engine/AddressWait.h"

#include <windows.h>

namespace tovin {

namespace {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<std::uint64_t>) == sizeof(std::uint64_t));

constexpr std::int64_t nanosecondsPerMillisecond = 1'000'000;

// WaitOnAddress counts in milliseconds; round up so a short wait is not turned into a spin.
DWORD toMilliseconds(std::int64_t timeoutNs) noexcept {
    if (timeoutNs < 0) return INFINITE;
    // 1 ns and 1'000'000 ns both give 1 ms, 1'000'001 ns gives 2 ms, and 0 stays 0.
    const std::int64_t ms = (timeoutNs + nanosecondsPerMillisecond - 1) / nanosecondsPerMillisecond;
    // Capped one below INFINITE, so a very long finite wait never becomes an endless one.
    return ms >= static_cast<std::int64_t>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

} // namespace

bool waitOnAddress(const std::atomic<std::uint64_t>& word, std::uint64_t expected, std::int64_t timeoutNs) noexcept {
    auto* address = const_cast<std::atomic<std::uint64_t>*>(&word);
    if (WaitOnAddress(address, &expected, sizeof(expected), toMilliseconds(timeoutNs))) return true;
    return GetLastError() != ERROR_TIMEOUT;
}

void wakeOneOnAddress(std::atomic<std::uint64_t>& word) noexcept { WakeByAddressSingle(&word); }

void wakeAllOnAddress(std::atomic<std::uint64_t>& word) noexcept { WakeByAddressAll(&word); }

} // namespace tovin
