#pragma once
// Magnitude of a curve at a list of frequencies. Cost: one sine and one cosine per section per
// frequency; used at preparation only.

#include "stage/curves/Curve.h"
#include "stage/curves/CurveKind.h"

#include <cstddef>
#include <span>

namespace tovin {

struct CurveEvaluation {
    static constexpr int ok = 0;
    static constexpr int lengthMismatch = 1;
    static constexpr int tooManySections = 2;

    int code = ok;
    std::size_t count = 0;        // values written
    std::size_t nanFallbacks = 0; // sections at bin 0 whose response was NaN and was replaced
};

// `disabled` writes 1.0 everywhere. `gainDb` is only used for the bin-0 fallback of the shelves:
// a NaN response there is replaced by the shelf's known DC gain. `out` is untouched unless the
// result code is ok.
CurveEvaluation evaluateCurve(const Curve& curve, CurveKind kind, std::span<const float> frequencies,
                              float designRate, std::span<float> out, bool disabled, float gainDb) noexcept;

} // namespace tovin
