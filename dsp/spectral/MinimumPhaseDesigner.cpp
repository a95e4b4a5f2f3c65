#include "dsp/spectral/MinimumPhaseDesigner.h"

#include "dsp/spectral/FftKernels.h"
#include "dsp/spectral/Finite.h"

#include <utility>

namespace tovin {

TransformStatus MinimumPhaseDesigner::prepare(std::uint64_t size, std::uint64_t transformSize) {
    if (size != transformSize) return TransformStatus::sizeMismatch;
    FftPlan newPlan;
    const TransformStatus planStatus = newPlan.prepare(size);
    if (planStatus != TransformStatus::ok) return planStatus;

    const std::size_t half = static_cast<std::size_t>(size / 2);
    AlignedVector<float> newPackedRe(half, 0.0f);
    AlignedVector<float> newPackedIm(half, 0.0f);
    AlignedVector<float> newPairsRe(half, 0.0f);
    AlignedVector<float> newPairsIm(half, 0.0f);
    AlignedVector<float> newWorkRe(half, 0.0f);
    AlignedVector<float> newWorkIm(half, 0.0f);

    plan = std::move(newPlan);
    packedRe = std::move(newPackedRe);
    packedIm = std::move(newPackedIm);
    pairsRe = std::move(newPairsRe);
    pairsIm = std::move(newPairsIm);
    workRe = std::move(newWorkRe);
    workIm = std::move(newWorkIm);
    designSize = size;
    return TransformStatus::ok;
}

void MinimumPhaseDesigner::transformHalf(const float* sourceRe, const float* sourceIm, bool inverse) noexcept {
    if (workRe.size() == 1) { // the one-point transform
        workRe[0] = sourceRe[0];
        workIm[0] = sourceIm[0];
        return;
    }
    fft::transform(plan.width(), plan.halfTables(), sourceRe, sourceIm, workRe.data(), workIm.data(), inverse);
}

TransformStatus MinimumPhaseDesigner::design(std::span<const float> magnitude, std::span<const float> window,
                                             std::span<std::complex<float>> response) noexcept {
    if (designSize == 0) return TransformStatus::notPrepared;
    const std::size_t n = static_cast<std::size_t>(designSize);
    const std::size_t half = n / 2;
    const std::size_t bins = half + 1;
    if (magnitude.data() == nullptr || magnitude.size() != bins || response.data() == nullptr ||
        response.size() != bins) {
        return TransformStatus::badSpan;
    }
    if (window.empty()) return TransformStatus::emptyWindow;
    if (window.data() == nullptr || window.size() != half) return TransformStatus::badSpan;
    const fft::Width width = plan.width();
    const bool windowFinite = allFinite(window, width);
    const float scale = 1.0f / static_cast<float>(n);
    const float bound = FftPlan::boundedMagnitude;
    const auto finite = [width](const AlignedVector<float>& values) noexcept { return allFinite(values, width); };

    // Real cepstrum of the magnitude c = A + offset, which must be positive and finite.
    const bool positive = fft::logPairs(width, magnitude.data(), magnitudeOffset, plan.packingCos(), plan.packingSin(),
                                        half, packedRe.data(), packedIm.data());
    // Every c positive and finite means every requested magnitude was finite, so the magnitudes
    // need their own scan only to tell a non-finite input from a non-positive sum.
    if (!windowFinite || (!positive && !allFinite(magnitude, width))) return TransformStatus::nonFiniteInput;
    if (!positive) return TransformStatus::nonFiniteResult;
    // The logarithm of a positive float lies within +-104, so the real transforms' checks on the
    // cepstrum and on its fold all pass: both are far below their bound.
    transformHalf(packedRe.data(), packedIm.data(), true);

    // Fold into the causal part: doubling the positive quefrencies and dropping the negative ones
    // turns the log magnitude's even cepstrum into that of the minimum-phase response.
    fft::foldCepstrum(width, workRe.data(), workIm.data(), scale, half, pairsRe.data(), pairsIm.data());
    transformHalf(pairsRe.data(), pairsIm.data(), false);

    // Only the phase is taken from the folded cepstrum; the requested magnitude is used as is, so
    // the design does not drift through exp(log(c)). The bins can be as large as c, so they get
    // the real inverse's checks.
    const fft::PolarChecks checks =
        fft::polarPairs(width, workRe.data(), workIm.data(), magnitude.data(), magnitudeOffset, plan.packingCos(),
                        plan.packingSin(), half, bound, packedRe.data(), packedIm.data());
    if (!checks.bounded && !checks.finite) return TransformStatus::nonFiniteInput;
    if (!checks.realEnds) return TransformStatus::nonZeroImaginary;
    transformHalf(packedRe.data(), packedIm.data(), true);
    // Scaling by a power of two cannot turn a finite value into a non-finite one or back, so the
    // unscaled results can be tested.
    if (!checks.bounded && (!finite(workRe) || !finite(workIm))) return TransformStatus::nonFiniteResult;

    // Truncate to half the transform under the caller's window, which keeps the frame filtering
    // linear (frames of N/2 samples in transforms of N).
    const bool bounded = fft::windowPairs(width, workRe.data(), workIm.data(), scale, window.data(), half, bound,
                                          pairsRe.data(), pairsIm.data());
    if (!bounded && (!finite(pairsRe) || !finite(pairsIm))) return TransformStatus::nonFiniteInput;
    transformHalf(pairsRe.data(), pairsIm.data(), false);

    // Straight into the caller's span: the plan writes it only once the bins have passed.
    return plan.spectrumFromHalf(workRe.data(), workIm.data(), bounded, response);
}

} // namespace tovin
