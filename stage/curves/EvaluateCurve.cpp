#include "stage/curves/EvaluateCurve.h"

#include "stage/curves/SectionResponse.h"
#include "stage/curves/dbToGain.h"

#include <algorithm>
#include <cmath>

namespace tovin {

namespace {

constexpr float twoPi = 6.2831855f;

// The DC gain of the shelves; every other shape is taken as 1 at DC when its response is NaN.
float dcFallback(CurveKind kind, float gainDb) noexcept {
    if (kind == CurveKind::lowShelf) return dbToGain(gainDb);
    if (kind == CurveKind::tilt) return dbToGain(-gainDb);
    return 1.0f;
}

} // namespace

CurveEvaluation evaluateCurve(const Curve& curve, CurveKind kind, std::span<const float> frequencies,
                              float designRate, std::span<float> out, bool disabled, float gainDb) noexcept {
    CurveEvaluation result;
    if (frequencies.size() != out.size()) {
        result.code = CurveEvaluation::lengthMismatch;
        return result;
    }
    if (curve.count > Curve::maxSections) {
        result.code = CurveEvaluation::tooManySections;
        return result;
    }
    result.count = out.size();
    if (disabled) {
        std::fill(out.begin(), out.end(), 1.0f);
        return result;
    }
    const std::size_t sections = static_cast<std::size_t>(curve.count);
    const float radiansPerHz = twoPi / designRate;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (sections == 0) {
            out[i] = 0.0f;
            continue;
        }
        const double omega = static_cast<double>(frequencies[i] * radiansPerHz);
        float sum = 0.0f;
        float product = 1.0f;
        for (std::size_t j = 0; j < sections; ++j) {
            SectionValue value = sectionResponse(curve.sections[j], omega);
            // Only DC can land exactly on a singular angle of the designs.
            if (i == 0 && (std::isnan(value.re) || std::isnan(value.im))) {
                value = {dcFallback(kind, gainDb), 0.0f};
                ++result.nanFallbacks;
            }
            product *= sectionMagnitude(value);
            if (curve.groupMarks[j]) {
                sum += product;
                product = 1.0f;
            }
        }
        // An open group after the last mark scales the sum (the band stop's notch).
        if (sections > 1 && !curve.groupMarks[sections - 1]) sum *= product;
        out[i] = sum;
    }
    return result;
}

} // namespace tovin
