#pragma once
// The signal path's one set of float transcendentals: exp, log, pow, sine and cosine, written once
// for one float and for four- and eight-lane vectors (GCC vector extensions), for the per-bin
// loops of the resonance analysis and the filter design: the C library's calls stay scalar and
// the compiler does not vectorise branchy code on its own. Every form does the same arithmetic
// (no fused multiply-add), so a bin gives the same result in any vector, in the scalar tail, with
// or without AVX2, and on every platform.
//
// exp and log stay within one unit in the last place of the C library's results, subnormal
// results of exp included; pow adds the rounding of y log x. Special values as the library gives
// them: exp(0) = 1 and log(1) = 0 exactly, exp(-inf) = 0, exp(inf) = log(inf) = inf,
// log(0) = -inf, log(x < 0) = NaN, NaN in gives NaN out. sinCos is within a few units for
// |x| <= sinCosLimit and leaves larger or non-finite arguments to the C library.

#include "dsp/simd/Lanes.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include <immintrin.h>

namespace tovin::vmath {

using simd::BitsOf;
using simd::Float4;
using simd::Float8;
using simd::Int4;
using simd::IntsOf;
using simd::load;
using simd::store;

// Float to integer, truncating, and back.
template <class F>
inline IntsOf<F> truncateToInt(F x) noexcept {
    if constexpr (std::is_same_v<F, float>) {
        return static_cast<std::int32_t>(x);
    } else {
        return __builtin_convertvector(x, IntsOf<F>);
    }
}
template <class F>
inline F toFloat(IntsOf<F> x) noexcept {
    if constexpr (std::is_same_v<F, float>) {
        return static_cast<float>(x);
    } else {
        return __builtin_convertvector(x, F);
    }
}

// Whether any lane's mask is set.
template <class M>
inline bool any(M mask) noexcept {
    if constexpr (std::is_same_v<M, bool>) {
        return mask;
    } else {
        for (std::size_t l = 0; l < sizeof(M) / sizeof(mask[0]); ++l) {
            if (mask[l] != 0) return true;
        }
        return false;
    }
}

inline constexpr float infinity = std::numeric_limits<float>::infinity();
inline constexpr float quietNan = std::numeric_limits<float>::quiet_NaN();

// Calls body(k, F{}) for k in steps of four with F = Float4, then for the remaining bins one by
// one with F = float.
template <class Body>
inline void forEachBin(std::size_t count, Body&& body) noexcept {
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) body(k, Float4{});
    for (; k < count; ++k) body(k, float{});
}

// Lane-wise select that works for bool and for vector masks alike.
template <class M, class F>
inline F select(M mask, F a, F b) noexcept {
    return mask ? a : b;
}

// fma(a, b, c) rounded once, bit for bit as std::fma, without needing an FMA unit (a library fma
// on such processors is far slower). The float product is exact in double, so only the sum and
// the conversion to float round. That second rounding can go wrong only where the double sum
// lands exactly on a tie between two floats; a sum whose low 28 mantissa bits are not all zero is
// no tie in the normal or the subnormal float range.
inline float fusedMultiplyAdd(float a, float b, float c) noexcept {
    const double product = static_cast<double>(a) * static_cast<double>(b);
    const double addend = static_cast<double>(c);
    const double sum = product + addend;
    const auto bits = std::bit_cast<std::uint64_t>(sum);
    if ((bits & 0x0fffffffu) != 0) [[likely]]
        return static_cast<float>(sum);
    // Round the sum to odd instead: an inexact sum with an even last bit moves one step towards
    // the exact value, which keeps it off the tie. The exact error comes from a two-sum.
    const double back = sum - product;
    const double error = (product - (sum - back)) + (addend - back);
    const bool adjust = error != 0.0 && (bits & 1u) == 0 && std::fabs(sum) <= std::numeric_limits<double>::max();
    if (!adjust) return static_cast<float>(sum);
    const std::uint64_t towardsExact = (error > 0.0) == (sum > 0.0) ? bits + 1u : bits - 1u;
    return static_cast<float>(std::bit_cast<double>(towardsExact));
}

namespace detail {
// The double sum product + addend, rounded to odd where the one-float form does, for two lanes:
// the same steps as fusedMultiplyAdd, each lane taking the adjusted value only where it would.
inline __m128d sumRoundedForFloat(__m128d product, __m128d addend) noexcept {
    const __m128d sum = _mm_add_pd(product, addend);
    const __m128i bits = _mm_castpd_si128(sum);
    const __m128i zero = _mm_setzero_si128();
    // Both tests read the lower 32-bit half of each double; the shuffle widens them to its lane.
    const auto lowHalfZero = [&](int mask) noexcept {
        const __m128i m = _mm_cmpeq_epi32(_mm_and_si128(bits, _mm_set_epi32(0, mask, 0, mask)), zero);
        return _mm_castsi128_pd(_mm_shuffle_epi32(m, _MM_SHUFFLE(2, 2, 0, 0)));
    };
    const __m128d tie = lowHalfZero(0x0fffffff);
    const __m128d even = lowHalfZero(1);
    const __m128d back = _mm_sub_pd(sum, product);
    const __m128d error = _mm_add_pd(_mm_sub_pd(product, _mm_sub_pd(sum, back)), _mm_sub_pd(addend, back));
    const __m128d finite =
        _mm_cmple_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), sum), _mm_set1_pd(std::numeric_limits<double>::max()));
    const __m128d adjust =
        _mm_and_pd(_mm_and_pd(tie, even), _mm_and_pd(finite, _mm_cmpneq_pd(error, _mm_setzero_pd())));
    const __m128d sameSign = _mm_xor_pd(_mm_cmpgt_pd(error, _mm_setzero_pd()), _mm_cmpgt_pd(sum, _mm_setzero_pd()));
    // sameSign is all ones where the signs differ: step -1 there, +1 elsewhere.
    const __m128i step = _mm_or_si128(_mm_castpd_si128(sameSign), _mm_set_epi32(0, 1, 0, 1));
    const __m128d towardsExact = _mm_castsi128_pd(_mm_add_epi64(bits, step));
    return _mm_or_pd(_mm_and_pd(adjust, towardsExact), _mm_andnot_pd(adjust, sum));
}
} // namespace detail

// Four lanes of the above at once, each rounded exactly as the one-float form.
inline Float4 fusedMultiplyAdd(Float4 a, Float4 b, Float4 c) noexcept {
    const __m128 av = reinterpret_cast<__m128>(a), bv = reinterpret_cast<__m128>(b), cv = reinterpret_cast<__m128>(c);
    const __m128d productLow = _mm_mul_pd(_mm_cvtps_pd(av), _mm_cvtps_pd(bv));
    const __m128d productHigh = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(av, av)), _mm_cvtps_pd(_mm_movehl_ps(bv, bv)));
    const __m128d addendLow = _mm_cvtps_pd(cv);
    const __m128d addendHigh = _mm_cvtps_pd(_mm_movehl_ps(cv, cv));
    __m128d sumLow = _mm_add_pd(productLow, addendLow);
    __m128d sumHigh = _mm_add_pd(productHigh, addendHigh);
    // The 28 low mantissa bits sit in the lower 32-bit half of each double.
    const __m128i tieBits = _mm_set_epi32(0, 0x0fffffff, 0, 0x0fffffff);
    const __m128i zero = _mm_setzero_si128();
    const int tiesLow = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(_mm_castpd_si128(sumLow), tieBits), zero));
    const int tiesHigh = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(_mm_castpd_si128(sumHigh), tieBits), zero));
    // Exact sums (an operand 0, say) also look like ties; those lanes keep their sum.
    if (((tiesLow | tiesHigh) & 0x0f0f) != 0) {
        sumLow = detail::sumRoundedForFloat(productLow, addendLow);
        sumHigh = detail::sumRoundedForFloat(productHigh, addendHigh);
    }
    return reinterpret_cast<Float4>(_mm_movelh_ps(_mm_cvtpd_ps(sumLow), _mm_cvtpd_ps(sumHigh)));
}

#if defined(__AVX2__) && defined(__FMA__)
// Eight lanes exist only in the *Avx2.cpp files, compiled for AVX2 with FMA: the processor's
// fused multiply-add, rounded once exactly as the forms above.
inline Float8 fusedMultiplyAdd(Float8 a, Float8 b, Float8 c) noexcept {
    return reinterpret_cast<Float8>(
        _mm256_fmadd_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b), reinterpret_cast<__m256>(c)));
}
#endif

namespace detail {

// exp's arithmetic; NonNegative leaves out the branch for arguments below `lowest`.
template <bool NonNegative, class F>
inline F exp(F x) noexcept {
    using U = BitsOf<F>;
    // Largest argument with a finite result; below `lowest` (under ln 2^-150) the result rounds
    // to zero, and its 2^n still splits into two normal factors.
    constexpr float highest = 88.7228391f;
    constexpr float lowest = -104.0f;
    constexpr float log2e = 1.44269504088896341f;
    // ln 2 split so n * ln2High is exact for every n in range.
    constexpr float ln2High = 0.693359375f;
    constexpr float ln2Low = -2.12194440e-4f;
    // Adding 1.5 * 2^23 rounds to an integer that then sits in the low mantissa bits.
    constexpr float roundingShift = 12582912.0f;
    constexpr std::uint32_t roundingShiftBits = 0x4b400000u;
    const auto overflow = x > highest;
    const auto notANumber = x != x;
    F clamped = select(overflow, F{} + highest, x);
    if constexpr (!NonNegative) clamped = select(x < lowest, F{} + lowest, clamped);
    clamped = select(notANumber, F{}, clamped);
    const F shifted = clamped * log2e + roundingShift;
    const F n = shifted - roundingShift;
    const U integerN = std::bit_cast<U>(shifted) - roundingShiftBits;
    const F r = clamped - n * ln2High - n * ln2Low;
    // Minimax polynomial for e^r on |r| <= ln2 / 2.
    F p = F{} + 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * (r * r) + r + 1.0f;
    // 2^n (n in -150..128) as two normal factors 2^h * 2^(n - h), h = floor((n + 150) / 2) - 75:
    // the first product is exact, the second rounds once, also into the subnormal range, and
    // n = 128 (just under the overflow threshold) stays finite.
    const U half = (integerN + 150u) >> 1;
    const F firstScale = std::bit_cast<F>((half + 52u) << 23);
    const F secondScale = std::bit_cast<F>((integerN + 202u - half) << 23);
    F result = p * firstScale * secondScale;
    result = select(overflow, F{} + infinity, result);
    if constexpr (!NonNegative) result = select(x < lowest, F{}, result);
    return select(notANumber, x, result);
}

// log's arithmetic; Normal leaves out the branches for subnormal, zero and negative arguments.
template <bool Normal, class F>
inline F log(F x) noexcept {
    using U = BitsOf<F>;
    constexpr float smallestNormal = std::numeric_limits<float>::min();
    constexpr float subnormalScale = 16777216.0f; // 2^24 lifts any subnormal into the normal range
    constexpr float sqrtHalf = 0.707106781186547524f;
    constexpr float ln2High = 0.693359375f;
    constexpr float ln2Low = -2.12194440e-4f;
    // 2^23 with a small integer in its low bits gives that integer as a float, no conversion.
    constexpr std::uint32_t twoTo23Bits = 0x4b000000u;
    constexpr float twoTo23 = 8388608.0f;
    const auto subnormal = x < smallestNormal;
    const auto isInfinite = x == infinity;
    const auto notANumber = x != x;
    const F normal = Normal ? x : x * select(subnormal, F{} + subnormalScale, F{} + 1.0f);
    const U bits = std::bit_cast<U>(normal);
    F e = std::bit_cast<F>(((bits >> 23) & 0xffu) | twoTo23Bits) - (twoTo23 + 126.0f);
    if constexpr (!Normal) e -= select(subnormal, F{} + 24.0f, F{});
    F m = std::bit_cast<F>((bits & 0x007fffffu) | 0x3f000000u); // mantissa in [0.5, 1)
    const auto low = m < sqrtHalf;
    e -= select(low, F{} + 1.0f, F{});
    m = m * select(low, F{} + 2.0f, F{} + 1.0f) - 1.0f;
    const F z = m * m;
    // Minimax polynomial for log(1 + m) on sqrt(1/2) - 1 <= m < sqrt(2) - 1.
    F y = F{} + 7.0376836292e-2f;
    y = y * m - 1.1514610310e-1f;
    y = y * m + 1.1676998740e-1f;
    y = y * m - 1.2420140846e-1f;
    y = y * m + 1.4249322787e-1f;
    y = y * m - 1.6668057665e-1f;
    y = y * m + 2.0000714765e-1f;
    y = y * m - 2.4999993993e-1f;
    y = y * m + 3.3333331174e-1f;
    y = y * m * z;
    y += e * ln2Low;
    y -= 0.5f * z;
    F result = m + y + e * ln2High;
    result = select(isInfinite, F{} + infinity, result);
    if constexpr (!Normal) {
        result = select(x == 0.0f, F{} - infinity, result);
        result = select(x < 0.0f, F{} + quietNan, result);
    }
    return select(notANumber, x, result);
}

} // namespace detail

template <class F>
inline F exp(F x) noexcept {
    return detail::exp<false>(x);
}

// exp for x >= 0, +inf or NaN, where the underflow branch cannot apply: the same bits as exp.
template <class F>
inline F expOfNonNegative(F x) noexcept {
    return detail::exp<true>(x);
}

template <class F>
inline F log(F x) noexcept {
    return detail::log<false>(x);
}

// log for a positive normal x, +inf or NaN (1 + v for v >= 0, say), where the branches for
// subnormal, zero and negative arguments cannot apply: the same bits as log.
template <class F>
inline F logOfNormal(F x) noexcept {
    return detail::log<true>(x);
}

// x^y for finite y and x >= 0 (or NaN, inf), with the library's results for x = 0 and y = 0.
template <class F>
inline F pow(F x, F y) noexcept {
    const auto zeroBase = x == 0.0f;
    const auto positivePower = y > 0.0f;
    const auto zeroPower = y == 0.0f;
    F result = vmath::exp(y * vmath::log(x));
    result = select(zeroBase, select(positivePower, F{}, F{} + infinity), result);
    return select(zeroPower, F{} + 1.0f, result);
}

// Largest |x| for which the three-part reduction by pi/4 in sinCos stays exact enough.
inline constexpr float sinCosLimit = 8192.0f;

// Sine and cosine: reduce by multiples of pi/4 (pi/4 split in three parts, the first two products
// exact for |x| <= sinCosLimit), then the octant's minimax polynomials. Lanes beyond the limit
// (or not finite) take the C library's values, lane by lane, so every width agrees.
template <class F>
inline void sinCos(F x, F& sine, F& cosine) noexcept {
    using U = BitsOf<F>;
    using I = IntsOf<F>;
    constexpr float fourOverPi = 1.27323954473516f;
    constexpr float quarterPiHigh = 0.78515625f;
    constexpr float quarterPiMiddle = 2.4187564849853515625e-4f;
    constexpr float quarterPiLow = 3.77489497744594108e-8f;
    const U bits = std::bit_cast<U>(x);
    U sineSign = bits & 0x80000000u;
    const F absolute = std::bit_cast<F>(bits & 0x7fffffffu);
    const auto beyond = !(absolute <= sinCosLimit);
    const F reducible = select(beyond, F{}, absolute);
    I octant = truncateToInt(reducible * fourOverPi);
    octant = (octant + 1) & ~1;
    const F y = toFloat<F>(octant);
    const U swapSine = std::bit_cast<U>((octant & 4) << 29);
    const auto asIs = (octant & 2) == 0;
    const U cosineSign = std::bit_cast<U>((~(octant - 2) & 4) << 29);
    const F r = ((reducible - y * quarterPiHigh) - y * quarterPiMiddle) - y * quarterPiLow;
    sineSign ^= swapSine;

    const F z = r * r;
    F c = F{} + 2.443315711809948e-5f;
    c = c * z - 1.388731625493765e-3f;
    c = c * z + 4.166664568298827e-2f;
    c = c * z * z;
    c = c - 0.5f * z;
    c = c + 1.0f;
    F s = F{} - 1.9515295891e-4f;
    s = s * z + 8.3321608736e-3f;
    s = s * z - 1.6666654611e-1f;
    s = s * z * r + r;

    sine = std::bit_cast<F>(std::bit_cast<U>(select(asIs, s, c)) ^ sineSign);
    cosine = std::bit_cast<F>(std::bit_cast<U>(select(asIs, c, s)) ^ cosineSign);
    if (any(beyond)) [[unlikely]] {
        if constexpr (std::is_same_v<F, float>) {
            sine = std::sin(x);
            cosine = std::cos(x);
        } else {
            for (std::size_t l = 0; l < sizeof(F) / sizeof(float); ++l) {
                if (beyond[l] != 0) {
                    sine[l] = std::sin(x[l]);
                    cosine[l] = std::cos(x[l]);
                }
            }
        }
    }
}

} // namespace tovin::vmath
