#pragma once
// Renders one parity case through a loaded module with the project's host, the way an offline
// host render does: stereo in and out, the audio in an irregular pattern of block sizes, the
// automation as sample-accurate parameter changes. Offline processing keeps the work on the
// calling thread, so the result does not depend on thread timing.

#include "tools/host/PluginModule.h"
#include "tools/parity/ParityCase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tovin::parity {

// The largest block of the render; the reported latency depends on it.
inline constexpr std::int32_t renderMaxBlock = 512;

// Where the sweep case turns the bypass on and off, as fractions of the signal's length.
inline constexpr double bypassOnAt = 0.6;
inline constexpr double bypassOffAt = 0.75;

struct Rendering {
    std::int32_t latencySamples = 0;
    std::int32_t frames = 0;   // input length plus the latency, so the delayed end is included
    std::vector<float> input;  // interleaved stereo, frames long (zero after the signal)
    std::vector<float> output; // interleaved stereo, frames long
};

// False with a message if the module refuses any step or the case is malformed.
bool renderCase(host::PluginModule& module, const ParityCase& parityCase, Rendering& rendering, std::string& error);

// The latency the effect reports once set up for the rate and largest block (stereo, 32-bit,
// offline). False with a message if set-up is refused.
bool reportedLatency(host::PluginModule& module, double sampleRate, std::int32_t maxBlock, std::int32_t& latency,
                     std::string& error);

} // namespace tovin::parity
