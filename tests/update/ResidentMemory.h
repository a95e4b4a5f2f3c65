#pragma once

#include <cstdint>
#include <optional>

// The test process's resident memory as the system counts it, for bounding what a server can make the
// process hold during one check.
namespace tovin::updates::testing {

struct ResidentMemory {
    std::uint64_t currentBytes = 0;
    std::uint64_t peakBytes = 0; // never goes down, except through restartPeak
};

// Empty when the system does not report it.
std::optional<ResidentMemory> residentMemory();

// Lowers the peak to the current level where the system allows it, so the growth of one case shows even
// after an earlier, larger peak. Where it does not, peak minus the current level before a case still
// bounds that case's growth from above.
void restartPeak();

} // namespace tovin::updates::testing
