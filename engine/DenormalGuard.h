#pragma once
// Flush-to-zero and denormals-are-zero for the calling thread. Decaying audio (filter tails,
// overlap-add remainders, fades) otherwise drifts into subnormal numbers, which the processor
// handles many times slower than normal ones, for seconds after the music stops; flushing them
// changes nothing audible. A guard saves the thread's mode, turns flushing on, and puts the saved
// mode back when it goes out of scope, so the host's own setting survives every call.
//
// Cost: a few reads and at most two writes of the floating-point control register per scope.
// Where the processor has no such control, every operation does nothing.

#include <cstdint>

namespace tovin {

class DenormalGuard {
public:
    DenormalGuard() noexcept : saved(threadMode()), changed(flushingMode(saved) != saved) {
        if (changed) setThreadMode(flushingMode(saved));
    }
    ~DenormalGuard() {
        if (changed) setThreadMode(saved);
    }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

    // For a thread the engine owns: flush from here on, nothing to restore.
    static void flushOnThisThread() noexcept { setThreadMode(flushingMode(threadMode())); }

    // The calling thread's floating-point mode word (0 where there is none), and a mode word with
    // flushing turned on.
    static std::uint32_t threadMode() noexcept;
    static void setThreadMode(std::uint32_t mode) noexcept;
    static std::uint32_t flushingMode(std::uint32_t mode) noexcept;

private:
    std::uint32_t saved;
    bool changed;
};

} // namespace tovin
