/*
 * Translates finished assets into the configuration and table views the spectral engine is
 * prepared with, by plain assignment and without computing any table.
 */
#include "stage/AssetsHandOver.h"

#include "stage/SpectralKernels.h"

namespace tovin {

namespace {

constexpr std::uint32_t noSynthesisWindow = 1; // the designed filters already taper each frame

} // namespace

EngineHandOver handOver(const ResonanceAssets& assets, const SpectralControls& initialControls) noexcept {
    const AssetGeometry& g = assets.geometry;
    EngineHandOver result;
    SpectralConfig& config = result.config;
    // The cast assigns just the base part of the config, so the members AssetGeometry adds, such
    // as designOversampling, stay behind; the ratio is passed on separately below.
    static_cast<FrameGeometry&>(config) = g;
    config.overlapAddGain = assets.overlapAddGain;
    config.windowMode = noSynthesisWindow;
    // A transform of 4096 over a window of 1024 gives 4 passes; assets from buildAssets give at
    // least 2, as the window fills at most half the transform.
    config.smoothingPasses = g.transformRatio;
    config.controls = initialControls;
    config.magnitudeKernel = &magnitudeKernel;
    config.multiplyAddKernel = &multiplyAddKernel;
    config.kernelContext = nullptr;
    config.observerContext = nullptr;
    config.frameObserver = nullptr;

    SpectralTables& tables = result.tables;
    tables.analysisWindow = assets.analysisWindow;
    tables.truncationWindow = assets.truncationWindow;
    // Left empty in keeping with noSynthesisWindow.
    tables.synthesisWindow = {};
    tables.detailSmoothing = assets.detailSmoothing;
    tables.envelopeSmoothing = assets.envelopeSmoothing;
    tables.attack = assets.attack;
    tables.release = assets.release;
    tables.binExponent = assets.binExponent;
    tables.binWeight = assets.binWeight;
    tables.channelWeight = {std::span<const float>(assets.channelWeight[0]),
                            std::span<const float>(assets.channelWeight[1])};
    return result;
}

} // namespace tovin
