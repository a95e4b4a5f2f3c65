// The 32-values-per-step scans of Finite.cpp (compiled for AVX2, as every *Avx2.cpp), inlined into
// their one entry (flatten).

#include "dsp/spectral/FiniteScan.h"

#include <climits>
#include <immintrin.h>

namespace tovin::finiteScan {
namespace {

// Each scan of Finite.cpp 32 values per step, the same answer.
template <Accept Mode>
inline __m256i badLanes(__m256i bits, std::int32_t bound) noexcept {
    if constexpr (Mode == Accept::below) {
        const __m256i magnitude = _mm256_and_si256(bits, _mm256_set1_epi32(INT32_MAX));
        // AVX2 compares signed integers only with greater-than or equal, so magnitude >= bound is
        // written as magnitude > bound - 1. For a bound of 1.0f (0x3f800000) the limit is
        // 0x3f7fffff, and 1.0f itself is marked bad.
        return _mm256_cmpgt_epi32(magnitude, _mm256_set1_epi32(bound - 1));
    } else if constexpr (Mode == Accept::nonNegative) {
        const __m256i largestFinite = _mm256_set1_epi32(static_cast<int>(exponentBits - 1));
        const __m256i negative = _mm256_cmpgt_epi32(_mm256_setzero_si256(), bits);
        const __m256i negativeZero = _mm256_cmpeq_epi32(bits, _mm256_set1_epi32(INT32_MIN));
        // -0 has the pattern INT32_MIN and so counts as negative; the andnot takes it back out,
        // while -1.0f stays marked.
        return _mm256_or_si256(_mm256_cmpgt_epi32(bits, largestFinite), _mm256_andnot_si256(negativeZero, negative));
    } else {
        const __m256i exponent = _mm256_set1_epi32(static_cast<int>(exponentBits));
        return _mm256_cmpeq_epi32(_mm256_and_si256(bits, exponent), exponent);
    }
}

// Failures gather in four masks that are tested once after the loop. A remainder below 32 is not
// looked at: a count of 40 tests the first 32 values, and a count of 0 passes.
template <Accept Mode>
bool blocksPass(const float* values, std::size_t count, std::int32_t bound) noexcept {
    __m256i bad0 = _mm256_setzero_si256(), bad1 = bad0, bad2 = bad0, bad3 = bad0;
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        // Stepping p by one moves eight floats, so p to p + 3 cover the block.
        const auto* p = reinterpret_cast<const __m256i*>(values + i);
        bad0 = _mm256_or_si256(bad0, badLanes<Mode>(_mm256_loadu_si256(p), bound));
        bad1 = _mm256_or_si256(bad1, badLanes<Mode>(_mm256_loadu_si256(p + 1), bound));
        bad2 = _mm256_or_si256(bad2, badLanes<Mode>(_mm256_loadu_si256(p + 2), bound));
        bad3 = _mm256_or_si256(bad3, badLanes<Mode>(_mm256_loadu_si256(p + 3), bound));
    }
    const __m256i bad = _mm256_or_si256(_mm256_or_si256(bad0, bad1), _mm256_or_si256(bad2, bad3));
    return _mm256_testz_si256(bad, bad);
}

} // namespace

__attribute__((flatten)) bool wideBlocksPass(Accept accept, const float* values, std::size_t count,
                                             std::int32_t bound) noexcept {
    // Choosing the mode here, once per call, keeps the branch out of the loop.
    switch (accept) {
    case Accept::finite: return blocksPass<Accept::finite>(values, count, bound);
    case Accept::nonNegative: return blocksPass<Accept::nonNegative>(values, count, bound);
    case Accept::below: return blocksPass<Accept::below>(values, count, bound);
    }
    // Reached only by a value outside the enumerators, which is rejected.
    return false;
}

} // namespace tovin::finiteScan
