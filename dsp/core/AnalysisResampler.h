#pragma once
// Converts the host-rate stereo input to the 48 kHz stream the automatic amount analysis runs on.
// Rational polyphase conversion with Kaiser-windowed sinc phases; the position is tracked exactly
// as an integer remainder, so it never drifts. The 48 kHz output lags the input by halfLength
// input samples. At 48 kHz it is a plain copy.
//
// Use: push() one input frame, then while outputReady() take produce(). Cost: taps multiply-adds
// per output sample and channel. The constructor designs the phases; nothing else allocates.

#include "stage/StageLimits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tovin {

// The resampler's half-length d, its lag in input samples: 64 a side at 96 kHz and in proportion
// at other rates, ceil(64 x rate / 96000), so the filter spans the same time everywhere.
constexpr int resamplerHalfLength(int rateHz) noexcept { return (64 * rateHz + 95999) / 96000; }

class AnalysisResampler {
public:
    static constexpr int outputRateHz = 48000;
    // Input history; twice the longest phase (the one at the highest supported rate) and more.
    static constexpr int ringFrames =
        2 * (2 * resamplerHalfLength(static_cast<int>(supportedSampleRates.back())) + 2) + 1;

    struct Geometry {
        int rateHz = 0;
        int phases = 0;      // L: distinct fractional positions
        int halfLength = 0;  // d: the lag in input samples
        int taps = 0;        // T: coefficients per phase
        double cutoffHz = 0; // 0 when no filter is needed (the plain copy)
    };

    // Geometry for any of supportedSampleRates (exact values only), else nothing: phases
    // 48000 / gcd(rate, 48000), the lag d of resamplerHalfLength, 2d + 2 taps (2d + 1 with one phase).
    static std::optional<Geometry> geometryFor(double rateHz) noexcept;

    // Throws std::invalid_argument for an unsupported rate.
    explicit AnalysisResampler(double rateHz);

    const Geometry& geometry() const noexcept { return shape; }

    // Coefficients of phase j (0..phases - 1), tap t applying to input n - t.
    std::span<const double> phase(int j) const noexcept;

    void reset() noexcept;

    // One input frame. Non-finite samples count as 0; others are clamped to +-1e6.
    void push(double left, double right) noexcept;
    // count frames, as count push() calls would.
    void push(const float* left, const float* right, std::size_t count) noexcept;

    // The next 48 kHz sample's input has arrived.
    bool outputReady() const noexcept { return nextInput < inputCount; }

    // Computes the next 48 kHz frame; only when outputReady().
    std::array<double, 2> produce() noexcept;

    // The most frames one produceReady() call computes.
    static constexpr std::size_t maxBatch = 64;
    // Computes every ready frame, in order, up to min(frames.size(), readyAt.size(), maxBatch),
    // exactly as that many produce() calls would; readyAt[i] is the index (counted from reset) of
    // the input whose push made frame i ready. Several frames' sums run side by side, which
    // hides the latency of each one's long chain of additions. Returns the number computed.
    std::size_t produceReady(std::span<std::array<double, 2>> frames, std::span<std::int64_t> readyAt) noexcept;

    // Input frames pushed since reset.
    std::int64_t inputsPushed() const noexcept { return inputCount; }

    // 48 kHz frames produced since reset.
    std::int64_t outputCount() const noexcept { return outputs; }

private:
    Geometry shape;
    // Two output frames per vector (AVX2) instead of one; the same bits either way. Chosen at
    // construction: cpu::useBaselineOnly() before it keeps the narrow form.
    bool wide = false;
    std::vector<double> coefficients;         // phases x taps, tap order
    std::vector<double> reversedCoefficients; // phases x taps, oldest input first
    // Each frame is stored twice, ringFrames apart, so the newest taps frames are contiguous;
    // left and right side by side, so one vector operation serves both channels.
    std::array<double, 4 * ringFrames> ring{};

    // Where the next frame's sum starts: its phase's coefficients and its oldest input.
    struct Job {
        const double* coefficients;
        const double* input;
    };
    Job nextJob() noexcept;

    std::int64_t inputCount = 0;
    std::int64_t nextInput = 0; // input index that completes the next output: ceil of its position
    std::int64_t remainder = 0; // nextInput - position, in 1/phases of an input sample: the phase
    std::int64_t outputs = 0;
    std::int64_t remainderStep = 1; // rate / gcd(rate, 48000): the remainder's step per output
};

} // namespace tovin
