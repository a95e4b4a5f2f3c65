/*
 * Reads the process's current and peak resident size from the text of /proc/self/status, and
 * restarts the peak through /proc/self/clear_refs.
 */
#include "tests/update/ResidentMemory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace tovin::updates::testing {

std::optional<ResidentMemory> residentMemory() {
    std::ifstream status("/proc/self/status");
    std::optional<std::uint64_t> currentKb;
    std::optional<std::uint64_t> peakKb;
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string name;
        std::uint64_t kb = 0;
        // A line whose second field does not parse as a number is skipped; the unit after the
        // number is not read.
        if (!(fields >> name >> kb)) continue;
        if (name == "VmRSS:") currentKb = kb;
        if (name == "VmHWM:") peakKb = kb;
    }
    if (!currentKb || !peakKb) return std::nullopt;
    // The kernel's kB here is 1024 bytes, so 2048 becomes 2097152.
    return ResidentMemory{*currentKb * 1024, *peakKb * 1024};
}

void restartPeak() {
    // "5" resets VmHWM to the current resident size (Linux 4.0 and later); older kernels ignore it.
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace tovin::updates::testing
