#pragma once
// What the whole process (all its threads) has used so far: processor time and context switches,
// voluntary (a thread waited) and involuntary (it was preempted). Read before and after a run to
// see what it cost.

#include <cstdint>

namespace tovin::soak {

struct ProcessUsage {
    double cpuSeconds = 0.0; // user and system
    std::int64_t voluntarySwitches = 0;
    std::int64_t involuntarySwitches = 0;
};

ProcessUsage processUsage() noexcept;

} // namespace tovin::soak
