#include "tests/update/ResidentMemory.h"

#include <windows.h>
#include <psapi.h>

namespace tovin::updates::testing {

std::optional<ResidentMemory> residentMemory() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return std::nullopt;
    return ResidentMemory{counters.WorkingSetSize, counters.PeakWorkingSetSize};
}

// The peak working set cannot be lowered from inside the process.
void restartPeak() {}

} // namespace tovin::updates::testing
