#include "dsp/spectral/Finite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace tovin {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

constexpr float bound = 0x1p125f;

// One bad value anywhere, in spans that cover the 32-value steps, the 4-value steps and the tail.
TEST(Finite, FindsEveryBadValueWherever) {
    struct Case {
        float value;
        bool finite;
        bool nonNegative;
        bool belowBound; // |value| < bound
    };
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
        for (const std::size_t length : {1u, 3u, 4u, 7u, 16u, 33u, 100u}) {
            std::vector<float> v(length, std::numeric_limits<float>::min());
            ASSERT_TRUE(allFinite(v));
            ASSERT_TRUE(allFiniteNonNegative(v));
            ASSERT_TRUE(allMagnitudesBelow(v, bound));
            for (std::size_t at = 0; at < length; ++at) {
                v[at] = c.value;
                EXPECT_EQ(allFinite(v), c.finite) << c.value << " length " << length << " at " << at;
                EXPECT_EQ(allFiniteNonNegative(v), c.nonNegative) << c.value << " length " << length << " at " << at;
                EXPECT_EQ(allMagnitudesBelow(v, bound), c.belowBound) << c.value << " length " << length << " at " << at;
                v[at] = 0.0f;
            }
        }
    }
}

TEST(Finite, ChecksBothPartsOfComplexValues) {
    std::vector<std::complex<float>> v(9, {1.0f, -1.0f});
    EXPECT_TRUE(allFinite(std::span<const std::complex<float>>(v)));
    v[8] = {1.0f, nan};
    EXPECT_FALSE(allFinite(std::span<const std::complex<float>>(v)));
    EXPECT_TRUE(allFinite(std::span<const float>()));
}

} // namespace
} // namespace tovin
