#include "dsp/spectral/FftPlan.h"

#include "dsp/spectral/CpuFeatures.h"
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

bool finite(const float* values, std::size_t count) noexcept {
    return allFinite(std::span<const float>(values, count));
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

bool FftPlan::kernelAvailable(Kernel kernel) noexcept { return kernel != Kernel::avx2 || cpu::hasAvx2(); }

TransformStatus FftPlan::prepare(std::uint64_t size, Kernel kernel) {
    if (size < minSize || size > maxSize || !std::has_single_bit(size) || !kernelAvailable(kernel)) {
        return TransformStatus::badSpan;
    }
    if (kernel == Kernel::automatic) kernel = cpu::hasAvx2() ? Kernel::avx2 : Kernel::sse2;

    const std::size_t n = static_cast<std::size_t>(size);
    AlignedVector<float> newRe(n, 0.0f);
    AlignedVector<float> newIm(n, 0.0f);
    AlignedVector<float> newHermitianRe(n, 0.0f);
    AlignedVector<float> newHermitianIm(n, 0.0f);
    // One unused entry ahead of each twiddle table: stage f's entries f - 1 .. then start on a
    // multiple of f floats, so the vector loads of every stage from f = 8 on are aligned.
    AlignedVector<float> newCos(n, 0.0f);
    AlignedVector<float> newSin(n, 0.0f);
    AlignedVector<std::uint32_t> newReverse(n);

    fft::fillTables(n, newCos.data() + 1, newSin.data() + 1, newReverse.data());

    re = std::move(newRe);
    im = std::move(newIm);
    hermitianRe = std::move(newHermitianRe);
    hermitianIm = std::move(newHermitianIm);
    twiddleCos = std::move(newCos);
    twiddleSin = std::move(newSin);
    bitReverse = std::move(newReverse);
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

TransformStatus FftPlan::forwardReal(std::span<const float> input, std::span<std::complex<float>> output) noexcept {
    if (transformSize == 0) return TransformStatus::notPrepared;
    const std::size_t n = static_cast<std::size_t>(transformSize);
    const std::size_t bins = n / 2 + 1;
    if (!validSpan(input.data(), input.size(), n) || !validSpan(output.data(), output.size(), bins)) {
        return TransformStatus::badSpan;
    }
    if (!finite(input.data(), n)) return TransformStatus::nonFiniteInput;

    transform(input.data(), nullptr, false);
    if (!finite(re.data(), bins) || !finite(im.data(), bins)) return TransformStatus::nonFiniteResult;

    fft::joinComplex(width(), re.data(), im.data(), output.data(), bins);
    // Exactly real by symmetry; rounding would otherwise leave a tiny imaginary part that the
    // inverse transform refuses.
    output[0].imag(0.0f);
    output[bins - 1].imag(0.0f);
    return TransformStatus::ok;
}

TransformStatus FftPlan::inverseReal(std::span<const std::complex<float>> input, std::span<float> output) noexcept {
    if (transformSize == 0) return TransformStatus::notPrepared;
    const std::size_t n = static_cast<std::size_t>(transformSize);
    const std::size_t half = n / 2;
    if (!validSpan(input.data(), input.size(), half + 1) || !validSpan(output.data(), output.size(), n)) {
        return TransformStatus::badSpan;
    }
    // std::complex<float> is guaranteed to be laid out as two floats, real first.
    if (!finite(reinterpret_cast<const float*>(input.data()), 2 * (half + 1))) {
        return TransformStatus::nonFiniteInput;
    }
    if (input[0].imag() != 0.0f || input[half].imag() != 0.0f) return TransformStatus::nonZeroImaginary;

    // The full spectrum of a real signal: the upper bins are the conjugates of the lower ones.
    fft::expandHermitian(width(), input.data(), n, hermitianRe.data(), hermitianIm.data());
    transform(hermitianRe.data(), hermitianIm.data(), true);
    // Scaling by a power of two cannot turn a finite value into a non-finite one or back, so the
    // unscaled results can be tested.
    if (!finite(re.data(), n) || !finite(im.data(), n)) return TransformStatus::nonFiniteResult;

    fft::scaledCopy(width(), re.data(), output.data(), n, 1.0f / static_cast<float>(n));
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
    if (!finite(real.data(), n) || !finite(imag.data(), n)) return TransformStatus::nonFiniteInput;

    // The stages run in the plan's aligned arrays and only the results go back to the caller's,
    // which need no alignment. Scaling by a power of two keeps finite values finite.
    transform(real.data(), imag.data(), inverse, real.data(), imag.data());
    const bool resultsFinite = finite(real.data(), n) && finite(imag.data(), n);
    return resultsFinite ? TransformStatus::ok : TransformStatus::nonFiniteResult;
}

} // namespace tovin
