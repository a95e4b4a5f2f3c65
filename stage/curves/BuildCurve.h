#pragma once
// Builds the section cascade of a band curve. Throws std::invalid_argument
// "Unknown internal curve constructor" for a kind outside 0..16.

#include "stage/curves/Curve.h"
#include "stage/curves/CurveKind.h"
#include "stage/curves/CurveParams.h"

namespace tovin {

Curve buildCurve(CurveKind kind, const CurveParams& params);

} // namespace tovin
