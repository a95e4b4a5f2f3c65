#include "dsp/spectral/MinimumPhaseDesigner.h"

#include "dsp/spectral/FftKernels.h"
#include "dsp/spectral/Finite.h"
#include "dsp/spectral/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tovin {

TransformStatus MinimumPhaseDesigner::prepare(std::uint64_t size, std::uint64_t transformSize) {
    if (size != transformSize) return TransformStatus::sizeMismatch;
    FftPlan newPlan;
    const TransformStatus planStatus = newPlan.prepare(size);
    if (planStatus != TransformStatus::ok) return planStatus;

    const std::size_t n = static_cast<std::size_t>(size);
    AlignedVector<float> newMagnitudes(n / 2 + 1, 0.0f);
    AlignedVector<float> newTime(n, 0.0f);
    AlignedVector<float> newCausal(n, 0.0f);
    AlignedVector<std::complex<float>> newSpectrum(n / 2 + 1);

    plan = std::move(newPlan);
    magnitudes = std::move(newMagnitudes);
    timeBuffer = std::move(newTime);
    causalBuffer = std::move(newCausal);
    spectrum = std::move(newSpectrum);
    designSize = size;
    return TransformStatus::ok;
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
    const bool windowFinite = allFinite(window, plan.width());

    // c = A + offset, which must be positive and finite (a NaN fails both comparisons), four bins
    // at a time.
    constexpr float largest = std::numeric_limits<float>::max();
    vmath::Int4 good = vmath::Int4{} - 1;
    std::size_t k = 0;
    for (; k + 4 <= bins; k += 4) {
        const vmath::Float4 c = vmath::load<vmath::Float4>(magnitude.data() + k) + magnitudeOffset;
        vmath::store(magnitudes.data() + k, c);
        good &= (c > 0.0f) & (c <= largest);
    }
    bool positive = (good[0] & good[1] & good[2] & good[3]) != 0;
    for (; k < bins; ++k) {
        const float c = magnitude[k] + magnitudeOffset;
        magnitudes[k] = c;
        positive &= (c > 0.0f) & (c <= largest);
    }
    // Every c positive and finite means every requested magnitude was finite, so the magnitudes
    // need their own scan only to tell a non-finite input from a non-positive sum.
    if (!windowFinite || (!positive && !allFinite(magnitude, plan.width()))) return TransformStatus::nonFiniteInput;
    if (!positive) return TransformStatus::nonFiniteResult;
    fft::logToSpectrum(plan.width(), magnitudes.data(), spectrum.data(), bins);

    // Real cepstrum of the magnitude.
    TransformStatus status = plan.inverseReal(spectrum, timeBuffer);
    if (status != TransformStatus::ok) return status;

    // Fold into the causal part: doubling the positive quefrencies and dropping the negative ones
    // turns the log magnitude's even cepstrum into that of the minimum-phase response.
    float* causal = causalBuffer.data();
    causal[0] = timeBuffer[0];
    for (std::size_t j = 1; j < half; ++j) causal[j] = timeBuffer[j] * 2.0f;
    causal[half] = timeBuffer[half];

    status = plan.forwardReal(causalBuffer, spectrum);
    if (status != TransformStatus::ok) return status;

    // Only the phase is taken from the folded cepstrum; the requested magnitude is used as is, so
    // the design does not drift through exp(log(c)).
    fft::polarFromPhase(plan.width(), magnitudes.data(), spectrum.data(), bins);

    status = plan.inverseReal(spectrum, timeBuffer);
    if (status != TransformStatus::ok) return status;

    // Truncate to half the transform under the caller's window, which keeps the frame filtering
    // linear (frames of N/2 samples in transforms of N).
    for (std::size_t j = 0; j < half; ++j) causal[j] = timeBuffer[j] * window[j];
    causal[half] = 0.0f;

    // Straight into the caller's span: the plan writes it only once the transform has passed.
    return plan.forwardReal(causalBuffer, response);
}

} // namespace tovin
