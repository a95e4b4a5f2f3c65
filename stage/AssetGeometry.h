#pragma once
// The frame geometry the resonance assets are built for, with the rates only the asset builder
// needs on top.

#include "dsp/spectral/FrameGeometry.h"

#include <cstdint>

namespace tovin {

struct AssetGeometry : FrameGeometry {
    float binScale = 0.0f;                // normaliser of the smoothing rates, per bin count
    std::uint32_t designOversampling = 0; // band curves are designed at this multiple of the rate
    std::uint32_t transformRatio = 0;     // fftSize / windowLength
};

} // namespace tovin
