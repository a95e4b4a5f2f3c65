/*
 * Supplies matching inputs for buildAssets, so a test picks only a sample rate and, where it
 * matters, a block size. The geometry comes first, because the input curve takes its length from
 * the geometry's transform size; the parameters and bands depend on neither. Everything is
 * returned by value.
 */
#pragma once
// Inputs of the asset builder as preparation produces them: the per-rate geometry, the
// parameters from the prepared control values and the six bands of the default table.

#include "stage/BandSpec.h"
#include "stage/AssetGeometry.h"
#include "stage/PhysicalControls.h"
#include "stage/ResonanceAssets.h"
#include "stage/ResonanceParams.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tovin::test {

// Rates from 88200 up use the long frame. At 48000 the window is 2048, the transform 4096, the hop
// 512 and binScale 2049 * 1 = 2049; at 96000 they are 4096, 8192, 1024 and 4097 * 0.5 = 2048.5.
inline AssetGeometry preparedGeometry(double sampleRate, std::uint64_t maxBlock = 2048) {
    const std::uint64_t frameSize = sampleRate >= 88200.0 ? 4096 : 2048;
    AssetGeometry g;
    g.sampleRate = sampleRate;
    g.windowLength = frameSize;
    g.fftSize = 2 * frameSize;
    g.hopSize = frameSize / 4;
    g.overlap = 4;
    g.binScale = static_cast<float>(frameSize + 1) * (2048.0f / static_cast<float>(frameSize));
    g.designOversampling = 4;
    g.transformRatio = 2;
    g.channels = 2;
    g.maxBlockSize = maxBlock;
    g.firstFrameOffset = 0;
    return g;
}

// The values preparation gives those rows.
inline ResonanceParams preparedParams() {
    const PhysicalControlInputs physical{.detectorLevel = 9.0f,
                                         .smoothingShape = 6.0f,
                                         .floorPosition = 6.5f,
                                         .attackTime = 1.0f,
                                         .releaseTime = 3.0f,
                                         .mixPercent = 0.0f};
    return buildResonanceParams(
        *computePhysicalControls(physical),
        {.stereoLinkPercent = 100.0f, .depthBalance = 0.5f, .wetGainDb = 0.0f, .detectorTrimDb = 0.0f});
}

inline std::array<BandSpec, ResonanceAssets::bandCount> defaultBands() {
    return {BandSpec{1, CurveKind::highPass2, 450.0f, 0.0f, 0.707f, 0.5f},
            BandSpec{1, CurveKind::bell, 1000.0f, 0.0f, 1.0f, 0.5f},
            BandSpec{1, CurveKind::bell, 2500.0f, 0.0f, 1.0f, 0.5f},
            BandSpec{1, CurveKind::bell, 5000.0f, 6.0f, 1.0f, 0.5f},
            BandSpec{1, CurveKind::bell, 8000.0f, 0.0f, 1.0f, 0.5f},
            BandSpec{1, CurveKind::lowPass2, 16000.0f, 0.0f, 0.707f, 0.5f}};
}

// One zero for each bin of a real transform, both ends included: 2049 values for a transform of
// 4096.
inline std::vector<float> zeroInputCurve(const AssetGeometry& g) { return std::vector<float>(g.fftSize / 2 + 1, 0.0f); }

} // namespace tovin::test
