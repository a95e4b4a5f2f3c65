#include "dsp/spectral/FftKernels.h"

#include "dsp/spectral/VectorMath.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace tovin::fft {
namespace {

template <bool Inverse>
void scalarStages(float* re, float* im, std::size_t size, std::size_t firstHalfSpan, const float* twiddleCos,
                  const float* twiddleSin) noexcept {
    for (std::size_t f = firstHalfSpan; f < size; f *= 2) {
        const float* wc = twiddleCos + (f - 1);
        const float* ws = twiddleSin + (f - 1);
        for (std::size_t g = 0; g < size; g += 2 * f) {
            float* r0 = re + g;
            float* i0 = im + g;
            float* r1 = r0 + f;
            float* i1 = i0 + f;
            for (std::size_t k = 0; k < f; ++k) {
                const float c = wc[k];
                const float s = Inverse ? -ws[k] : ws[k];
                const float tr = c * r1[k] - s * i1[k];
                const float ti = c * i1[k] + s * r1[k];
                r1[k] = r0[k] - tr;
                i1[k] = i0[k] - ti;
                r0[k] = r0[k] + tr;
                i0[k] = i0[k] + ti;
            }
        }
    }
}

void gather(const TransformTables& t, const float* sourceRe, const float* sourceIm, float* re, float* im) noexcept {
    for (std::size_t j = 0; j < t.size; ++j) re[j] = sourceRe[t.bitReverse[j]];
    if (sourceIm != nullptr) {
        for (std::size_t j = 0; j < t.size; ++j) im[j] = sourceIm[t.bitReverse[j]];
    } else {
        std::memset(im, 0, t.size * sizeof(float));
    }
}

// x_m, x_n = x_m + x_n, x_m - x_n: the butterfly with twiddle 1.
inline void plainButterfly(__m128& rm, __m128& im, __m128& rn, __m128& in) noexcept {
    const __m128 r = rm;
    const __m128 i = im;
    rm = _mm_add_ps(r, rn);
    im = _mm_add_ps(i, in);
    rn = _mm_sub_ps(r, rn);
    in = _mm_sub_ps(i, in);
}

// The butterfly with twiddle -i (forward) or +i (inverse): the product is a swap with one sign.
template <bool Inverse>
inline void quarterButterfly(__m128& rm, __m128& im, __m128& rn, __m128& in) noexcept {
    const __m128 r = rm;
    const __m128 i = im;
    if (Inverse) { // t = (-in, rn)
        rm = _mm_sub_ps(r, in);
        im = _mm_add_ps(i, rn);
        const __m128 newRn = _mm_add_ps(r, in);
        in = _mm_sub_ps(i, rn);
        rn = newRn;
    } else { // t = (in, -rn)
        rm = _mm_add_ps(r, in);
        im = _mm_sub_ps(i, rn);
        const __m128 newRn = _mm_sub_ps(r, in);
        in = _mm_add_ps(i, rn);
        rn = newRn;
    }
}

// Bit-reversed load plus half-spans 1 and 2, four blocks of four at a time. Viewing the source as
// 4 rows of N/4, block b of the reversed order is column bitReverse[4b] read down the rows in
// 2-bit reversed order; so four consecutive columns are four vector loads, the two stages run
// across those vectors, and one transpose turns columns into blocks.
template <bool Inverse>
void firstPassSse2(const TransformTables& t, const float* sourceRe, const float* sourceIm, float* re,
                   float* im) noexcept {
    const std::size_t columns = t.size / 4;
    const std::size_t rowOffset[4] = {0, 2 * columns, columns, 3 * columns};
    for (std::size_t c = 0; c < columns; c += 4) {
        __m128 r0 = _mm_loadu_ps(sourceRe + rowOffset[0] + c);
        __m128 r1 = _mm_loadu_ps(sourceRe + rowOffset[1] + c);
        __m128 r2 = _mm_loadu_ps(sourceRe + rowOffset[2] + c);
        __m128 r3 = _mm_loadu_ps(sourceRe + rowOffset[3] + c);
        __m128 i0 = _mm_setzero_ps(), i1 = i0, i2 = i0, i3 = i0;
        if (sourceIm != nullptr) {
            i0 = _mm_loadu_ps(sourceIm + rowOffset[0] + c);
            i1 = _mm_loadu_ps(sourceIm + rowOffset[1] + c);
            i2 = _mm_loadu_ps(sourceIm + rowOffset[2] + c);
            i3 = _mm_loadu_ps(sourceIm + rowOffset[3] + c);
        }
        plainButterfly(r0, i0, r1, i1);
        plainButterfly(r2, i2, r3, i3);
        plainButterfly(r0, i0, r2, i2);
        quarterButterfly<Inverse>(r1, i1, r3, i3);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
        const __m128 rows[2][4] = {{r0, r1, r2, r3}, {i0, i1, i2, i3}};
        for (std::size_t l = 0; l < 4; ++l) {
            const std::size_t block = 4 * static_cast<std::size_t>(t.bitReverse[4 * (c + l)]);
            _mm_store_ps(re + block, rows[0][l]);
            _mm_store_ps(im + block, rows[1][l]);
        }
    }
}

// One butterfly of general twiddle (c, s), conjugated for the inverse, on four lanes.
template <bool Inverse>
inline void twiddleButterfly(__m128 c, __m128 s, __m128& rm, __m128& im, __m128& rn, __m128& in) noexcept {
    __m128 tr;
    __m128 ti;
    if (Inverse) {
        tr = _mm_add_ps(_mm_mul_ps(c, rn), _mm_mul_ps(s, in));
        ti = _mm_sub_ps(_mm_mul_ps(c, in), _mm_mul_ps(s, rn));
    } else {
        tr = _mm_sub_ps(_mm_mul_ps(c, rn), _mm_mul_ps(s, in));
        ti = _mm_add_ps(_mm_mul_ps(c, in), _mm_mul_ps(s, rn));
    }
    const __m128 r = rm;
    const __m128 i = im;
    rn = _mm_sub_ps(r, tr);
    in = _mm_sub_ps(i, ti);
    rm = _mm_add_ps(r, tr);
    im = _mm_add_ps(i, ti);
}

template <bool Inverse>
void stageSse2(float* re, float* im, std::size_t size, std::size_t f, const float* twiddleCos,
               const float* twiddleSin) noexcept {
    const float* wc = twiddleCos + (f - 1);
    const float* ws = twiddleSin + (f - 1);
    for (std::size_t g = 0; g < size; g += 2 * f) {
        float* r0 = re + g;
        float* i0 = im + g;
        float* r1 = r0 + f;
        float* i1 = i0 + f;
        for (std::size_t k = 0; k < f; k += 4) {
            __m128 ar = _mm_load_ps(r0 + k);
            __m128 ai = _mm_load_ps(i0 + k);
            __m128 br = _mm_load_ps(r1 + k);
            __m128 bi = _mm_load_ps(i1 + k);
            twiddleButterfly<Inverse>(_mm_loadu_ps(wc + k), _mm_loadu_ps(ws + k), ar, ai, br, bi);
            _mm_store_ps(r0 + k, ar);
            _mm_store_ps(i0 + k, ai);
            _mm_store_ps(r1 + k, br);
            _mm_store_ps(i1 + k, bi);
        }
    }
}

// Half-spans f and 2f in one pass, each group of 4f samples kept in registers across both: the
// same butterflies in the same order per value as two passes, so the same bits.
template <bool Inverse>
void stagePairSse2(float* re, float* im, std::size_t size, std::size_t f, const float* twiddleCos,
                   const float* twiddleSin) noexcept {
    const float* wcNear = twiddleCos + (f - 1);
    const float* wsNear = twiddleSin + (f - 1);
    const float* wcFar = twiddleCos + (2 * f - 1);
    const float* wsFar = twiddleSin + (2 * f - 1);
    for (std::size_t g = 0; g < size; g += 4 * f) {
        float* r = re + g;
        float* i = im + g;
        for (std::size_t k = 0; k < f; k += 4) {
            __m128 r0 = _mm_load_ps(r + k);
            __m128 i0 = _mm_load_ps(i + k);
            __m128 r1 = _mm_load_ps(r + f + k);
            __m128 i1 = _mm_load_ps(i + f + k);
            __m128 r2 = _mm_load_ps(r + 2 * f + k);
            __m128 i2 = _mm_load_ps(i + 2 * f + k);
            __m128 r3 = _mm_load_ps(r + 3 * f + k);
            __m128 i3 = _mm_load_ps(i + 3 * f + k);
            const __m128 c = _mm_loadu_ps(wcNear + k);
            const __m128 s = _mm_loadu_ps(wsNear + k);
            twiddleButterfly<Inverse>(c, s, r0, i0, r1, i1);
            twiddleButterfly<Inverse>(c, s, r2, i2, r3, i3);
            twiddleButterfly<Inverse>(_mm_loadu_ps(wcFar + k), _mm_loadu_ps(wsFar + k), r0, i0, r2, i2);
            twiddleButterfly<Inverse>(_mm_loadu_ps(wcFar + f + k), _mm_loadu_ps(wsFar + f + k), r1, i1, r3, i3);
            _mm_store_ps(r + k, r0);
            _mm_store_ps(i + k, i0);
            _mm_store_ps(r + f + k, r1);
            _mm_store_ps(i + f + k, i1);
            _mm_store_ps(r + 2 * f + k, r2);
            _mm_store_ps(i + 2 * f + k, i2);
            _mm_store_ps(r + 3 * f + k, r3);
            _mm_store_ps(i + 3 * f + k, i3);
        }
    }
}

// Half-spans 4 .. N/2, two to a pass; an odd count leaves one single pass at the end.
template <bool Inverse>
void stagesSse2(float* re, float* im, std::size_t size, const float* twiddleCos, const float* twiddleSin) noexcept {
    std::size_t f = 4;
    for (; 2 * f < size; f *= 4) stagePairSse2<Inverse>(re, im, size, f, twiddleCos, twiddleSin);
    if (f < size) stageSse2<Inverse>(re, im, size, f, twiddleCos, twiddleSin);
}

} // namespace

namespace {

void copyOut(const TransformTables& tables, const float* re, const float* im, const TransformOutput& output) noexcept {
    if (output.re == nullptr) return;
    for (std::size_t j = 0; j < tables.size; ++j) {
        output.re[j] = re[j] * output.scale;
        output.im[j] = im[j] * output.scale;
    }
}

} // namespace

void transformScalar(const TransformTables& tables, const float* sourceRe, const float* sourceIm, float* re,
                     float* im, bool inverse, const TransformOutput& output) noexcept {
    gather(tables, sourceRe, sourceIm, re, im);
    if (inverse) {
        scalarStages<true>(re, im, tables.size, 1, tables.twiddleCos, tables.twiddleSin);
    } else {
        scalarStages<false>(re, im, tables.size, 1, tables.twiddleCos, tables.twiddleSin);
    }
    copyOut(tables, re, im, output);
}

void transformSse2(const TransformTables& tables, const float* sourceRe, const float* sourceIm, float* re,
                   float* im, bool inverse, const TransformOutput& output) noexcept {
    if (tables.size < 16) {
        transformScalar(tables, sourceRe, sourceIm, re, im, inverse, output);
        return;
    }
    if (inverse) {
        firstPassSse2<true>(tables, sourceRe, sourceIm, re, im);
        stagesSse2<true>(re, im, tables.size, tables.twiddleCos, tables.twiddleSin);
    } else {
        firstPassSse2<false>(tables, sourceRe, sourceIm, re, im);
        stagesSse2<false>(re, im, tables.size, tables.twiddleCos, tables.twiddleSin);
    }
    copyOut(tables, re, im, output);
}

void firstStagesSse2(const TransformTables& tables, const float* sourceRe, const float* sourceIm, float* re,
                     float* im, bool inverse) noexcept {
    if (inverse) {
        firstPassSse2<true>(tables, sourceRe, sourceIm, re, im);
    } else {
        firstPassSse2<false>(tables, sourceRe, sourceIm, re, im);
    }
}

bool multiplyAdd(float* accumulator, const float* source, std::size_t count, float gain) noexcept {
    return avx2Supported() ? multiplyAddAvx2(accumulator, source, count, gain)
                           : multiplyAddScalar(accumulator, source, count, gain);
}

bool allFinite(const float* values, std::size_t count) noexcept {
    return avx2Supported() ? allFiniteAvx2(values, count) : allFiniteSse2(values, count);
}

void expandHermitian(const std::complex<float>* half, std::size_t size, float* re, float* im) noexcept {
    if (avx2Supported()) return expandHermitianAvx2(half, size, re, im);
    expandHermitianScalar(half, size, re, im);
}

void logToSpectrum(const float* values, std::complex<float>* spectrum, std::size_t count) noexcept {
    if (avx2Supported()) return logToSpectrumAvx2(values, spectrum, count);
    logToSpectrumScalar(values, spectrum, count);
}

void polarFromPhase(const float* magnitude, std::complex<float>* spectrum, std::size_t count) noexcept {
    if (avx2Supported()) return polarFromPhaseAvx2(magnitude, spectrum, count);
    polarFromPhaseScalar(magnitude, spectrum, count);
}

bool multiplyAddScalar(float* accumulator, const float* source, std::size_t count, float gain) noexcept {
    // Not std::fma: the Windows C runtime's single-precision fma is not correctly rounded.
    for (std::size_t i = 0; i < count; ++i) accumulator[i] = vmath::fusedMultiplyAdd(gain, source[i], accumulator[i]);
    return allFiniteSse2(accumulator, count);
}

void expandHermitianScalar(const std::complex<float>* half, std::size_t size, float* re, float* im) noexcept {
    for (std::size_t i = 0; i <= size / 2; ++i) {
        re[i] = half[i].real();
        im[i] = half[i].imag();
    }
    for (std::size_t i = size / 2 + 1; i < size; ++i) {
        re[i] = half[size - i].real();
        im[i] = -half[size - i].imag();
    }
}

void logToSpectrumScalar(const float* values, std::complex<float>* spectrum, std::size_t count) noexcept {
    for (std::size_t k = 0; k < count; ++k) spectrum[k] = {std::log(values[k]), 0.0f};
}

void polarFromPhaseScalar(const float* magnitude, std::complex<float>* spectrum, std::size_t count) noexcept {
    for (std::size_t k = 0; k < count; ++k) {
        const float phase = spectrum[k].imag();
        spectrum[k] = {magnitude[k] * std::cos(phase), magnitude[k] * std::sin(phase)};
    }
}

bool allFiniteSse2(const float* values, std::size_t count) noexcept {
    // A float is an infinity or a NaN exactly when all its exponent bits are set.
    constexpr std::uint32_t exponentBits = 0x7f800000u;
    const __m128i exponent = _mm_set1_epi32(static_cast<int>(exponentBits));
    __m128i bad = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i bits = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)), exponent);
        bad = _mm_or_si128(bad, _mm_cmpeq_epi32(bits, exponent));
    }
    bool finite = _mm_movemask_epi8(bad) == 0;
    for (; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        finite = finite && (bits & exponentBits) != exponentBits;
    }
    return finite;
}

} // namespace tovin::fft
