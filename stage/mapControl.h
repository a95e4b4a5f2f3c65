#pragma once
// Maps a control's normalized value (0..1) to its plain value: clamp, shape (curve, symmetric or
// skewed linear), then snap or round to the step and keep the result inside the range. Single
// precision throughout, as the values feed single-precision engine controls. Real-time safe.

#include "stage/ControlMapping.h"

#include <cstdint>

namespace tovin {

enum class MappingStatus : std::uint32_t {
    ok = 0,
    notFinite = 1,       // input or shaped value
    invalidRange = 2,    // min, max, step or skew unusable
    missingCurve = 3,
    missingSnap = 4,
    functionFailed = 5,  // the curve or snapping function refused
    resultNotFinite = 6,
};

struct MappedValue {
    MappingStatus code = MappingStatus::ok;
    float plain = 0.0f; // meaningful only when code is ok
};

MappedValue mapControl(const ControlMapping& mapping, float normalized) noexcept;

} // namespace tovin
