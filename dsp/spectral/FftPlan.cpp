#include "dsp/spectral/FftPlan.h"

#include "dsp/spectral/FftKernels.h"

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

} // namespace

bool FftPlan::kernelAvailable(Kernel kernel) noexcept {
    return kernel != Kernel::avx2 || fft::avx2Supported();
}

TransformStatus FftPlan::prepare(std::uint64_t size, Kernel kernel) {
    if (size < minSize || size > maxSize || !std::has_single_bit(size) || !kernelAvailable(kernel)) {
        return TransformStatus::badSpan;
    }
    if (kernel == Kernel::automatic) kernel = fft::avx2Supported() ? Kernel::avx2 : Kernel::sse2;

    const std::size_t n = static_cast<std::size_t>(size);
    const unsigned bits = static_cast<unsigned>(std::countr_zero(size));
    AlignedVector<float> newRe(n, 0.0f);
    AlignedVector<float> newIm(n, 0.0f);
    AlignedVector<float> newHermitianRe(n, 0.0f);
    AlignedVector<float> newHermitianIm(n, 0.0f);
    AlignedVector<float> newCos(n - 1);
    AlignedVector<float> newSin(n - 1);
    AlignedVector<std::uint32_t> newReverse(n);

    // Base table in double precision so every stored twiddle is the correctly rounded float of
    // the exact value; stage f reads every (N / 2f)-th entry.
    {
        AlignedVector<float> baseCos(n / 2);
        AlignedVector<float> baseSin(n / 2);
        for (std::size_t j = 0; j < n / 2; ++j) {
            const double angle = -2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n);
            baseCos[j] = static_cast<float>(std::cos(angle));
            baseSin[j] = static_cast<float>(std::sin(angle));
        }
        for (std::size_t f = 1; f < n; f *= 2) {
            const std::size_t stride = n / (2 * f);
            for (std::size_t k = 0; k < f; ++k) {
                newCos[f - 1 + k] = baseCos[k * stride];
                newSin[f - 1 + k] = baseSin[k * stride];
            }
        }
    }
    newReverse[0] = 0;
    for (std::size_t i = 1; i < n; ++i) {
        newReverse[i] = (newReverse[i >> 1] >> 1) | (static_cast<std::uint32_t>(i & 1u) << (bits - 1));
    }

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

// The helpers follow the plan's kernel rather than the processor, so a scalar or SSE2 plan runs
// exactly what a processor without AVX2 runs, and tests on any machine can exercise that path.
bool FftPlan::allFinite(const float* values, std::size_t count) const noexcept {
    return activeKernel == Kernel::avx2 ? fft::allFiniteAvx2(values, count) : fft::allFiniteSse2(values, count);
}

void FftPlan::transform(const float* sourceRe, const float* sourceIm, bool inverse, float* outRe,
                        float* outIm) noexcept {
    const fft::TransformTables tables{static_cast<std::size_t>(transformSize), twiddleCos.data(), twiddleSin.data(),
                                      bitReverse.data()};
    const fft::TransformOutput output{outRe, outIm, inverse ? 1.0f / static_cast<float>(transformSize) : 1.0f};
    switch (activeKernel) {
    case Kernel::avx2:
        fft::transformAvx2(tables, sourceRe, sourceIm, re.data(), im.data(), inverse, output);
        break;
    case Kernel::sse2:
        fft::transformSse2(tables, sourceRe, sourceIm, re.data(), im.data(), inverse, output);
        break;
    default:
        fft::transformScalar(tables, sourceRe, sourceIm, re.data(), im.data(), inverse, output);
        break;
    }
}

TransformStatus FftPlan::forwardReal(std::span<const float> input, std::span<std::complex<float>> output) noexcept {
    if (transformSize == 0) return TransformStatus::notPrepared;
    const std::size_t n = static_cast<std::size_t>(transformSize);
    const std::size_t bins = n / 2 + 1;
    if (!validSpan(input.data(), input.size(), n) || !validSpan(output.data(), output.size(), bins)) {
        return TransformStatus::badSpan;
    }
    if (!allFinite(input.data(), n)) return TransformStatus::nonFiniteInput;

    transform(input.data(), nullptr, false);
    if (!allFinite(re.data(), bins) || !allFinite(im.data(), bins)) return TransformStatus::nonFiniteResult;

    for (std::size_t k = 0; k < bins; ++k) output[k] = {re[k], im[k]};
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
    if (!allFinite(reinterpret_cast<const float*>(input.data()), 2 * (half + 1))) {
        return TransformStatus::nonFiniteInput;
    }
    if (input[0].imag() != 0.0f || input[half].imag() != 0.0f) return TransformStatus::nonZeroImaginary;

    // The full spectrum of a real signal: the upper bins are the conjugates of the lower ones.
    if (activeKernel == Kernel::avx2) {
        fft::expandHermitianAvx2(input.data(), n, hermitianRe.data(), hermitianIm.data());
    } else {
        fft::expandHermitianScalar(input.data(), n, hermitianRe.data(), hermitianIm.data());
    }
    transform(hermitianRe.data(), hermitianIm.data(), true);
    // Scaling by a power of two cannot turn a finite value into a non-finite one or back, so the
    // unscaled results can be tested.
    if (!allFinite(re.data(), n) || !allFinite(im.data(), n)) return TransformStatus::nonFiniteResult;

    const float scale = 1.0f / static_cast<float>(n);
    float* x = output.data();
    for (std::size_t j = 0; j < n; ++j) x[j] = re[j] * scale;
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
    if (!allFinite(real.data(), n) || !allFinite(imag.data(), n)) return TransformStatus::nonFiniteInput;

    // The stages run in the plan's aligned arrays and only the results go back to the caller's,
    // which need no alignment. Scaling by a power of two keeps finite values finite.
    transform(real.data(), imag.data(), inverse, real.data(), imag.data());
    const bool finite = allFinite(real.data(), n) && allFinite(imag.data(), n);
    return finite ? TransformStatus::ok : TransformStatus::nonFiniteResult;
}

} // namespace tovin
