#include "dsp/spectral/FftPlan.h"

#include "dsp/spectral/FftKernels.h"
#include "dsp/spectral/Finite.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

namespace tovin {
namespace {

bool validSpan(const void* data, std::size_t length, std::uint64_t expected) noexcept {
    return data != nullptr && length == expected;
}

bool finite(const float* values, std::size_t count, fft::Width width) noexcept {
    return allFinite(std::span<const float>(values, count), width);
}

fft::Width widthOf(FftPlan::Kernel kernel) noexcept {
    switch (kernel) {
    case FftPlan::Kernel::avx2: return fft::Width::wide;
    case FftPlan::Kernel::sse2: return fft::Width::narrow;
    default: return fft::Width::one;
    }
}

} // namespace

fft::Width FftPlan::width() const noexcept { return widthOf(activeKernel); }

bool FftPlan::kernelAvailable(Kernel kernel) noexcept {
    return kernel != Kernel::avx2 || simd::widest() == simd::Width::wide;
}

TransformStatus FftPlan::prepare(std::uint64_t size, Kernel kernel) {
    if (size < minSize || size > maxSize || !std::has_single_bit(size) || !kernelAvailable(kernel)) {
        return TransformStatus::badSpan;
    }
    if (kernel == Kernel::automatic) kernel = simd::widest() == simd::Width::wide ? Kernel::avx2 : Kernel::sse2;

    const std::size_t n = static_cast<std::size_t>(size);
    AlignedVector<float> newRe(n, 0.0f);
    AlignedVector<float> newIm(n, 0.0f);
    AlignedVector<float> newPackedRe(n / 2, 0.0f);
    AlignedVector<float> newPackedIm(n / 2, 0.0f);
    AlignedVector<std::complex<float>> newScratch(n / 2 + 1);
    // One unused entry ahead of each twiddle table: stage f's entries f - 1 .. then start on a
    // multiple of f floats, so the vector loads of every stage from f = 8 on are aligned.
    AlignedVector<float> newCos(n, 0.0f);
    AlignedVector<float> newSin(n, 0.0f);
    AlignedVector<std::uint32_t> newReverse(n);
    AlignedVector<std::uint32_t> newHalfReverse(n / 2);

    fft::fillTables(n, newCos.data() + 1, newSin.data() + 1, newReverse.data());
    // Reversing one bit fewer: 2j reversed in log2(N) bits is j reversed in one bit less.
    for (std::size_t j = 0; j < n / 2; ++j) newHalfReverse[j] = newReverse[2 * j];

    re = std::move(newRe);
    im = std::move(newIm);
    packedRe = std::move(newPackedRe);
    packedIm = std::move(newPackedIm);
    spectrumScratch = std::move(newScratch);
    twiddleCos = std::move(newCos);
    twiddleSin = std::move(newSin);
    bitReverse = std::move(newReverse);
    halfBitReverse = std::move(newHalfReverse);
    transformSize = size;
    activeKernel = kernel;
    return TransformStatus::ok;
}

void FftPlan::transform(const float* sourceRe, const float* sourceIm, bool inverse, float* outRe,
                        float* outIm) noexcept {
    const fft::TransformTables<float> tables{static_cast<std::size_t>(transformSize), twiddleCos.data() + 1,
                                             twiddleSin.data() + 1, bitReverse.data()};
    const fft::TransformOutput<float> output{outRe, outIm, inverse ? 1.0f / static_cast<float>(transformSize) : 1.0f};
    fft::transform(widthOf(activeKernel), tables, sourceRe, sourceIm, re.data(), im.data(), inverse, output);
}

fft::TransformTables<float> FftPlan::halfTables() const noexcept {
    return {static_cast<std::size_t>(transformSize / 2), twiddleCos.data() + 1, twiddleSin.data() + 1,
            halfBitReverse.data()};
}

TransformStatus FftPlan::forwardReal(std::span<const float> input, std::span<std::complex<float>> output) noexcept {
    if (transformSize == 0) return TransformStatus::notPrepared;
    const std::size_t n = static_cast<std::size_t>(transformSize);
    const std::size_t half = n / 2;
    if (!validSpan(input.data(), input.size(), n) || !validSpan(output.data(), output.size(), half + 1)) {
        return TransformStatus::badSpan;
    }
    // Inputs below 2^96 (every audio signal) need no further test: each stage at most multiplies
    // the largest part by 1 + sqrt(2) < 2.5, so even 2^20 points stay far below overflow (2^96 *
    // 2.5^19 < 2^122) and no bin of the separating pass can reach infinity. Larger inputs are
    // tested for finiteness and their results tested as they go.
    const bool bounded = allMagnitudesBelow(input, boundedMagnitude, width());
    if (!bounded && !finite(input.data(), n, width())) return TransformStatus::nonFiniteInput;
    if (n == 2) { // one butterfly
        const float sum = input[0] + input[1];
        const float difference = input[0] - input[1];
        if (!std::isfinite(sum) || !std::isfinite(difference)) return TransformStatus::nonFiniteResult;
        output[0] = {sum, 0.0f};
        output[1] = {difference, 0.0f};
        return TransformStatus::ok;
    }

    // The sample pairs as one half-size complex signal, then the pass that separates the even and
    // odd samples' spectra.
    fft::transformPairs(width(), halfTables(), input.data(), re.data(), im.data());
    return spectrumFromHalf(re.data(), im.data(), bounded, output);
}

TransformStatus FftPlan::spectrumFromHalf(const float* zRe, const float* zIm, bool bounded,
                                          std::span<std::complex<float>> output) noexcept {
    if (transformSize == 0) return TransformStatus::notPrepared;
    const std::size_t half = static_cast<std::size_t>(transformSize / 2);
    if (!validSpan(output.data(), output.size(), half + 1)) return TransformStatus::badSpan;
    // The separating pass's twiddles are the N-point plan's last stage. Below 2^125 no bin of it
    // can reach infinity (each is at most 2.5 times the largest value), so the bins go straight
    // to the caller; near overflow they are tested first.
    constexpr float safeHalfSpectrum = 0x1p125f;
    if (bounded || (allMagnitudesBelow(std::span<const float>(zRe, half), safeHalfSpectrum, width()) &&
                    allMagnitudesBelow(std::span<const float>(zIm, half), safeHalfSpectrum, width()))) {
        fft::spectrumFromPairs(width(), zRe, zIm, packingCos(), packingSin(), half, output.data());
        return TransformStatus::ok;
    }
    fft::spectrumFromPairs(width(), zRe, zIm, packingCos(), packingSin(), half, spectrumScratch.data());
    if (!allFinite(std::span<const std::complex<float>>(spectrumScratch), width()))
        return TransformStatus::nonFiniteResult;
    std::copy(spectrumScratch.begin(), spectrumScratch.end(), output.begin());
    return TransformStatus::ok;
}

TransformStatus FftPlan::inverseReal(std::span<const std::complex<float>> input, std::span<float> output) noexcept {
    if (transformSize == 0) return TransformStatus::notPrepared;
    const std::size_t n = static_cast<std::size_t>(transformSize);
    const std::size_t half = n / 2;
    if (!validSpan(input.data(), input.size(), half + 1) || !validSpan(output.data(), output.size(), n)) {
        return TransformStatus::badSpan;
    }
    // std::complex<float> is guaranteed to be laid out as two floats, real first. Bins below 2^96
    // cannot overflow on the way (as in forwardReal), so only larger ones have their results tested.
    const bool bounded =
        allMagnitudesBelow(std::span<const float>(reinterpret_cast<const float*>(input.data()), 2 * (half + 1)),
                           boundedMagnitude, width());
    if (!bounded && !allFinite(input, width())) return TransformStatus::nonFiniteInput;
    if (input[0].imag() != 0.0f || input[half].imag() != 0.0f) return TransformStatus::nonZeroImaginary;
    const float scale = 1.0f / static_cast<float>(n);
    if (n == 2) {
        const float sum = input[0].real() + input[1].real();
        const float difference = input[0].real() - input[1].real();
        if (!std::isfinite(sum) || !std::isfinite(difference)) return TransformStatus::nonFiniteResult;
        output[0] = sum * scale;
        output[1] = difference * scale;
        return TransformStatus::ok;
    }

    // Twice the half-size spectrum of the sample pairs; its inverse transform holds the even
    // samples in the real parts and the odd ones in the imaginary parts.
    fft::pairsFromSpectrum(width(), input.data(), packingCos(), packingSin(), half, packedRe.data(), packedIm.data());
    fft::transform(width(), halfTables(), packedRe.data(), packedIm.data(), re.data(), im.data(), true);
    // Scaling by a power of two cannot turn a finite value into a non-finite one or back, so the
    // unscaled results can be tested.
    if (!bounded && (!finite(re.data(), half, width()) || !finite(im.data(), half, width())))
        return TransformStatus::nonFiniteResult;

    fft::joinComplex(width(), re.data(), im.data(), reinterpret_cast<std::complex<float>*>(output.data()), half, scale);
    return TransformStatus::ok;
}

TransformStatus FftPlan::forwardComplex(std::span<float> real, std::span<float> imag) noexcept {
    return runComplex(real, imag, false);
}

TransformStatus FftPlan::inverseComplex(std::span<float> real, std::span<float> imag) noexcept {
    return runComplex(real, imag, true);
}

TransformStatus FftPlan::runComplex(std::span<float> real, std::span<float> imag, bool inverse) noexcept {
    if (transformSize == 0) return TransformStatus::notPrepared;
    const std::size_t n = static_cast<std::size_t>(transformSize);
    if (!validSpan(real.data(), real.size(), n) || !validSpan(imag.data(), imag.size(), n)) {
        return TransformStatus::badSpan;
    }
    if (!finite(real.data(), n, width()) || !finite(imag.data(), n, width())) return TransformStatus::nonFiniteInput;

    // The stages run in the plan's aligned arrays and only the results go back to the caller's,
    // which need no alignment. Scaling by a power of two keeps finite values finite.
    transform(real.data(), imag.data(), inverse, real.data(), imag.data());
    const bool resultsFinite = finite(real.data(), n, width()) && finite(imag.data(), n, width());
    return resultsFinite ? TransformStatus::ok : TransformStatus::nonFiniteResult;
}

} // namespace tovin
