#include "dsp/spectral/Finite.h"

#include "dsp/spectral/FiniteScan.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <climits>
#include <cstring>
#include <immintrin.h>

namespace tovin {
namespace {

using finiteScan::Accept;
using finiteScan::exponentBits;

template <Accept Mode>
inline __m128i badLanes(__m128i bits, std::int32_t bound) noexcept {
    const __m128i exponent = _mm_set1_epi32(static_cast<int>(exponentBits));
    if constexpr (Mode == Accept::below) {
        const __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(INT32_MAX));
        return _mm_cmpgt_epi32(magnitude, _mm_set1_epi32(bound - 1));
    } else if constexpr (Mode == Accept::nonNegative) {
        // Above the largest finite pattern (an infinity or a NaN), or negative as an integer (the
        // sign bit set) other than -0.
        const __m128i tooLarge = _mm_cmpgt_epi32(bits, _mm_set1_epi32(static_cast<int>(exponentBits - 1)));
        const __m128i negative = _mm_cmplt_epi32(bits, _mm_setzero_si128());
        const __m128i negativeZero = _mm_cmpeq_epi32(bits, _mm_set1_epi32(INT32_MIN));
        return _mm_or_si128(tooLarge, _mm_andnot_si128(negativeZero, negative));
    } else {
        return _mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent);
    }
}

template <Accept Mode>
bool scan(const float* values, std::size_t count, std::int32_t bound) noexcept {
    __m128i bad0 = _mm_setzero_si128(), bad1 = bad0, bad2 = bad0, bad3 = bad0;
    std::size_t i = 0;
    const auto at = [values](std::size_t j) noexcept {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + j));
    };
    for (; i + 16 <= count; i += 16) {
        bad0 = _mm_or_si128(bad0, badLanes<Mode>(at(i), bound));
        bad1 = _mm_or_si128(bad1, badLanes<Mode>(at(i + 4), bound));
        bad2 = _mm_or_si128(bad2, badLanes<Mode>(at(i + 8), bound));
        bad3 = _mm_or_si128(bad3, badLanes<Mode>(at(i + 12), bound));
    }
    for (; i + 4 <= count; i += 4) bad0 = _mm_or_si128(bad0, badLanes<Mode>(at(i), bound));
    bool ok = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(bad0, bad1), _mm_or_si128(bad2, bad3))) == 0;
    for (; i < count; ++i) {
        std::int32_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        const bool lane = _mm_cvtsi128_si32(badLanes<Mode>(_mm_cvtsi32_si128(bits), bound)) != 0;
        ok = ok && !lane;
    }
    return ok;
}

template <Accept Mode>
bool check(const float* values, std::size_t count, simd::Width width, std::int32_t bound = 0) noexcept {
    if (width != simd::Width::wide) return scan<Mode>(values, count, bound);
    const std::size_t whole = count & ~std::size_t{31};
    return finiteScan::wideBlocksPass(Mode, values, whole, bound) && scan<Mode>(values + whole, count - whole, bound);
}

} // namespace

bool allFinite(std::span<const float> values, simd::Width width) noexcept {
    return check<Accept::finite>(values.data(), values.size(), width);
}

bool allFinite(std::span<const std::complex<float>> values, simd::Width width) noexcept {
    // std::complex<float> is guaranteed to be two floats, real first.
    return check<Accept::finite>(reinterpret_cast<const float*>(values.data()), 2 * values.size(), width);
}

bool allFiniteNonNegative(std::span<const float> values, simd::Width width) noexcept {
    return check<Accept::nonNegative>(values.data(), values.size(), width);
}

bool allMagnitudesBelow(std::span<const float> values, float bound, simd::Width width) noexcept {
    // Non-negative floats order as their bit patterns do, and every NaN's magnitude pattern lies
    // above every finite bound's.
    return check<Accept::below>(values.data(), values.size(), width, std::bit_cast<std::int32_t>(std::fabs(bound)));
}

} // namespace tovin
