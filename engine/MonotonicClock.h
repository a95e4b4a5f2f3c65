#pragma once
// Steady clock in nanoseconds, for the deadlines of prefetch waits. Never goes backwards; its
// origin is arbitrary. Reading it makes no system call on the supported platforms.

#include <cstdint>

namespace tovin {

std::int64_t monotonicNanoseconds() noexcept;

} // namespace tovin
