#include "dsp/spectral/FftKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace tovin {
namespace {

using Complex = std::complex<float>;

using LogKernel = void (*)(const float*, Complex*, std::size_t) noexcept;
using PolarKernel = void (*)(const float*, Complex*, std::size_t) noexcept;

// The baseline form always (what a processor without AVX2 runs), the 8-lane form where this
// processor has it.
template <typename Kernel>
std::vector<Kernel> kernels(Kernel baseline, Kernel wide) {
    std::vector<Kernel> list{baseline};
    if (fft::avx2Supported()) list.push_back(wide);
    return list;
}

std::vector<LogKernel> logKernels() { return kernels<LogKernel>(fft::logToSpectrumScalar, fft::logToSpectrumAvx2); }

std::vector<PolarKernel> polarKernels() {
    return kernels<PolarKernel>(fft::polarFromPhaseScalar, fft::polarFromPhaseAvx2);
}

// Positive floats from the subnormal range up to the largest, log-uniformly, plus values around 1
// where ln crosses zero.
std::vector<float> positiveValues() {
    std::vector<float> v{1.0f, std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f), 0.70710677f, 0.70710683f,
                         1e-13f, std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                         std::numeric_limits<float>::denorm_min()};
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> exponent(-44.0, 38.5);
    std::uniform_real_distribution<float> nearOne(0.5f, 2.0f);
    for (int i = 0; i < 20000; ++i) v.push_back(static_cast<float>(std::pow(10.0, exponent(rng))));
    for (int i = 0; i < 20000; ++i) v.push_back(nearOne(rng));
    v.push_back(3.0f); // odd count exercises the tail
    return v;
}

TEST(FftKernels, LogarithmIsWithinAFewUnitsInTheLastPlace) {
    const std::vector<float> values = positiveValues();
    for (const LogKernel kernel : logKernels()) {
        std::vector<Complex> out(values.size(), Complex{7.0f, 7.0f});
        kernel(values.data(), out.data(), values.size());
        for (std::size_t k = 0; k < values.size(); ++k) {
            const double exact = std::log(static_cast<double>(values[k]));
            // Two units of the result, or an absolute 2^-24 near ln = 0 where units vanish.
            const double tolerance = std::max(2.0 * std::abs(exact) * std::numeric_limits<float>::epsilon(), 0x1p-24);
            ASSERT_NEAR(out[k].real(), exact, tolerance) << "ln " << values[k];
            ASSERT_EQ(out[k].imag(), 0.0f) << "ln " << values[k];
        }
    }
}

TEST(FftKernels, PolarFormKeepsMagnitudeAndPhase) {
    std::vector<float> phases{0.0f, -0.0f, 1.5707964f, -3.1415927f, 8191.9f, -8192.0f, 8192.5f, -1e6f, 3e7f};
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> small(-20.0f, 20.0f), large(-9000.0f, 9000.0f);
    for (int i = 0; i < 20000; ++i) phases.push_back(small(rng));
    for (int i = 0; i < 2000; ++i) phases.push_back(large(rng));
    std::uniform_real_distribution<float> gain(0.0f, 4.0f);
    std::vector<float> magnitude(phases.size());
    for (float& m : magnitude) m = gain(rng);
    for (const PolarKernel kernel : polarKernels()) {
        std::vector<Complex> spectrum(phases.size());
        for (std::size_t k = 0; k < phases.size(); ++k) spectrum[k] = {123.0f, phases[k]};
        kernel(magnitude.data(), spectrum.data(), spectrum.size());
        for (std::size_t k = 0; k < phases.size(); ++k) {
            const std::complex<double> exact = std::polar(static_cast<double>(magnitude[k]), static_cast<double>(phases[k]));
            // A few units of the magnitude: the phase itself carries no more precision than that.
            const double tolerance = 4.0 * magnitude[k] * std::numeric_limits<float>::epsilon();
            ASSERT_NEAR(spectrum[k].real(), exact.real(), tolerance) << "phase " << phases[k];
            ASSERT_NEAR(spectrum[k].imag(), exact.imag(), tolerance) << "phase " << phases[k];
        }
    }
}

TEST(FftKernels, HermitianExpansionMirrorsAndConjugates) {
    using Expand = void (*)(const Complex*, std::size_t, float*, float*) noexcept;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (const Expand kernel : kernels<Expand>(fft::expandHermitianScalar, fft::expandHermitianAvx2)) {
        for (const std::size_t size : {2u, 4u, 8u, 14u, 16u, 18u, 32u, 34u, 64u, 1024u}) {
            std::vector<Complex> half(size / 2 + 1);
            for (Complex& c : half) c = {dist(rng), dist(rng)};
            std::vector<float> re(size, 99.0f), im(size, 99.0f);
            kernel(half.data(), size, re.data(), im.data());
            for (std::size_t i = 0; i < size; ++i) {
                const Complex expected = i <= size / 2 ? half[i] : std::conj(half[size - i]);
                ASSERT_EQ(re[i], expected.real()) << "size " << size << " entry " << i;
                ASSERT_EQ(im[i], expected.imag()) << "size " << size << " entry " << i;
            }
        }
    }
}

TEST(FftKernels, FiniteCheckFindsEveryNonFiniteValueWherever) {
    using Check = bool (*)(const float*, std::size_t) noexcept;
    for (const Check finite : kernels<Check>(fft::allFiniteSse2, fft::allFiniteAvx2)) {
        for (const float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN()}) {
            for (const std::size_t length : {1u, 3u, 4u, 7u, 8u, 16u, 17u, 100u}) {
                std::vector<float> v(length, std::numeric_limits<float>::max());
                EXPECT_TRUE(finite(v.data(), length));
                for (std::size_t at = 0; at < length; ++at) {
                    v[at] = bad;
                    EXPECT_FALSE(finite(v.data(), length)) << "length " << length << " at " << at;
                    v[at] = -std::numeric_limits<float>::denorm_min();
                }
                EXPECT_TRUE(finite(v.data(), length));
            }
        }
    }
}

// The overlap-add must round once per sample: these operands cancel to 2^-24 when fused and to 0
// when the product is rounded first. Lengths cover the 8-lane body and its scalar tail.
TEST(FftKernels, MultiplyAddIsFusedAndReportsOverflow) {
    using MultiplyAdd = bool (*)(float*, const float*, std::size_t, float) noexcept;
    constexpr float gain = 1.0f + 0x1p-12f;
    for (const MultiplyAdd multiplyAdd : kernels<MultiplyAdd>(fft::multiplyAddScalar, fft::multiplyAddAvx2)) {
        for (const std::size_t length : {1u, 8u, 13u}) {
            std::vector<float> accumulator(length, -(1.0f + 0x1p-11f));
            const std::vector<float> source(length, 1.0f + 0x1p-12f);
            EXPECT_TRUE(multiplyAdd(accumulator.data(), source.data(), length, gain));
            for (std::size_t i = 0; i < length; ++i) EXPECT_EQ(accumulator[i], 0x1p-24f) << "length " << length << " at " << i;

            std::vector<float> loud(length, std::numeric_limits<float>::max());
            EXPECT_FALSE(multiplyAdd(loud.data(), source.data(), length, std::numeric_limits<float>::max()))
                << "length " << length;
        }
    }
}

} // namespace
} // namespace tovin
