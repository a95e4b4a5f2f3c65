/*
 * Finds the mean power of a sound file at and around each requested frequency. Hops read from the
 * file are mixed to mono and pushed through a history one frame long; each time it is full, a
 * windowed copy goes to one Goertzel filter per probe. The probes' powers add up over the frames,
 * are then pooled into a peak and a surround sum for the frequency they belong to, and become dB
 * only at the end. Averaging power rather than dB lets loud passages weigh more.
 */
#include "tools/render/demo/ResonanceMeter.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovin::render::demo {

namespace {

constexpr int hop = ResonanceMeter::frameLength / 2;
// At least 2, since the spacing of the surround probes divides by one less than this.
constexpr int probesPerSide = 8;
// Odd, so that the middle probe falls exactly on the requested frequency.
constexpr int peakProbes = 3;
// Far enough out to miss the peak's skirt, near enough that the spectrum's slope barely matters.
constexpr double surroundInner = 0.10;
constexpr double surroundOuter = 0.25;
constexpr double peakSpreadHz = 6.0; // a quarter of the narrowest demo resonance's bandwidth
constexpr double powerFloor = 1e-30; // keeps log10 finite for digital silence

struct Probe {
    double coefficient;
    std::size_t resonance;
    bool peak;
};

// Squared magnitude of the frame's spectrum at one frequency, which need not lie on an FFT bin.
// The coefficient is 2 cos(2 pi f / rate). The result is not normalised for frame length or
// window, so levels derived from it mean something only against each other, not as dBFS.
double goertzelPower(std::span<const double> frame, double coefficient) noexcept {
    double s1 = 0.0, s2 = 0.0;
    for (const double x : frame) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

} // namespace

std::optional<std::vector<ResonanceLevel>>
ResonanceMeter::measure(const std::string& path, std::span<const double> frequenciesHz, std::string& error) {
    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = path + ": " + sf_strerror(nullptr);
        return std::nullopt;
    }
    const double rate = info.samplerate;
    const auto channels = static_cast<std::size_t>(info.channels);

    std::vector<Probe> probes;
    for (std::size_t r = 0; r < frequenciesHz.size(); ++r) {
        const double f = frequenciesHz[r];
        auto add = [&](double hz, bool peak) {
            probes.push_back({2.0 * std::cos(2.0 * std::numbers::pi * hz / rate), r, peak});
        };
        // The offsets are -1, 0 and 1 steps: a resonance at 1425 Hz is probed at 1419, 1425 and
        // 1431 Hz.
        for (int k = 0; k < peakProbes; ++k) add(f + peakSpreadHz * (k - (peakProbes - 1) / 2), true);
        for (int k = 0; k < probesPerSide; ++k) {
            // For 1425 Hz the probes run from 1282.5 down to 1068.75 Hz and from 1567.5 up to
            // 1781.25 Hz. The outermost must stay under half the sample rate or it aliases, so a
            // requested frequency has to lie below 0.4 times the rate.
            const double fraction = surroundInner + (surroundOuter - surroundInner) * k / (probesPerSide - 1);
            add(f * (1.0 - fraction), false);
            add(f * (1.0 + fraction), false);
        }
    }

    std::vector<double> window(frameLength);
    for (int n = 0; n < frameLength; ++n)
        window[static_cast<std::size_t>(n)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / frameLength);

    std::vector<double> history(frameLength, 0.0); // the last frameLength mono samples
    std::vector<double> frame(frameLength);
    std::vector<double> block(static_cast<std::size_t>(hop) * channels);
    std::vector<double> power(probes.size(), 0.0);
    std::int64_t filled = 0;
    std::int64_t frames = 0;
    while (true) {
        const sf_count_t got = sf_readf_double(file, block.data(), hop);
        if (got <= 0) break;
        // Shifts by what was actually read, so the history stays contiguous when the last read is
        // short.
        std::move(history.begin() + got, history.end(), history.begin());
        for (sf_count_t i = 0; i < got; ++i) {
            double sum = 0.0;
            for (std::size_t c = 0; c < channels; ++c) sum += block[static_cast<std::size_t>(i) * channels + c];
            history[static_cast<std::size_t>(frameLength - got + i)] = sum / static_cast<double>(channels);
        }
        filled += got;
        // Holds back until real samples have replaced all the initial zeros. A file of 5000
        // samples arrives as 2048, 2048 and 904 and gives two frames.
        if (filled < frameLength) continue;
        for (std::size_t n = 0; n < frame.size(); ++n) frame[n] = history[n] * window[n];
        for (std::size_t p = 0; p < probes.size(); ++p) power[p] += goertzelPower(frame, probes[p].coefficient);
        ++frames;
    }
    // The loop ends alike at the end of the file and on an error; the handle can tell them apart
    // only until it is closed.
    const bool failed = sf_error(file) != SF_ERR_NO_ERROR;
    sf_close(file);
    if (failed || frames == 0) {
        error = path + (failed ? ": read failed" : ": shorter than one analysis frame");
        return std::nullopt;
    }

    std::vector<ResonanceLevel> levels(frequenciesHz.size());
    std::vector<double> peakPower(levels.size(), 0.0), surroundPower(levels.size(), 0.0);
    for (std::size_t p = 0; p < probes.size(); ++p)
        (probes[p].peak ? peakPower : surroundPower)[probes[p].resonance] += power[p];
    const double scale = 1.0 / static_cast<double>(frames);
    for (std::size_t r = 0; r < levels.size(); ++r) {
        levels[r].frequencyHz = frequenciesHz[r];
        levels[r].peakDb = 10.0 * std::log10(std::max(peakPower[r] * scale / peakProbes, powerFloor));
        levels[r].surroundDb = 10.0 * std::log10(std::max(surroundPower[r] * scale / (2 * probesPerSide), powerFloor));
    }
    return levels;
}

} // namespace tovin::render::demo
