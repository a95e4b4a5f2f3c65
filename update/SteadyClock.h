#pragma once

#include <cstdint>
#include <memory>

namespace tovin::updates {

// The clock an update check's deadline is measured on. The real one reads the steady clock; tests give
// the session one they move by hand, so a deadline passes exactly when they say, without waiting.
// Read by the user-interface thread and the check's background task at once: implementations must be
// safe to read from both.
class SteadyClock {
public:
    virtual ~SteadyClock() = default;
    virtual std::int64_t nowNs() const noexcept = 0;

    // The steady clock, for every session given no other; never null.
    static std::shared_ptr<const SteadyClock> real() noexcept;
};

// The steady clock's time in nanoseconds.
std::int64_t steadyNowNs() noexcept;

} // namespace tovin::updates
