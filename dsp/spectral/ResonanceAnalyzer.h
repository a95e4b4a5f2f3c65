#pragma once
// Finds where each channel's detector magnitude stands out above its smooth spectral envelope,
// follows that excess with per-bin attack and release and turns it into a gain curve in 0..1
// (1 = leave the bin alone). Cost per frame and channel: O(bins) with a few exp/log per bin and
// ten smoothing sweeps across the bins.
//
// The per-bin tables are handed over once (setTables: checked, copied and the smoothing sweeps
// precomputed) and then used frame after frame; the form of process that takes the tables hands
// them over on every call. prepare allocates; setTables, reset and process never allocate or throw.

#include "dsp/simd/Width.h"
#include "dsp/spectral/SpectralConfig.h"
#include "dsp/spectral/SpectralControls.h"
#include "dsp/spectral/SpectralTables.h"
#include "dsp/spectral/ZeroPhaseSmooth.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tovin {

enum class AnalyzerStatus : std::uint32_t {
    ok = 0,
    notPrepared = 1,
    missingKernel = 2,
    invalidInput = 3,
    kernelFailed = 4,
    invalidValue = 5, // a magnitude, follower value or gain is negative or not finite
};

struct AnalyzerKernels {
    MagnitudeKernel magnitude = nullptr;
    MultiplyAddKernel multiplyAdd = nullptr;
    void* context = nullptr;
};

class ResonanceAnalyzer {
public:
    // Throws std::invalid_argument("invalid spectral frame geometry") unless the rate and the
    // frame rate are positive and finite, 1 <= windowLength <= fftSize, fftSize even in
    // 2..131072, overlap 1..64, channels 1..2 and smoothingPasses <= 64. Replaces the previous
    // state only on success, then resets.
    void prepare(double sampleRate, std::uint64_t fftSize, std::uint64_t windowLength, std::uint32_t overlap,
                 std::uint64_t channels, std::uint32_t smoothingPasses);

    // Smoothed magnitudes and followers to 0, gain curves to 1.
    void reset() noexcept;

    // Checks the six per-bin tables and one weight curve per channel by the rules of
    // SpectralTables, copies them and precomputes the smoothing sweeps. False, with the tables
    // handed over before still in use, when a check fails or the analyzer is not prepared.
    bool setTables(const ResonanceTables& tables, std::span<const std::span<const float>> channelWeights) noexcept;

    // One frame with the tables handed over last: one detector half spectrum per channel. On
    // success each channel's gainCurve holds the new gains; on failure the previous state is
    // kept. invalidInput also when no tables were handed over.
    AnalyzerStatus process(std::span<const std::span<const std::complex<float>>> detectorSpectra,
                           const SpectralControls& controls, const AnalyzerKernels& kernels) noexcept;

    // The same with the tables and weights handed over on the way (invalidInput if they fail).
    AnalyzerStatus process(std::span<const std::span<const std::complex<float>>> detectorSpectra,
                           std::span<const std::span<const float>> channelWeights, const SpectralControls& controls,
                           const ResonanceTables& tables, const AnalyzerKernels& kernels) noexcept;

    // Eight-lane exp, log and pow loops and smoothing sweeps where the processor has AVX2 (the
    // default); the results are the same bits either way. Takes effect at the next prepare.
    void setAllowAvx2(bool allow) noexcept { allowAvx2 = allow; }
    bool usesAvx2() const noexcept { return loopWidth == simd::Width::wide; }

    bool ready() const noexcept { return isReady; }
    std::size_t bins() const noexcept { return binCount; }
    std::size_t channels() const noexcept { return channelCount; }
    float timeCoefficient() const noexcept { return timeCoef; }
    std::span<const float> gainCurve(std::size_t channel) const noexcept;
    std::span<const float> smoothedMagnitude(std::size_t channel) const noexcept;
    std::span<const float> follower(std::size_t channel) const noexcept;

private:
    struct Channel {
        std::vector<float> rawMagnitude;
        std::vector<float> smoothedPrev;
        std::vector<float> smoothed;
        std::vector<float> followerPrev;
        std::vector<float> follower;
        std::vector<float> work;
        std::vector<float> envelope;
        std::vector<float> gainCurve;
        std::vector<float> weight; // channelWeight, handed over
    };

    bool inputsValid(std::span<const std::span<const std::complex<float>>> detectorSpectra,
                     const SpectralControls& controls) const noexcept;
    AnalyzerStatus measure(Channel& ch, std::span<const std::complex<float>> spectrum, float floorPosition,
                           const AnalyzerKernels& kernels) noexcept;
    void scaleDetectors(const SpectralControls& controls) noexcept;
    AnalyzerStatus follow(Channel& ch, const SpectralControls& controls, const AnalyzerKernels& kernels) noexcept;
    AnalyzerStatus shapeGain(Channel& ch, float depth, const SpectralControls& controls) noexcept;

    double sampleRate = 0.0;
    std::uint64_t fftSize = 0;
    std::uint64_t windowLength = 0;
    std::uint32_t overlap = 0;
    std::uint32_t smoothingPasses = 0;
    std::size_t channelCount = 0;
    std::size_t binCount = 0;
    bool isReady = false;
    bool allowAvx2 = true;
    simd::Width loopWidth = simd::Width::narrow;
    float timeCoef = 0.0f;
    float timeCoefComplement = 1.0f;
    bool tablesReady = false;
    std::vector<Channel> perChannel;
    std::vector<float> rise;
    std::vector<float> fall;
    // The handed-over tables.
    ZeroPhaseSmoother detailSmoother;
    std::vector<SmoothingPair> envelopePairs;
    std::vector<float> attack;
    std::vector<float> release;
    std::vector<float> binExponent;
    std::vector<float> binWeight;
};

} // namespace tovin
