#include "dsp/spectral/Finite.h"
// The AVX2 scan passes its vectors only between functions compiled for AVX2.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "dsp/spectral/CpuFeatures.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <climits>
#include <cstring>
#include <immintrin.h>

namespace tovin {
namespace {

// A float is an infinity or a NaN exactly when all its exponent bits are set. Read as a signed
// integer, a finite non-negative float is one from 0 up to just below that pattern, or -0.
constexpr std::uint32_t exponentBits = 0x7f800000u;

// What a scan accepts: finite values, finite non-negative ones, or magnitudes below a bound (a
// NaN is never below it).
enum class Accept { finite, nonNegative, below };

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

// The same test 32 values per step where the processor has AVX2; the answer is the same.
template <Accept Mode>
__attribute__((target("avx2"))) inline __m256i badLanesWide(__m256i bits, std::int32_t bound) noexcept {
    if constexpr (Mode == Accept::below) {
        const __m256i magnitude = _mm256_and_si256(bits, _mm256_set1_epi32(INT32_MAX));
        return _mm256_cmpgt_epi32(magnitude, _mm256_set1_epi32(bound - 1));
    } else if constexpr (Mode == Accept::nonNegative) {
        const __m256i largestFinite = _mm256_set1_epi32(static_cast<int>(exponentBits - 1));
        const __m256i negative = _mm256_cmpgt_epi32(_mm256_setzero_si256(), bits);
        const __m256i negativeZero = _mm256_cmpeq_epi32(bits, _mm256_set1_epi32(INT32_MIN));
        return _mm256_or_si256(_mm256_cmpgt_epi32(bits, largestFinite), _mm256_andnot_si256(negativeZero, negative));
    } else {
        const __m256i exponent = _mm256_set1_epi32(static_cast<int>(exponentBits));
        return _mm256_cmpeq_epi32(_mm256_and_si256(bits, exponent), exponent);
    }
}

template <Accept Mode>
__attribute__((target("avx2"))) bool scanWide(const float* values, std::size_t count, std::int32_t bound) noexcept {
    __m256i bad0 = _mm256_setzero_si256(), bad1 = bad0, bad2 = bad0, bad3 = bad0;
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const auto* p = reinterpret_cast<const __m256i*>(values + i);
        bad0 = _mm256_or_si256(bad0, badLanesWide<Mode>(_mm256_loadu_si256(p), bound));
        bad1 = _mm256_or_si256(bad1, badLanesWide<Mode>(_mm256_loadu_si256(p + 1), bound));
        bad2 = _mm256_or_si256(bad2, badLanesWide<Mode>(_mm256_loadu_si256(p + 2), bound));
        bad3 = _mm256_or_si256(bad3, badLanesWide<Mode>(_mm256_loadu_si256(p + 3), bound));
    }
    const __m256i bad = _mm256_or_si256(_mm256_or_si256(bad0, bad1), _mm256_or_si256(bad2, bad3));
    return _mm256_testz_si256(bad, bad) && scan<Mode>(values + i, count - i, bound);
}

template <Accept Mode>
bool check(const float* values, std::size_t count, std::int32_t bound = 0) noexcept {
    return cpu::hasAvx2() ? scanWide<Mode>(values, count, bound) : scan<Mode>(values, count, bound);
}

} // namespace

bool allFinite(std::span<const float> values) noexcept { return check<Accept::finite>(values.data(), values.size()); }

bool allFinite(std::span<const std::complex<float>> values) noexcept {
    // std::complex<float> is guaranteed to be two floats, real first.
    return check<Accept::finite>(reinterpret_cast<const float*>(values.data()), 2 * values.size());
}

bool allFiniteNonNegative(std::span<const float> values) noexcept {
    return check<Accept::nonNegative>(values.data(), values.size());
}

bool allMagnitudesBelow(std::span<const float> values, float bound) noexcept {
    // Non-negative floats order as their bit patterns do, and every NaN's magnitude pattern lies
    // above every finite bound's.
    return check<Accept::below>(values.data(), values.size(), std::bit_cast<std::int32_t>(std::fabs(bound)));
}

} // namespace tovin
