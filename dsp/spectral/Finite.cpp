#include "dsp/spectral/Finite.h"
// The AVX2 scan passes its vectors only between functions compiled for AVX2.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "dsp/spectral/CpuFeatures.h"

#include <cstdint>
#include <climits>
#include <cstring>
#include <immintrin.h>

namespace tovin {
namespace {

// A float is an infinity or a NaN exactly when all its exponent bits are set. Read as a signed
// integer, a finite non-negative float is one from 0 up to just below that pattern, or -0.
constexpr std::uint32_t exponentBits = 0x7f800000u;

template <bool NonNegative>
inline __m128i badLanes(__m128i bits) noexcept {
    const __m128i exponent = _mm_set1_epi32(static_cast<int>(exponentBits));
    if constexpr (NonNegative) {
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

template <bool NonNegative>
bool scan(const float* values, std::size_t count) noexcept {
    __m128i bad0 = _mm_setzero_si128(), bad1 = bad0, bad2 = bad0, bad3 = bad0;
    std::size_t i = 0;
    const auto at = [values](std::size_t j) noexcept {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + j));
    };
    for (; i + 16 <= count; i += 16) {
        bad0 = _mm_or_si128(bad0, badLanes<NonNegative>(at(i)));
        bad1 = _mm_or_si128(bad1, badLanes<NonNegative>(at(i + 4)));
        bad2 = _mm_or_si128(bad2, badLanes<NonNegative>(at(i + 8)));
        bad3 = _mm_or_si128(bad3, badLanes<NonNegative>(at(i + 12)));
    }
    for (; i + 4 <= count; i += 4) bad0 = _mm_or_si128(bad0, badLanes<NonNegative>(at(i)));
    bool ok = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(bad0, bad1), _mm_or_si128(bad2, bad3))) == 0;
    for (; i < count; ++i) {
        std::int32_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        const bool lane = _mm_cvtsi128_si32(badLanes<NonNegative>(_mm_cvtsi32_si128(bits))) != 0;
        ok = ok && !lane;
    }
    return ok;
}

// The same test 32 values per step where the processor has AVX2; the answer is the same.
template <bool NonNegative>
__attribute__((target("avx2"))) inline __m256i badLanesWide(__m256i bits) noexcept {
    if constexpr (NonNegative) {
        const __m256i largestFinite = _mm256_set1_epi32(static_cast<int>(exponentBits - 1));
        const __m256i negative = _mm256_cmpgt_epi32(_mm256_setzero_si256(), bits);
        const __m256i negativeZero = _mm256_cmpeq_epi32(bits, _mm256_set1_epi32(INT32_MIN));
        return _mm256_or_si256(_mm256_cmpgt_epi32(bits, largestFinite), _mm256_andnot_si256(negativeZero, negative));
    } else {
        const __m256i exponent = _mm256_set1_epi32(static_cast<int>(exponentBits));
        return _mm256_cmpeq_epi32(_mm256_and_si256(bits, exponent), exponent);
    }
}

template <bool NonNegative>
__attribute__((target("avx2"))) bool scanWide(const float* values, std::size_t count) noexcept {
    __m256i bad0 = _mm256_setzero_si256(), bad1 = bad0, bad2 = bad0, bad3 = bad0;
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const auto* p = reinterpret_cast<const __m256i*>(values + i);
        bad0 = _mm256_or_si256(bad0, badLanesWide<NonNegative>(_mm256_loadu_si256(p)));
        bad1 = _mm256_or_si256(bad1, badLanesWide<NonNegative>(_mm256_loadu_si256(p + 1)));
        bad2 = _mm256_or_si256(bad2, badLanesWide<NonNegative>(_mm256_loadu_si256(p + 2)));
        bad3 = _mm256_or_si256(bad3, badLanesWide<NonNegative>(_mm256_loadu_si256(p + 3)));
    }
    const __m256i bad = _mm256_or_si256(_mm256_or_si256(bad0, bad1), _mm256_or_si256(bad2, bad3));
    return _mm256_testz_si256(bad, bad) && scan<NonNegative>(values + i, count - i);
}

template <bool NonNegative>
bool check(const float* values, std::size_t count) noexcept {
    return cpu::hasAvx2() ? scanWide<NonNegative>(values, count) : scan<NonNegative>(values, count);
}

} // namespace

bool allFinite(std::span<const float> values) noexcept { return check<false>(values.data(), values.size()); }

bool allFinite(std::span<const std::complex<float>> values) noexcept {
    // std::complex<float> is guaranteed to be two floats, real first.
    return check<false>(reinterpret_cast<const float*>(values.data()), 2 * values.size());
}

bool allFiniteNonNegative(std::span<const float> values) noexcept { return check<true>(values.data(), values.size()); }

} // namespace tovin
