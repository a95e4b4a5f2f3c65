/*
 * Compares the windowing and power loops, at each vector width, with scalar loops written out in
 * the test. Random arrays go through both, and the results must agree in every bit, so that the
 * choice of width cannot change a later figure. The four-lane versions run just where the
 * processor reports AVX2.
 */
#include "dsp/core/PowerSpectrumLoops.h"

#include "dsp/simd/CpuFeatures.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tovin {
namespace {

namespace loops = powerSpectrumLoops;

std::vector<double> draws(std::uint32_t seed, std::size_t count) {
    auto noise = test::SeededNoise<double>::uniform(seed);
    std::vector<double> v(count);
    for (double& x : v) x = noise();
    return v;
}

// Compares bytes, not values, so 0.0 and -0.0 count as different, which == would not notice.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Every width against the loop as written one value at a time: the windowed samples, the energy
// in its four interleaved sums, and the power of bins 1 .. bins - 1 with their mirrors, including
// sizes whose bins leave a tail after the last full vector.
TEST(PowerSpectrumLoops, EveryWidthGivesTheBitsOfThePlainLoop) {
    for (const std::size_t n : {std::size_t{8}, std::size_t{16}, std::size_t{2048}}) {
        const std::size_t bins = n / 2 + 1;
        const std::vector<double> left = draws(1, n), right = draws(2, n), window = draws(3, n);
        const std::vector<double> re = draws(4, n), im = draws(5, n);

        // Powers cannot be negative, so the -1.0 shows whether a loop wrote to bin 0.
        std::vector<double> plainLeft(n), plainRight(n), plainPower(bins, -1.0);
        double sums[4] = {};
        for (std::size_t i = 0; i < n; ++i) {
            plainLeft[i] = left[i] * window[i];
            plainRight[i] = right[i] * window[i];
            // Floating-point sums depend on their order. Four partial sums, later added in pairs,
            // give narrow loops an order that a four-lane loop can follow too.
            sums[i % 4] += plainLeft[i] * plainLeft[i] + plainRight[i] * plainRight[i];
        }
        const double plainEnergy = (sums[0] + sums[1]) + (sums[2] + sums[3]);
        for (std::size_t k = 1; k < bins; ++k) {
            plainPower[k] = 0.25 * ((re[k] * re[k] + im[k] * im[k]) + (re[n - k] * re[n - k] + im[n - k] * im[n - k]));
        }

        // Fresh output buffers on each call keep one width from passing on the results of another.
        const auto check = [&](const char* label, auto window4, auto power4) {
            std::vector<double> outLeft(n), outRight(n), power(bins, -1.0);
            const loops::Frame frame{left.data(), right.data(), window.data(), outLeft.data(), outRight.data(), n};
            const double energy = window4(frame);
            power4(re.data(), im.data(), n, bins, power.data());
            EXPECT_TRUE(sameBits(outLeft, plainLeft)) << label << " n " << n;
            EXPECT_TRUE(sameBits(outRight, plainRight)) << label << " n " << n;
            EXPECT_EQ(std::memcmp(&energy, &plainEnergy, sizeof energy), 0) << label << " n " << n;
            EXPECT_TRUE(sameBits(power, plainPower)) << label << " n " << n; // bin 0 left alone
        };
        check("one lane", loops::windowFrame<double>, loops::powerFromTransform<double>);
        check("two lanes", loops::windowFrame<loops::Double2>, loops::powerFromTransform<loops::Double2>);
        if (cpu::hasAvx2()) check("four lanes", loops::windowFrameWide, loops::powerFromTransformWide);
    }
}

} // namespace
} // namespace tovin
