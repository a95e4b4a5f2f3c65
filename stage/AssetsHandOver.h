#pragma once
// Views of the resonance assets for the spectral engine's preparation. The spans point into the
// assets, which must outlive the engine's preparation call (the engine copies what it keeps).

#include "dsp/spectral/SpectralConfig.h"
#include "dsp/spectral/SpectralControls.h"
#include "dsp/spectral/SpectralTables.h"
#include "stage/ResonanceAssets.h"

namespace tovin {

struct EngineHandOver {
    SpectralConfig config;
    SpectralTables tables;
};

// `initialControls` become the engine's starting live controls (the stage fills them from the
// assets' parameters).
EngineHandOver handOver(const ResonanceAssets& assets, const SpectralControls& initialControls) noexcept;

} // namespace tovin
