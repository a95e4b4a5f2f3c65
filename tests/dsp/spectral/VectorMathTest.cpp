#include "dsp/spectral/VectorMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace tovin {
namespace {

using vmath::Float4;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Both forms (one float, four lanes) must give the same bits; returns the scalar result.
float expBoth(float x) {
    const float one = vmath::exp(x);
    const float lane = vmath::exp(Float4{} + x)[2];
    EXPECT_TRUE(std::memcmp(&one, &lane, sizeof one) == 0) << "exp(" << x << ")";
    return one;
}
float logBoth(float x) {
    const float one = vmath::log(x);
    const float lane = vmath::log(Float4{} + x)[1];
    EXPECT_TRUE(std::memcmp(&one, &lane, sizeof one) == 0) << "log(" << x << ")";
    return one;
}
float powBoth(float x, float y) {
    const float one = vmath::pow(x, y);
    const float lane = vmath::pow(Float4{} + x, Float4{} + y)[3];
    EXPECT_TRUE(std::memcmp(&one, &lane, sizeof one) == 0) << "pow(" << x << ", " << y << ")";
    return one;
}

bool same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST(VectorMath, SpecialValuesMatchTheLibrary) {
    const float expArgs[] = {0.0f, -0.0f, infinity, -infinity, nan, 88.8f, -200.0f, -104.0f};
    for (const float x : expArgs) EXPECT_TRUE(same(expBoth(x), std::exp(x))) << "exp(" << x << ")";
    const float logArgs[] = {1.0f, 0.0f, -0.0f, -1.0f, infinity, -infinity, nan};
    for (const float x : logArgs) EXPECT_TRUE(same(logBoth(x), std::log(x))) << "log(" << x << ")";
    const struct {
        float x, y;
    } powArgs[] = {{0.0f, 2.0f},     {0.0f, 0.0f},      {0.0f, -1.5f}, {nan, 0.0f},   {1.0f, 7.0f},
                   {infinity, 2.0f}, {infinity, -2.0f}, {nan, 2.0f},   {0.25f, 0.5f}, {5.0f, 0.0f}};
    for (const auto& a : powArgs) {
        const float got = powBoth(a.x, a.y);
        const float want = std::pow(a.x, a.y);
        EXPECT_TRUE(same(got, want) || std::fabs(got - want) <= 4e-7f * want) << "pow(" << a.x << ", " << a.y << ")";
    }
}

// Relative error over the ranges the analysis uses, including subnormal arguments of log and
// results of exp down to where it flushes to zero.
TEST(VectorMath, RelativeErrorStaysWithinAFewUlps) {
    constexpr double bound = 4.0 * std::numeric_limits<float>::epsilon();
    double worstExp = 0.0;
    for (float x = -86.5f; x < 88.72f; x += 0.00731f) {
        const double want = std::exp(static_cast<double>(x));
        worstExp = std::max(worstExp, std::fabs(expBoth(x) - want) / want);
    }
    EXPECT_LT(worstExp, bound);
    // Subnormal results: within one step of the library's, counted in the smallest subnormal.
    double worstTiny = 0.0;
    for (float x = -104.5f; x < -87.0f; x += 0.00317f) {
        worstTiny = std::max(worstTiny, std::fabs(static_cast<double>(expBoth(x)) - std::exp(x)) /
                                            std::numeric_limits<float>::denorm_min());
    }
    EXPECT_LE(worstTiny, 1.0);
    EXPECT_GT(expBoth(-100.0f), 0.0f);

    double worstLog = 0.0;
    // Stepped in double: a float subnormal times 1.0137 can round back to itself.
    for (double step = 1e-44; step < 3e38; step *= 1.0137) {
        const auto x = static_cast<float>(step);
        const double want = std::log(static_cast<double>(x));
        // Near 1 the result is tiny: measure against the argument's own rounding there.
        worstLog = std::max(worstLog, std::fabs(logBoth(x) - want) / std::max(std::fabs(want), 1e-2));
    }
    EXPECT_LT(worstLog, bound);

    double worstPow = 0.0;
    for (float x = 1e-6f; x <= 1.0f; x *= 1.07f) {
        for (const float y : {0.5f, 1.3f, 2.0f, 4.0f, -0.35f}) {
            const double want = std::pow(static_cast<double>(x), static_cast<double>(y));
            worstPow = std::max(worstPow, std::fabs(powBoth(x, y) - want) / want);
        }
    }
    // exp(y log x) adds the rounding of y log x, up to |y log x| ulps.
    EXPECT_LT(worstPow, 64.0 * std::numeric_limits<float>::epsilon());
}

// Sine and cosine within a few units of 1, which the polar form scales by the magnitude, over the
// phases the filter design meets and past the polynomial's range (the library's values), in both
// forms.
TEST(VectorMath, SineAndCosineStayWithinAFewUnits) {
    std::vector<float> phases{0.0f, -0.0f, 1.5707964f, -3.1415927f, 8191.9f, -8192.0f, 8192.5f, -1e6f, 3e7f};
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> small(-20.0f, 20.0f), large(-9000.0f, 9000.0f);
    for (int i = 0; i < 20000; ++i) phases.push_back(small(rng));
    for (int i = 0; i < 2000; ++i) phases.push_back(large(rng));
    constexpr double tolerance = 4.0 * std::numeric_limits<float>::epsilon();
    for (const float x : phases) {
        float sine;
        float cosine;
        vmath::sinCos(x, sine, cosine);
        Float4 sines;
        Float4 cosines;
        vmath::sinCos(simd::splat<Float4>(x), sines, cosines);
        EXPECT_TRUE(std::memcmp(&sine, &sines[1], sizeof sine) == 0 &&
                    std::memcmp(&cosine, &cosines[2], sizeof sine) == 0)
            << "sinCos(" << x << ")";
        ASSERT_NEAR(sine, std::sin(static_cast<double>(x)), tolerance) << "sin " << x;
        ASSERT_NEAR(cosine, std::cos(static_cast<double>(x)), tolerance) << "cos " << x;
    }
}

// The forms without the branches their callers' arguments cannot reach give exp's and log's bits
// wherever they may be used: every float exponent and the ends of each mantissa range.
TEST(VectorMath, NarrowedFormsGiveTheGeneralBitsOnTheirDomain) {
    const auto bitsEqual = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (std::uint32_t exponent = 1; exponent < 255; ++exponent) {
        for (const std::uint32_t mantissa : {0u, 1u, 0x3504f3u, 0x400000u, 0x7fffffu}) {
            const float x = std::bit_cast<float>(exponent << 23 | mantissa);
            EXPECT_TRUE(bitsEqual(vmath::logOfNormal(x), vmath::log(x))) << "log(" << x << ")";
            EXPECT_TRUE(bitsEqual(vmath::logOfNormal(Float4{} + x)[3], vmath::log(x))) << "log(" << x << ")";
            EXPECT_TRUE(bitsEqual(vmath::expOfNonNegative(x), vmath::exp(x))) << "exp(" << x << ")";
            EXPECT_TRUE(bitsEqual(vmath::expOfNonNegative(Float4{} + x)[0], vmath::exp(x))) << "exp(" << x << ")";
        }
    }
    for (const float x : {infinity, nan}) {
        EXPECT_TRUE(same(vmath::logOfNormal(x), vmath::log(x)));
        EXPECT_TRUE(same(vmath::expOfNonNegative(x), vmath::exp(x)));
    }
    EXPECT_TRUE(bitsEqual(vmath::expOfNonNegative(0.0f), 1.0f));
}

TEST(VectorMath, FusedMultiplyAddRoundsOnce) {
    // 1 + 2^-12 squared needs the 2^-24 term that separate rounding loses.
    const float a = 1.0f + std::ldexp(1.0f, -12);
    const float c = -(1.0f + std::ldexp(1.0f, -11));
    EXPECT_EQ(vmath::fusedMultiplyAdd(a, a, c), std::fma(a, a, c));
    EXPECT_NE(a * a + c, std::fma(a, a, c));

    // Exact sums just past a tie between two floats, whose sum in double lands on the tie itself;
    // rounding that double to float again would fall to the even neighbour.
    const float up = 1.0f + std::ldexp(1.0f, -23);
    const float down = 1.0f - std::ldexp(1.0f, -23);
    const struct {
        float a, b, c;
    } ties[] = {
        {-up, down, 16777218.0f},                                     // 2^24 + 1 + 2^-46
        {up, down, -16777218.0f},                                     // the same, negative
        {-up, std::ldexp(down, -100), std::ldexp(16777218.0f, -100)}, // the same, scaled down
        {up, up, -(1.0f + std::ldexp(1.0f, -22))},                    // exact: 2^-46 with zero low bits
    };
    for (const auto& t : ties) {
        const float got = vmath::fusedMultiplyAdd(t.a, t.b, t.c);
        const float want = std::fma(t.a, t.b, t.c);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
            << t.a << " * " << t.b << " + " << t.c << ": " << got << " against " << want;
    }

    // Four lanes at once: each tie case in every lane, beside ordinary lanes, must round as the
    // one-float form (checked against fma above; the Windows runtime's own fmaf is not exact).
    for (const auto& t : ties) {
        for (int lane = 0; lane < 4; ++lane) {
            vmath::Float4 a = {0.3f, -2.5f, 7.0f, 1e-3f}, b = {1.7f, 0.25f, -3.1f, 5e4f},
                          c = {0.1f, 9.0f, -1e-5f, 2.0f};
            a[lane] = t.a;
            b[lane] = t.b;
            c[lane] = t.c;
            const vmath::Float4 got = vmath::fusedMultiplyAdd(a, b, c);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]),
                          std::bit_cast<std::uint32_t>(vmath::fusedMultiplyAdd(a[i], b[i], c[i])))
                    << "tie in lane " << lane << ", lane " << i;
            }
        }
    }
}

} // namespace
} // namespace tovin
