/*
 * Builds the lookup tables that a transform needs and routes each kernel call to the widest body
 * its width argument permits. A caller fills the twiddle and bit-reversal tables once per size,
 * then passes them to transform with work arrays and an output description. Control then takes one
 * of three routes: the AVX2 functions, a baseline vector body, or scalar code. Nothing here keeps
 * state or allocates, so the arrays belong to the caller and must already be large enough.
 */
#include "dsp/spectral/FftKernels.h"

#include "dsp/spectral/CpuFeatures.h"
#include "dsp/spectral/FftButterflies.h"
#include "dsp/spectral/FftLoops.h"
#include "dsp/spectral/Finite.h"
#include "dsp/spectral/VectorMath.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace tovin::fft {
namespace {

// Packs the stages back to back: stage f fills entries f - 1 to 2f - 2, so both twiddle arrays
// hold n - 1 values and bitReverse holds n. For n = 8, stage 1 uses entry 0, stage 2 entries 1 and
// 2, stage 4 entries 3 to 6. n must be a power of two.
template <class T>
void fillTablesOf(std::size_t n, T* twiddleCos, T* twiddleSin, std::uint32_t* bitReverse) noexcept {
    const auto bits = static_cast<unsigned>(butterflies::log2Of(n));
    // Each stage's twiddle from the base angle -2 pi j / N in double precision, so every stored
    // value is the correctly rounded one; stage f reads every (N / 2f)-th base entry.
    for (std::size_t f = 1; f < n; f *= 2) {
        // For n = 8 and f = 2 the stride is 2, so k = 1 gives the angle -2 pi 2 / 8 = -pi / 2.
        const std::size_t stride = n / (2 * f);
        for (std::size_t k = 0; k < f; ++k) {
            const double angle = -2.0 * std::numbers::pi * static_cast<double>(k * stride) / static_cast<double>(n);
            twiddleCos[f - 1 + k] = static_cast<T>(std::cos(angle));
            twiddleSin[f - 1 + k] = static_cast<T>(std::sin(angle));
        }
    }
    bitReverse[0] = 0;
    // Ascending order matters, as each entry builds on that of i >> 1: shift that reversal right,
    // then put i's lowest bit on top. For n = 8, i = 3 takes bitReverse[1] = 4, shifts it to 2 and
    // adds 4, giving 6.
    for (std::size_t i = 1; i < n; ++i) {
        bitReverse[i] = (bitReverse[i >> 1] >> 1) | (static_cast<std::uint32_t>(i & 1u) << (bits - 1));
    }
}

} // namespace

// Never yields Width::one; scalar code has to be requested explicitly.
Width widestWidth() noexcept { return cpu::hasAvx2() ? Width::wide : Width::narrow; }

void fillTables(std::size_t size, float* twiddleCos, float* twiddleSin, std::uint32_t* bitReverse) noexcept {
    fillTablesOf(size, twiddleCos, twiddleSin, bitReverse);
}

void fillTables(std::size_t size, double* twiddleCos, double* twiddleSin, std::uint32_t* bitReverse) noexcept {
    fillTablesOf(size, twiddleCos, twiddleSin, bitReverse);
}

// Each width's first pass needs 8 L values; smaller transforms run narrower, which gives the
// same bits.
void transform(Width width, const TransformTables<float>& tables, const float* sourceRe, const float* sourceIm,
               float* re, float* im, bool inverse, const TransformOutput<float>& output) noexcept {
    // A wide request can step down twice: size 32 runs on Float4, size 16 in runShort.
    if (width == Width::wide && tables.size >= 64) {
        transformWide(tables, sourceRe, sourceIm, re, im, inverse, output);
    } else if (width != Width::one && tables.size >= 32) {
        butterflies::runEither<butterflies::Float4>(tables, sourceRe, sourceIm, re, im, inverse, output);
    } else {
        butterflies::runShort<float>(tables, sourceRe, sourceIm, re, im, inverse, output);
    }
}

void transform(Width width, const TransformTables<double>& tables, const double* sourceRe, const double* sourceIm,
               double* re, double* im, bool inverse, const TransformOutput<double>& output) noexcept {
    // Doubles have half the lanes per vector, so both thresholds are half those of the float
    // overload.
    if (width == Width::wide && tables.size >= 32) {
        transformWide(tables, sourceRe, sourceIm, re, im, inverse, output);
    } else if (width != Width::one && tables.size >= 16) {
        butterflies::runEither<butterflies::Double2>(tables, sourceRe, sourceIm, re, im, inverse, output);
    } else {
        butterflies::runShort<double>(tables, sourceRe, sourceIm, re, im, inverse, output);
    }
}

bool multiplyAdd(Width width, float* accumulator, const float* source, std::size_t count, float gain) noexcept {
    if (width == Width::wide) return multiplyAddWide(accumulator, source, count, gain);
    // Not std::fma: the Windows C runtime's single-precision fma is not correctly rounded.
    vmath::forEachBin(count, [&](std::size_t i, auto lanes) noexcept {
        using F = decltype(lanes);
        // Adding gain to a zero F spreads it over all lanes. Width::one shares this path with
        // narrow.
        vmath::store(accumulator + i,
                     vmath::fusedMultiplyAdd(F{} + gain, vmath::load<F>(source + i), vmath::load<F>(accumulator + i)));
    });
    // Checked after the sums are stored, so a false result leaves the accumulator already changed.
    return allFinite(std::span<const float>(accumulator, count));
}

void expandHermitian(Width width, const std::complex<float>* half, std::size_t size, float* re, float* im) noexcept {
    if (width == Width::wide) return expandHermitianWide(half, size, re, im);
    for (std::size_t i = 0; i <= size / 2; ++i) {
        re[i] = half[i].real();
        im[i] = half[i].imag();
    }
    // Bins 0 and size / 2 have no mirror and keep their imaginary sign. For size 8, entries 5, 6
    // and 7 read half[3], half[2] and half[1].
    for (std::size_t i = size / 2 + 1; i < size; ++i) {
        re[i] = half[size - i].real();
        im[i] = -half[size - i].imag();
    }
}

void joinComplex(Width width, const float* re, const float* im, std::complex<float>* spectrum,
                 std::size_t count) noexcept {
    if (width == Width::wide) return joinComplexWide(re, im, spectrum, count);
    // A std::complex<float> array may be accessed as consecutive real and imaginary floats, so the
    // body writes 2 * count floats.
    const loops::JoinComplex body{re, im, reinterpret_cast<float*>(spectrum)};
    if (width == Width::one) {
        loops::run<float>(count, body);
    } else {
        // Entries left after the last group of four go through the scalar form: a count of 513
        // makes 128 groups and one single entry.
        loops::run<vmath::Float4>(count, body);
    }
}

void scaledCopy(Width width, const float* source, float* destination, std::size_t count, float factor) noexcept {
    if (width == Width::wide) return scaledCopyWide(source, destination, count, factor);
    const loops::ScaledCopy body{source, destination, factor};
    if (width == Width::one) {
        loops::run<float>(count, body);
    } else {
        loops::run<vmath::Float4>(count, body);
    }
}

// values must not overlap spectrum: two floats are written per value read, which would overwrite
// values still to come.
void logToSpectrum(Width width, const float* values, std::complex<float>* spectrum, std::size_t count) noexcept {
    if (width == Width::wide) return logToSpectrumWide(values, spectrum, count);
    const loops::LogToSpectrum body{values, reinterpret_cast<float*>(spectrum)};
    if (width == Width::one) {
        loops::run<float>(count, body);
    } else {
        loops::run<vmath::Float4>(count, body);
    }
}

// Works in place: the incoming imaginary parts are the phases, the real parts are ignored, and
// both are overwritten. A second call would therefore take magnitude * sin p as its phase.
void polarFromPhase(Width width, const float* magnitude, std::complex<float>* spectrum, std::size_t count) noexcept {
    if (width == Width::wide) return polarFromPhaseWide(magnitude, spectrum, count);
    const loops::PolarFromPhase body{magnitude, reinterpret_cast<float*>(spectrum)};
    if (width == Width::one) {
        loops::run<float>(count, body);
    } else {
        loops::run<vmath::Float4>(count, body);
    }
}

} // namespace tovin::fft
