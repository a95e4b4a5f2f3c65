#pragma once
// How preparation fails anywhere in the signal path: by exception, since every preparation
// allocates and so may throw std::bad_alloc whatever else it reports. A failed step throws
// SetupError with a fixed text; an argument outside a preparation's contract is refused with
// std::invalid_argument through requireArgument. Each preparation builds its new objects whole
// and swaps them in last, so a throw leaves the previous state in place; attemptSetup is the one
// place that turns all of these into the false result of the set-up calls. The audio path never
// throws: it reports through small integer results and the spectral engine's sticky status
// record.

#include <stdexcept>

namespace tovin {

class SetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Behind the host boundary the rate and sizes have been checked once already; this refuses what
// a direct caller hands in.
inline void requireArgument(bool valid, const char* text) {
    if (!valid) throw std::invalid_argument(text);
}

// Runs one preparation; false when it threw. Main thread only, never on the audio path.
template <typename Build>
bool attemptSetup(Build&& build) noexcept {
    try {
        build();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace tovin
