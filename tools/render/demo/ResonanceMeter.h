#pragma once
// How far narrow peaks stand out of a recording's spectrum: the level at a peak's frequency
// against the level of the spectrum around it, averaged over the whole file (mono sum). A
// resonance reducer should lower the first and leave the second, so the difference (the
// prominence) is the figure to compare before and after.
//
// Hann-windowed frames of 4096 samples, half overlapping; each level is a Goertzel probe, so only
// the few frequencies asked for are computed. Reads the file in hops; never holds it whole.

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovin::render::demo {

struct ResonanceLevel {
    double frequencyHz = 0.0;
    double peakDb = 0.0;     // mean power around the centre (within a quarter bandwidth)
    double surroundDb = 0.0; // mean power 10 to 25 % below and above it

    double prominenceDb() const noexcept { return peakDb - surroundDb; }
};

class ResonanceMeter {
public:
    static constexpr int frameLength = 4096;

    // Measures each frequency in a file. Nullopt with a message when the file cannot be read.
    static std::optional<std::vector<ResonanceLevel>>
    measure(const std::string& path, std::span<const double> frequenciesHz, std::string& error);
};

} // namespace tovin::render::demo
