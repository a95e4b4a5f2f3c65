/*
 * Runs the transforms and the elementwise passes around them by picking a lane width for each call
 * and handing the work to a matching loop body or wide routine. Entries 0 and half do not fit the
 * general pattern in several of the real-signal passes, so those functions compute them directly
 * and leave the rest to the loop. The filter design chains them with transforms in between:
 * logPairs, inverse, foldCepstrum, forward, polarPairs, inverse, windowPairs. No state is kept
 * here; tables and buffers belong to the caller, and checks come back as return values.
 */
#include "dsp/spectral/FftKernels.h"

#include "dsp/spectral/FftButterflies.h"
#include "dsp/spectral/FftLoops.h"
#include "dsp/spectral/Finite.h"
#include "dsp/spectral/VectorMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace tovin::fft {
namespace {

// n must be a power of two. The stages lie end to end, stage f taking f entries from index f - 1,
// so each twiddle array needs n - 1 entries and bitReverse needs n. For n = 8 the stages start at
// 0, 1 and 3.
template <class T>
void fillTablesOf(std::size_t n, T* twiddleCos, T* twiddleSin, std::uint32_t* bitReverse) noexcept {
    const auto bits = static_cast<unsigned>(butterflies::log2Of(n));
    // Each stage's twiddle from the base angle -2 pi j / N in double precision, so every stored
    // value is the correctly rounded one; stage f reads every (N / 2f)-th base entry.
    for (std::size_t f = 1; f < n; f *= 2) {
        // For n = 8 and f = 2 the stride is 2, so k = 0 and 1 give the angles 0 and -pi/2, stored
        // at indices 1 and 2.
        const std::size_t stride = n / (2 * f);
        for (std::size_t k = 0; k < f; ++k) {
            const double angle = -2.0 * std::numbers::pi * static_cast<double>(k * stride) / static_cast<double>(n);
            twiddleCos[f - 1 + k] = static_cast<T>(std::cos(angle));
            twiddleSin[f - 1 + k] = static_cast<T>(std::sin(angle));
        }
    }
    bitReverse[0] = 0;
    for (std::size_t i = 1; i < n; ++i) {
        // Reuses the finished reversal of i / 2, shifted down one place, and puts i's lowest bit
        // on top, so entries must be filled in rising order. For n = 8, i = 3: bitReverse[1] = 4
        // becomes 2, and 1 << 2 makes it 6. With n = 1 the loop never runs, so the shift by bits -
        // 1 is not evaluated for bits = 0.
        bitReverse[i] = (bitReverse[i >> 1] >> 1) | (static_cast<std::uint32_t>(i & 1u) << (bits - 1));
    }
}

} // namespace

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
    // A wide plan that is too small falls through to the next test instead of straight to scalar
    // code: size 32 runs Float4, size 16 runs runShort.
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
    // The size limits are half those of the float overload because a register holds half as many
    // doubles.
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
        // Adding gain to a zero F spreads it over all lanes, so the same lambda serves whichever
        // lane type it is called with.
        vmath::store(accumulator + i,
                     vmath::fusedMultiplyAdd(F{} + gain, vmath::load<F>(source + i), vmath::load<F>(accumulator + i)));
    });
    // Scans the stored sums, so a non-finite value that was already in the accumulator also makes
    // the result false.
    return allFinite(std::span<const float>(accumulator, count), width);
}

void transformPairs(Width width, const TransformTables<float>& tables, const float* pairs, float* re,
                    float* im) noexcept {
    if (width == Width::wide && tables.size >= 64) {
        transformPairsWide(tables, pairs, re, im);
    } else if (width != Width::one && tables.size >= 32) {
        butterflies::runPairs<butterflies::Float4>(tables, pairs, re, im);
    } else {
        butterflies::runPairsShort<float>(tables, pairs, re, im);
    }
}

void joinComplex(Width width, const float* re, const float* im, std::complex<float>* spectrum, std::size_t count,
                 float factor) noexcept {
    if (width == Width::wide) return joinComplexWide(re, im, spectrum, count, factor);
    // The standard lets an array of std::complex<float> be accessed as floats, with bin k's real
    // part at 2k and its imaginary part at 2k + 1.
    const loops::JoinComplex body{re, im, reinterpret_cast<float*>(spectrum), factor};
    if (width == Width::one) {
        loops::run<float>(count, body);
    } else {
        loops::run<vmath::Float4>(count, body);
    }
}

void spectrumFromPairs(Width width, const float* zRe, const float* zIm, const float* cosK, const float* sinK,
                       std::size_t half, std::complex<float>* spectrum) noexcept {
    // z's bin 0 holds the sum of the even samples in its real part and of the odd samples in its
    // imaginary part. For x = 1, 2, 3, 4 that is (4, 6), giving DC = 10 and Nyquist = -2. Both are
    // written before the width is chosen, since the wide form leaves them out too.
    spectrum[0] = {zRe[0] + zIm[0], 0.0f};
    spectrum[half] = {zRe[0] - zIm[0], 0.0f};
    if (width == Width::wide) return spectrumFromPairsWide(zRe, zIm, cosK, sinK, half, spectrum);
    const loops::SpectrumFromPairs body{zRe, zIm, cosK, sinK, half, reinterpret_cast<float*>(spectrum)};
    if (width == Width::one) {
        // The two end bins are done, which leaves half - 1 bins, and none when half = 1.
        loops::run<float>(half - 1, body);
    } else {
        loops::run<vmath::Float4>(half - 1, body);
    }
}

void pairsFromSpectrum(Width width, const std::complex<float>* spectrum, const float* cosK, const float* sinK,
                       std::size_t half, float* zRe, float* zIm) noexcept {
    // Undoes the packing without halving: DC = 10 and Nyquist = -2 give (8, 12), twice the
    // original (4, 6). Scaling by 1/N rather than 1/half later takes out that 2. The imaginary
    // parts of both end bins are ignored.
    zRe[0] = spectrum[0].real() + spectrum[half].real();
    zIm[0] = spectrum[0].real() - spectrum[half].real();
    if (width == Width::wide) return pairsFromSpectrumWide(spectrum, cosK, sinK, half, zRe, zIm);
    const loops::PairsFromSpectrum body{reinterpret_cast<const float*>(spectrum), cosK, sinK, half, zRe, zIm};
    if (width == Width::one) {
        loops::run<float>(half - 1, body);
    } else {
        loops::run<vmath::Float4>(half - 1, body);
    }
}

namespace {

// The narrower widths of a marking body: over the bin pairs (k, half - k), or count entries.
template <class Body>
int mirrored(Width width, std::size_t half, const Body& body) noexcept {
    // Callers send Width::wide to the wide routines themselves, so whatever is not Width::one here
    // runs four lanes.
    return width == Width::one ? loops::runMirrored<float>(half, body) : loops::runMirrored<vmath::Float4>(half, body);
}
template <class Body>
int marked(Width width, std::size_t count, const Body& body) noexcept {
    return width == Width::one ? loops::runMarked<float>(count, body) : loops::runMarked<vmath::Float4>(count, body);
}

} // namespace

bool logPairs(Width width, const float* magnitude, float offset, const float* cosK, const float* sinK, std::size_t half,
              float* zRe, float* zIm) noexcept {
    constexpr float largest = std::numeric_limits<float>::max();
    const float first = magnitude[0] + offset;
    const float last = magnitude[half] + offset;
    const float x0 = vmath::logOfNormal(first);
    const float xh = vmath::logOfNormal(last);
    // The same sum and difference as in pairsFromSpectrum, with the two logarithms as the end
    // bins.
    zRe[0] = x0 + xh;
    zIm[0] = x0 - xh;
    // NaN fails these comparisons and infinity fails the upper limit, so neither passes as a valid
    // end. The remaining bins are checked by the marks, where 0 means nothing was found.
    const bool endsPositive = (first > 0.0f) & (first <= largest) & (last > 0.0f) & (last <= largest);
    const loops::LogPairs body{magnitude, offset, cosK, sinK, half, zRe, zIm};
    const int marks = width == Width::wide ? logPairsWide(magnitude, offset, cosK, sinK, half, zRe, zIm)
                                           : mirrored(width, half, body);
    return endsPositive && marks == 0;
}

void foldCepstrum(Width width, const float* re, const float* im, float scale, std::size_t half, float* foldRe,
                  float* foldIm) noexcept {
    foldRe[0] = re[0] * scale;
    // Neither sample is doubled here. Going on would double x[1] and make the count half / 2 - 1
    // wrap round to a huge unsigned value.
    if (half == 1) { // x[0] and x[half] are the one pair
        foldIm[0] = im[0] * scale;
        return;
    }
    foldIm[0] = im[0] * scale * 2.0f;
    // re[m] holds x[2m], so this entry is x[half], which stays undoubled like x[0]. With half = 4
    // the pairs come out as (x0, 2 x1), (2 x2, 2 x3), (x4, 0), the last zero being the one the
    // caller must already have in foldIm.
    foldRe[half / 2] = re[half / 2] * scale;
    if (width == Width::wide) return foldCepstrumWide(re, im, scale, half, foldRe, foldIm);
    const loops::FoldCepstrum body{re, im, scale, foldRe, foldIm};
    if (width == Width::one) {
        loops::run<float>(half / 2 - 1, body);
    } else {
        loops::run<vmath::Float4>(half / 2 - 1, body);
    }
}

PolarChecks polarPairs(Width width, const float* zRe, const float* zIm, const float* magnitude, float offset,
                       const float* cosK, const float* sinK, std::size_t half, float bound, float* outRe,
                       float* outIm) noexcept {
    // DC and Nyquist have the phase 0 exactly.
    float sine;
    float cosine;
    vmath::sinCos(0.0f, sine, cosine);
    const float first = magnitude[0] + offset;
    const float last = magnitude[half] + offset;
    const float y0r = first * cosine;
    const float y0i = first * sine;
    const float yhr = last * cosine;
    const float yhi = last * sine;
    outRe[0] = y0r + yhr;
    outIm[0] = y0r - yhr;
    // Magnitudes are compared as integer bit patterns, which for non-negative floats order like
    // the values, with infinity above the finite ones and NaN above infinity. An integer max
    // therefore keeps a NaN that a floating-point max could drop.
    const int ends = std::max(std::max(loops::magnitudeBits(y0r), loops::magnitudeBits(y0i)),
                              std::max(loops::magnitudeBits(yhr), loops::magnitudeBits(yhi)));
    const loops::PolarPairs body{zRe, zIm, magnitude, offset, cosK, sinK, half, outRe, outIm};
    const int marks = width == Width::wide ? polarPairsWide(zRe, zIm, magnitude, offset, cosK, sinK, half, outRe, outIm)
                                           : mirrored(width, half, body);
    const float largest = std::bit_cast<float>(std::max(ends, marks));
    // A NaN in largest fails the first two comparisons, so one value answers both. The zero test
    // accepts -0 as well, but not the NaN that an infinite end times zero gives.
    return {largest < bound, largest <= std::numeric_limits<float>::max(), y0i == 0.0f && yhi == 0.0f};
}

bool windowPairs(Width width, const float* re, const float* im, float scale, const float* window, std::size_t half,
                 float bound, float* foldRe, float* foldIm) noexcept {
    if (half == 1) { // x[0] window[0] and the zero at half are the one pair
        foldRe[0] = re[0] * scale * window[0];
        foldIm[0] = 0.0f;
        return std::fabs(foldRe[0]) < bound;
    }
    // This slot is sample half, the first of the zeros. foldCepstrum stores x[half] here, so a
    // buffer reused after it would otherwise keep that value.
    foldRe[half / 2] = 0.0f;
    const loops::WindowPairs body{re, im, scale, window, foldRe, foldIm};
    // Pair 0 needs no special case, as no sample is doubled: all half / 2 pairs, samples 0 to half
    // - 1, go through the body.
    const int marks = width == Width::wide ? windowPairsWide(re, im, scale, window, half, foldRe, foldIm)
                                           : marked(width, half / 2, body);
    // The largest mark is a magnitude's bit pattern, as in polarPairs, so a NaN sample makes this
    // false.
    return std::bit_cast<float>(marks) < bound;
}

} // namespace tovin::fft
