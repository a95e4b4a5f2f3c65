#pragma once
// One band of the control table as the asset builder sees it.

#include "stage/curves/CurveKind.h"

#include <cstdint>

namespace tovin {

struct BandSpec {
    std::uint8_t enabled = 0;
    CurveKind curveKind = CurveKind::bell;
    float frequency = 1000.0f; // Hz
    float gainDb = 0.0f;
    float q = 1.0f;
    float balance = 0.5f; // 0: channel 0 only, 0.5: both channels fully, 1: channel 1 only
};

} // namespace tovin
