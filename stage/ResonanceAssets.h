#pragma once
// Everything the spectral engine needs besides audio: windows, per-bin tables and the two
// per-channel band weightings, built once at preparation (on the host's main thread; a few
// hundred thousand transcendental calls at 4097 bins) and never changed afterwards.

#include "dsp/spectral/SpectralTables.h"
#include "stage/BandSpec.h"
#include "stage/AssetGeometry.h"
#include "stage/ResonanceParams.h"
#include "stage/curves/Curve.h"

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace tovin {

struct ResonanceAssets {
    static constexpr std::size_t bandCount = 6;
    static constexpr std::size_t curveCount = bandCount + 1; // the six bands plus a fixed presence bell

    AssetGeometry geometry;
    ResonanceParams params;
    std::array<BandSpec, bandCount> bands{};

    std::vector<float> analysisWindow;   // windowLength, periodic Hann
    std::vector<float> longWindow;       // fftSize, periodic Hann; source of the next
    std::vector<float> truncationWindow; // windowLength, falling half of longWindow
    std::vector<float> attack;           // per bin
    std::vector<float> release;
    std::vector<float> exponentBase;
    std::vector<float> binExponent;
    std::vector<float> combineExponent;
    std::vector<float> binHz;
    std::vector<float> inputCurve;
    std::vector<float> binWeight;
    std::vector<SmoothingPair> detailSmoothing;
    std::vector<SmoothingPair> envelopeSmoothing;
    std::vector<std::array<float, 4>> timeCoefficients; // (a, 1 - a, r, 1 - r) per bin
    std::array<Curve, curveCount> bandCurves{};
    std::array<std::vector<float>, curveCount> bandResponse;
    std::array<std::vector<float>, 2> channelWeight;
    float overlapAddGain = 0.0f;

    // Bins per table: windowLength + 1.
    std::size_t bins() const noexcept { return binHz.size(); }
};

enum class AssetsStatus : int {
    ok = 0,
    invalidGeometry = 2,
    invalidParams = 3,
    invalidBand = 4,
    invalidInputCurve = 5,
    computationFailed = 6,
    outOfMemory = 7,
};

// Validates the inputs (geometry, parameters, bands, input curve, in that order: the first
// failure decides the code), then builds new assets. Only on ok is `target` replaced (the old
// assets are released); on any other code it is left as it was. inputCurve must hold
// fftSize / 2 + 1 finite values. Never throws.
AssetsStatus buildAssets(const AssetGeometry& geometry, const ResonanceParams& params,
                         const std::array<BandSpec, ResonanceAssets::bandCount>& bands,
                         std::span<const float> inputCurve, std::unique_ptr<ResonanceAssets>& target) noexcept;

} // namespace tovin
