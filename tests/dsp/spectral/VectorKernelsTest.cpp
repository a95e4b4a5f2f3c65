#include "dsp/spectral/VectorKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace tovin {
namespace {

// a * b + c rounded once, from quad precision: for these operands the product and the sum are exact
// there. Not std::fma, which the Windows C runtime does not round correctly in single precision.
float correctlyRoundedFma(float a, float b, float c) {
    return static_cast<float>(static_cast<__float128>(a) * static_cast<__float128>(b) + static_cast<__float128>(c));
}

// Against the plain kernels: hypot to the last place and fma bit for bit, including the odd tail bin, values far beyond
// the range where squaring in float would overflow, and refused length mismatches.
TEST(VectorKernels, MatchThePlainKernels) {
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> exponent(-30.0f, 30.0f);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    for (const std::size_t length : {0u, 1u, 2u, 7u, 2049u}) {
        std::vector<std::complex<float>> in(length);
        for (auto& v : in) v = {mantissa(rng) * std::exp2(exponent(rng)), mantissa(rng) * std::exp2(exponent(rng))};
        if (length > 1) in[1] = {3e38f, 3e38f}; // |z| = 4.2e38 overflows float: inf as from hypot
        std::vector<float> out(length, -1.0f);
        ASSERT_TRUE(vectorMagnitudeKernel(in, out, nullptr));
        for (std::size_t i = 0; i < length; ++i) {
            const float want = std::hypot(in[i].real(), in[i].imag());
            if (std::isinf(want)) {
                EXPECT_EQ(out[i], want) << i;
            } else {
                EXPECT_NEAR(out[i], want, want * std::numeric_limits<float>::epsilon()) << i;
            }
        }

        std::vector<float> a(length), b(length), c(length), expected(length);
        for (std::size_t i = 0; i < length; ++i) {
            a[i] = mantissa(rng);
            b[i] = mantissa(rng);
            c[i] = mantissa(rng);
            expected[i] = correctlyRoundedFma(a[i], b[i], c[i]);
        }
        ASSERT_TRUE(vectorMultiplyAddKernel(a, b, c, nullptr));
        for (std::size_t i = 0; i < length; ++i) {
            EXPECT_EQ(c[i], expected[i]) << i;
        }
    }
    std::vector<std::complex<float>> three(3);
    std::vector<float> two(2), four(4);
    EXPECT_FALSE(vectorMagnitudeKernel(three, two, nullptr));
    EXPECT_FALSE(vectorMultiplyAddKernel(two, two, four, nullptr));
    EXPECT_FALSE(vectorMultiplyAddKernel(four, two, four, nullptr));
}

} // namespace
} // namespace tovin
