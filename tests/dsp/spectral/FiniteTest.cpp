/*
 * Checks the span scans for finite, non-negative and bounded values, and the scalar isFinite and
 * finiteOrZero. The scan test moves one special value through each position of spans of several
 * lengths, while the scalar test compares bit patterns at the edges of the number range. The
 * scalar float test and the scan must give the same verdict.
 */
#include "dsp/spectral/Finite.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <complex>
#include <limits>
#include <vector>

namespace tovin {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The limit is exclusive: 2^125 itself fails allMagnitudesBelow, and the next float towards zero
// passes.
constexpr float bound = 0x1p125f;

// One bad value anywhere, in spans that cover the 32-value steps, the 4-value steps and the tail.
TEST(Finite, FindsEveryBadValueWherever) {
    struct Case {
        float value;
        bool finite;
        bool nonNegative;
        bool belowBound; // |value| < bound
    };
    // Negative zero counts as non-negative although its sign bit is set, while the smallest
    // negative denormal does not. A scan that looks at the sign bit alone would get the first of
    // these wrong.
    const Case cases[] = {
        {infinity, false, false, false},
        {-infinity, false, false, false},
        {nan, false, false, false},
        {-nan, false, false, false},
        {-std::numeric_limits<float>::denorm_min(), true, false, true},
        {-1.0f, true, false, true},
        {-0.0f, true, true, true},
        {std::numeric_limits<float>::max(), true, true, false},
        {bound, true, true, false},
        {-bound, true, false, false},
        {-std::nextafter(bound, 0.0f), true, false, true},
    };
    for (const Case& c : cases) {
        // The lengths mix the step sizes: 7 is 4 + 3, 33 is 32 + 1, and 100 is three steps of 32
        // and one of 4.
        for (const std::size_t length : {1u, 3u, 4u, 7u, 16u, 33u, 100u}) {
            // The filler is the smallest positive normal float, which passes all three scans, so a
            // false result can only come from the value placed below.
            std::vector<float> v(length, std::numeric_limits<float>::min());
            ASSERT_TRUE(allFinite(v));
            ASSERT_TRUE(allFiniteNonNegative(v));
            ASSERT_TRUE(allMagnitudesBelow(v, bound));
            for (std::size_t at = 0; at < length; ++at) {
                v[at] = c.value;
                EXPECT_EQ(allFinite(v), c.finite) << c.value << " length " << length << " at " << at;
                EXPECT_EQ(allFiniteNonNegative(v), c.nonNegative) << c.value << " length " << length << " at " << at;
                EXPECT_EQ(allMagnitudesBelow(v, bound), c.belowBound) << c.value << " length " << length << " at " << at;
                // Overwriting the value before moving on leaves exactly one special value in the
                // span at a time.
                v[at] = 0.0f;
            }
        }
    }
}

// The scalar test in both precisions, at the edges of the exponent field, with the span scan as
// the reference; a non-finite sample becomes silence, everything else passes untouched.
TEST(Finite, ScalarTestAgreesWithTheScanInBothPrecisions) {
    const double doubleNan = std::numeric_limits<double>::quiet_NaN();
    const double doubles[] = {0.0,
                              -0.0,
                              1.0,
                              -1e300,
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::lowest(),
                              std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              doubleNan,
                              -doubleNan,
                              std::numeric_limits<double>::signaling_NaN()};
    for (const double x : doubles) {
        EXPECT_EQ(isFinite(x), std::isfinite(x)) << x;
        const double cleaned = finiteOrZero(x);
        // Bits are compared because NaN never equals itself and -0.0 equals 0.0: a finite -0.0
        // must keep its sign, and a non-finite input must become positive zero.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(cleaned), std::bit_cast<std::uint64_t>(std::isfinite(x) ? x : 0.0)) << x;
    }
    const float floats[] = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::denorm_min(),
                            0x1p127f,
                            infinity,
                            -infinity,
                            nan,
                            -nan,
                            std::numeric_limits<float>::signaling_NaN()};
    for (const float x : floats) {
        // The scalar is viewed as a span of one element, so the scan handles it without a full
        // vector step.
        EXPECT_EQ(isFinite(x), allFinite(std::span<const float>(&x, 1))) << x;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(finiteOrZero(x)), std::bit_cast<std::uint32_t>(isFinite(x) ? x : 0.0f))
            << x;
    }
    // Large doubles that overflow single precision are still finite samples here.
    EXPECT_TRUE(isFinite(1e300));
    // The value 1e300 is far above the float maximum of about 3.4e38, so the conversion gives
    // infinity.
    EXPECT_FALSE(isFinite(static_cast<float>(1e300)));
}

TEST(Finite, ChecksBothPartsOfComplexValues) {
    std::vector<std::complex<float>> v(9, {1.0f, -1.0f});
    EXPECT_TRUE(allFinite(std::span<const std::complex<float>>(v)));
    // Nine complex values are 18 floats, and this NaN is the very last one, past the final full
    // group of four. A scan that counted complex values as floats would stop before it.
    v[8] = {1.0f, nan};
    EXPECT_FALSE(allFinite(std::span<const std::complex<float>>(v)));
    // An empty span holds no bad value, so the answer is true.
    EXPECT_TRUE(allFinite(std::span<const float>()));
}

} // namespace
} // namespace tovin
