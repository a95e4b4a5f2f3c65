#pragma once
// Shared set-up for the spectral engine's tests and benchmarks: the geometry the product uses at
// each rate, plain kernels, and owned tables with views for prepareSpectralEngine.

#include "dsp/spectral/SpectralConfig.h"
#include "dsp/spectral/SpectralEngine.h"
#include "dsp/spectral/SpectralTables.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace tovin::test {

inline bool plainMagnitude(std::span<const std::complex<float>> in, std::span<float> out, void*) noexcept {
    if (in.size() != out.size()) return false;
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = std::hypot(in[i].real(), in[i].imag());
    return true;
}

inline bool plainMultiplyAdd(std::span<const float> a, std::span<const float> b, std::span<float> c, void*) noexcept {
    if (a.size() != b.size() || a.size() != c.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) c[i] = std::fma(a[i], b[i], c[i]);
    return true;
}

// Periodic Hann of `length` samples.
inline std::vector<float> hann(std::size_t length) {
    std::vector<float> w(length);
    for (std::size_t i = 0; i < length; ++i) {
        w[i] = static_cast<float>((1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                  static_cast<double>(length))) * 0.5);
    }
    return w;
}

// Controls of the resonance scenario: log detection, full mix and depth.
inline SpectralControls resonanceControls() {
    SpectralControls c;
    c.detectionMode = 0;
    c.floorPosition = 0.65f;
    c.stereoLink = 1.0f;
    c.detectorLevel = 30000.0f;
    c.detectorTrim = 1.0f;
    c.depth = {1.0f, 1.0f};
    c.gainExponent = 1.0f;
    c.mix = 1.0f;
    c.wetGain = 1.0f;
    return c;
}

// Frame geometry the system uses: n 2048 / N 4096 up to 48 kHz, 4096 / 8192 above.
inline SpectralConfig configFor(double sampleRate, std::uint64_t channels = 2, std::uint64_t maxBlock = 4096) {
    const std::uint64_t n = sampleRate > 50000.0 ? 4096 : 2048;
    SpectralConfig c;
    c.channels = channels;
    c.windowLength = n;
    c.fftSize = 2 * n;
    c.hopSize = n / 4;
    c.maxBlockSize = maxBlock;
    c.overlapAddGain = 0.5f; // periodic Hann at overlap 4 sums to 2
    c.windowMode = 1;
    c.firstFrameOffset = 0;
    c.sampleRate = sampleRate;
    c.overlap = 4;
    c.smoothingPasses = 2;
    c.controls = resonanceControls();
    c.magnitudeKernel = &plainMagnitude;
    c.multiplyAddKernel = &plainMultiplyAdd;
    return c;
}

// Owned tables; views() hands them to the engine.
struct TableSet {
    std::vector<float> analysisWindow;
    std::vector<float> truncationWindow;
    std::vector<float> synthesisWindow;
    std::vector<SmoothingPair> detailSmoothing;
    std::vector<SmoothingPair> envelopeSmoothing;
    std::vector<float> attack;
    std::vector<float> release;
    std::vector<float> binExponent;
    std::vector<float> binWeight;
    std::vector<float> channelWeight0;
    std::vector<float> channelWeight1;

    // Hann windows (the truncation window is the falling half of a Hann of N), one-pole pairs
    // (1 - D, -D) with D 0.9 for the envelope and 0.5 for the detail, attack 0.5, release 0.1,
    // unit exponents and weights.
    explicit TableSet(const SpectralConfig& config) {
        const auto n = static_cast<std::size_t>(config.windowLength);
        const auto fft = static_cast<std::size_t>(config.fftSize);
        const std::size_t bins = fft / 2 + 1;
        analysisWindow = hann(n);
        const std::vector<float> longWindow = hann(fft);
        truncationWindow.assign(longWindow.begin() + static_cast<std::ptrdiff_t>(fft / 2), longWindow.end());
        if (config.windowMode == 2) synthesisWindow = hann(n);
        detailSmoothing.assign(bins, {0.5f, -0.5f});
        envelopeSmoothing.assign(bins, {1.0f - 0.9f, -0.9f});
        attack.assign(bins, 0.5f);
        release.assign(bins, 0.1f);
        binExponent.assign(bins, 1.0f);
        binWeight.assign(bins, 1.0f);
        channelWeight0.assign(bins, 1.0f);
        channelWeight1.assign(bins, 1.0f);
    }

    SpectralTables views() const {
        SpectralTables t;
        t.analysisWindow = analysisWindow;
        t.truncationWindow = truncationWindow;
        t.synthesisWindow = synthesisWindow;
        t.detailSmoothing = detailSmoothing;
        t.envelopeSmoothing = envelopeSmoothing;
        t.attack = attack;
        t.release = release;
        t.binExponent = binExponent;
        t.binWeight = binWeight;
        t.channelWeight = {std::span<const float>(channelWeight0), std::span<const float>(channelWeight1)};
        return t;
    }
};

// Runs `input` (one vector per channel, same signal as main and detector unless a detector is
// given) through the engine in blocks of `block` samples; returns the outputs and the first
// non-zero result (0 if none).
struct RunResult {
    std::vector<std::vector<float>> outputs;
    std::uint32_t firstFailure = 0;
};

inline RunResult runEngine(SpectralEngine& engine, const std::vector<std::vector<float>>& input,
                           std::size_t block, const std::vector<std::vector<float>>* detector = nullptr) {
    RunResult result;
    const std::size_t channels = input.size();
    const std::size_t length = input[0].size();
    result.outputs.assign(channels, std::vector<float>(length, 0.0f));
    const auto& det = detector != nullptr ? *detector : input;
    for (std::size_t start = 0; start < length; start += block) {
        const std::size_t count = std::min(block, length - start);
        std::vector<std::span<const float>> main, side;
        std::vector<std::span<float>> out;
        for (std::size_t c = 0; c < channels; ++c) {
            main.emplace_back(input[c].data() + start, count);
            side.emplace_back(det[c].data() + start, count);
            out.emplace_back(result.outputs[c].data() + start, count);
        }
        const auto r = static_cast<std::uint32_t>(engine.process(main, side, out, count));
        if (r != 0 && result.firstFailure == 0) result.firstFailure = r;
    }
    return result;
}

} // namespace tovin::test
