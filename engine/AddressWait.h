#pragma once
// Address-based wait and wake on a 64-bit atomic word: the only blocking primitive of the engine.
// A waiter sleeps while the word still holds the value it last saw; a waker changes the word first
// and then wakes. Waits may return early (spuriously or on timeout); callers re-check their condition.
//
// Cost: a wait or a wake is one system call. The Linux form compares the word's lower 32 bits, so
// a waiter could miss a change of exactly a multiple of 2^32 increments; the engine's counters
// change by one per wake, far below that between two looks.

#include <atomic>
#include <cstdint>

namespace tovin {

// The timeout of a wait that only a wake ends.
inline constexpr std::int64_t waitWithoutTimeout = -1;

// Sleeps while word == expected, at most timeoutNs nanoseconds (negative: no limit).
// Returns false only when the time ran out.
bool waitOnAddress(const std::atomic<std::uint64_t>& word, std::uint64_t expected, std::int64_t timeoutNs) noexcept;

// Wakes one or all threads waiting on word.
void wakeOneOnAddress(std::atomic<std::uint64_t>& word) noexcept;
void wakeAllOnAddress(std::atomic<std::uint64_t>& word) noexcept;

} // namespace tovin
