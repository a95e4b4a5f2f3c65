/*
 * Checks an FFT plan against a slower radix-2 loop written here, which is itself checked against a
 * double-precision DFT sum. The accuracy tests prepare a plan for each kernel in
 * availableKernels(), feed it seeded noise and bound the error by stageTolerance, in the
 * comparisons with the loop multiplied by the RMS of the expected output. The other tests pin the
 * status contract: prepare has to succeed before a transform runs, lengths are judged before
 * sample values, and a refused real transform leaves its output as it was. Plans are local to each
 * test, so no plan state passes between them.
 */
#include "dsp/spectral/FftPlan.h"

#include "tests/support/TestFft.h"

#include "tests/support/RealtimeWatch.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace tovin {
namespace {

using Complex = std::complex<float>;
using Kernel = FftPlan::Kernel;
// This is 2^-23, about 1.19e-7, the gap between 1 and the next float; one correctly rounded
// operation is off by at most half of it, relatively.
constexpr float epsilon = std::numeric_limits<float>::epsilon();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The tests assert that prepare returns ok for each kernel listed here, so AVX2 joins only where
// the plan reports it available, while scalar and SSE2 are expected on each machine that runs the
// tests.
std::vector<Kernel> availableKernels() {
    std::vector<Kernel> kernels{Kernel::scalar, Kernel::sse2};
    if (FftPlan::kernelAvailable(Kernel::avx2)) kernels.push_back(Kernel::avx2);
    return kernels;
}

std::string kernelName(Kernel kernel) {
    switch (kernel) {
    case Kernel::scalar: return "scalar";
    case Kernel::sse2: return "sse2";
    case Kernel::avx2: return "avx2";
    // Values without a case of their own share this label, so the function returns a string on
    // every path.
    default: return "automatic";
    }
}

// The plain radix-2 loop, written out independently of the plan: bit-reversed load, then every
// stage with twiddles rounded from double, products and sums in single precision.
std::vector<Complex> referenceTransform(std::vector<Complex> x, bool inverse) {
    const std::size_t n = x.size();
    // Ends as log2(n), for example 3 for n = 8. The bit reversal and the stages below hold only
    // for a power of two.
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < n) ++bits;
    std::vector<Complex> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t r = 0;
        // Bit b of i moves to position bits - 1 - b. With n = 8, i = 3 (binary 011) gives r = 6
        // (110), so y[3] takes x[6].
        for (std::size_t b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
        y[i] = x[r];
    }
    // Each stage joins neighbouring transforms of length f into ones of length 2f; for n = 8, f
    // runs through 1, 2 and 4. A stage reads what the previous one wrote, so the order is fixed.
    for (std::size_t f = 1; f < n; f *= 2) {
        for (std::size_t g = 0; g < n; g += 2 * f) {
            for (std::size_t k = 0; k < f; ++k) {
                // The division n / (2 * f) is exact, so the angle equals -2 pi k / (2f). For n =
                // 8, f = 2, k = 1 it is -2 pi * 2 / 8 = -pi / 2, a twiddle of -i.
                const double angle =
                    -2.0 * std::numbers::pi * static_cast<double>(k * (n / (2 * f))) / static_cast<double>(n);
                const float c = static_cast<float>(std::cos(angle));
                // The inverse uses the conjugate twiddle. The sign flips after rounding, so both
                // directions work with the same rounded magnitudes.
                const float s = inverse ? -static_cast<float>(std::sin(angle)) : static_cast<float>(std::sin(angle));
                const Complex b = y[g + f + k];
                // The product is stored before y[g + f + k] is overwritten, so both outputs of the
                // butterfly come from the old pair and the stage can run in place.
                const Complex t{c * b.real() - s * b.imag(), c * b.imag() + s * b.real()};
                const Complex a = y[g + k];
                y[g + f + k] = {a.real() - t.real(), a.imag() - t.imag()};
                y[g + k] = {a.real() + t.real(), a.imag() + t.imag()};
            }
        }
    }
    // Only the inverse is scaled, by 1/n, so a forward pass followed by an inverse returns the
    // input. The plan has to follow the same convention to match.
    if (inverse) {
        for (Complex& v : y) v = {v.real() / static_cast<float>(n), v.imag() / static_cast<float>(n)};
    }
    return y;
}

// Each call builds its own generator from the seed, which is why callers pass different seeds for
// the real and the imaginary part.
std::vector<float> randomSignal(std::size_t n, std::uint32_t seed) {
    return test::SeededNoise<float>::uniform(seed).samples(n);
}

// std::norm gives the squared magnitude, and widening to double first keeps the square of a large
// float from overflowing. The values {3+4i, 0} give sqrt(25 / 2), about 3.54. The vector must not
// be empty, or 0 / 0 yields NaN.
double rms(const std::vector<Complex>& x) {
    double sum = 0.0;
    for (const Complex& v : x) sum += std::norm(std::complex<double>(v));
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// Rounding grows by about one epsilon per stage relative to the output's size.
float stageTolerance(std::size_t n) { return 4.0f * epsilon * static_cast<float>(std::log2(n) + 1.0); }

TEST(FftPlan, PrepareAcceptsExactlyThePowersOfTwoInRange) {
    struct Case {
        std::uint64_t size;
        TransformStatus expected;
    };
    // The accepted sizes run from 2 to 1'048'576, which is 2^20. The size 1 is a power of two but
    // too small, and 2'097'152 is the first power of two above the limit.
    const Case cases[] = {
        {0, TransformStatus::badSpan},
        {1, TransformStatus::badSpan},
        {3, TransformStatus::badSpan},
        {6, TransformStatus::badSpan},
        {1'048'577, TransformStatus::badSpan},
        {2'097'152, TransformStatus::badSpan},
        {std::uint64_t{1} << 40, TransformStatus::badSpan},
        {2, TransformStatus::ok},
        {4, TransformStatus::ok},
        {1'048'576, TransformStatus::ok},
    };
    for (const Case& c : cases) {
        FftPlan plan;
        EXPECT_EQ(plan.prepare(c.size), c.expected) << "size " << c.size;
        // A plan whose only prepare failed still reports size 0.
        EXPECT_EQ(plan.size(), c.expected == TransformStatus::ok ? c.size : 0) << "size " << c.size;
    }
}

TEST(FftPlan, FailedPrepareKeepsThePreviousPlan) {
    FftPlan plan;
    ASSERT_EQ(plan.prepare(8), TransformStatus::ok);
    // Besides the size, the tables must survive this refusal; the round trip below would go wrong
    // if they had been partly rebuilt for 6.
    EXPECT_EQ(plan.prepare(6), TransformStatus::badSpan);
    EXPECT_EQ(plan.size(), 8u);
    std::vector<float> x = randomSignal(8, 1);
    std::vector<Complex> spectrum(5);
    std::vector<float> back(8);
    ASSERT_EQ(plan.forwardReal(x, spectrum), TransformStatus::ok);
    ASSERT_EQ(plan.inverseReal(spectrum, back), TransformStatus::ok);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(back[i], x[i], 1e-6f);

    // Re-preparing for another size replaces every table.
    ASSERT_EQ(plan.prepare(16), TransformStatus::ok);
    std::vector<Complex> wide(9);
    // The nine bins of wide suit the new size 16, but x still holds 8 samples, so this refusal
    // shows that the old length is no longer accepted.
    EXPECT_EQ(plan.forwardReal(x, wide), TransformStatus::badSpan);
    EXPECT_EQ(plan.forwardReal(randomSignal(16, 2), wide), TransformStatus::ok);
}

TEST(FftPlan, UnpreparedPlanRefusesEveryTransform) {
    FftPlan plan;
    // Two samples and two bins are the right lengths for a plan of size 2, and the unprepared
    // state must be reported as notPrepared, not as badSpan.
    std::vector<float> x(2), re(2), im(2);
    std::vector<Complex> spectrum(2);
    EXPECT_EQ(plan.forwardReal(x, spectrum), TransformStatus::notPrepared);
    EXPECT_EQ(plan.inverseReal(spectrum, x), TransformStatus::notPrepared);
    EXPECT_EQ(plan.forwardComplex(re, im), TransformStatus::notPrepared);
    EXPECT_EQ(plan.inverseComplex(re, im), TransformStatus::notPrepared);
    EXPECT_EQ(plan.spectrumFromHalf(re.data(), im.data(), true, spectrum), TransformStatus::notPrepared);
}

// The two bins are the sum and the difference, so {0.25, 0.75} gives 1.0 and -0.5. Each bin is a
// single rounded operation, which allows exact comparison.
TEST(FftPlan, SizeTwoIsOneButterfly) {
    const float pairs[][2] = {{1.0f, 0.0f}, {0.25f, 0.75f}, {-3.0f, 5.0f}, {1e30f, -1e30f}};
    for (const Kernel kernel : availableKernels()) {
        FftPlan plan;
        ASSERT_EQ(plan.prepare(2, kernel), TransformStatus::ok);
        for (const auto& p : pairs) {
            const std::vector<float> x{p[0], p[1]};
            std::vector<Complex> bins(2);
            ASSERT_EQ(plan.forwardReal(x, bins), TransformStatus::ok);
            EXPECT_EQ(bins[0], Complex(p[0] + p[1], 0.0f)) << kernelName(kernel);
            EXPECT_EQ(bins[1], Complex(p[0] - p[1], 0.0f)) << kernelName(kernel);
            std::vector<float> back(2);
            ASSERT_EQ(plan.inverseReal(bins, back), TransformStatus::ok);
            // The expected value repeats the inverse's arithmetic instead of using p[0], since
            // rounding in the two bins may lose low bits. For {1e30, -1e30} it is (0 + 2e30) * 0.5
            // = 1e30.
            EXPECT_EQ(back[0], (p[0] + p[1] + (p[0] - p[1])) * 0.5f) << kernelName(kernel);
        }
    }
}

// Checks the reference loop itself (sign convention, scaling) against a DFT in double precision.
TEST(FftPlan, ReferenceLoopMatchesTheDefiningSum) {
    // The defining sum takes n terms for each bin, so the cost grows with the square of n: 4096
    // terms at n = 64.
    for (const std::size_t n : {4u, 8u, 64u}) {
        const std::vector<float> re = randomSignal(n, 10 + n), im = randomSignal(n, 20 + n);
        std::vector<Complex> x(n);
        for (std::size_t i = 0; i < n; ++i) x[i] = {re[i], im[i]};
        const std::vector<Complex> y = referenceTransform(x, false);
        for (std::size_t k = 0; k < n; ++k) {
            const std::complex<double> sum = test::dftBin(std::span<const Complex>(x), k, n);
            EXPECT_NEAR(y[k].real(), sum.real(), 1e-5) << "n " << n << " bin " << k;
            EXPECT_NEAR(y[k].imag(), sum.imag(), 1e-5) << "n " << n << " bin " << k;
        }
    }
}

TEST(FftPlan, EveryKernelMatchesTheReferenceLoop) {
    for (const Kernel kernel : availableKernels()) {
        // Covers each power of two from 2 to 65536, so a fault tied to an odd or even number of
        // stages, or to a size smaller than a vector, shows up at its own n.
        for (std::size_t n = 2; n <= 65536; n *= 2) {
            FftPlan plan;
            ASSERT_EQ(plan.prepare(n, kernel), TransformStatus::ok);
            for (const bool inverse : {false, true}) {
                std::vector<float> re = randomSignal(n, 100 + static_cast<std::uint32_t>(n)), im = randomSignal(n, 200);
                std::vector<Complex> x(n);
                for (std::size_t i = 0; i < n; ++i) x[i] = {re[i], im[i]};
                // The reference has to take its copy x, because the plan's complex transforms work
                // in place and overwrite re and im on the next line.
                const std::vector<Complex> expected = referenceTransform(x, inverse);
                ASSERT_EQ(inverse ? plan.inverseComplex(re, im) : plan.forwardComplex(re, im), TransformStatus::ok);
                // The tolerance is relative, so it is multiplied by the typical output magnitude.
                // At n = 1024 it is 4 * 11 = 44 epsilon, about 5.2e-6 of the RMS.
                const float bound = stageTolerance(n) * static_cast<float>(rms(expected));
                float worst = 0.0f;
                std::size_t worstBin = 0;
                for (std::size_t k = 0; k < n; ++k) {
                    const float error = std::abs(Complex(re[k], im[k]) - expected[k]);
                    // Keeping only the largest error and its bin gives one failure message per
                    // transform instead of up to n of them.
                    if (error > worst) {
                        worst = error;
                        worstBin = k;
                    }
                }
                EXPECT_LE(worst, bound) << kernelName(kernel) << (inverse ? " inverse" : " forward") << " n " << n
                                        << " bin " << worstBin;
            }
        }
    }
}

TEST(FftPlan, RealRoundTripsReproduceTheInput) {
    for (const Kernel kernel : availableKernels()) {
        for (const std::size_t n :
             {2u, 4u, 8u, 16u, 64u, 512u, 2048u, 4096u, 8192u, 16384u, 32768u, 131072u, 1048576u}) {
            FftPlan plan;
            ASSERT_EQ(plan.prepare(n, kernel), TransformStatus::ok);
            const std::vector<float> x = randomSignal(n, static_cast<std::uint32_t>(n));
            // A real signal's upper bins are the conjugates of the lower ones, so n / 2 + 1 bins
            // carry the whole spectrum.
            std::vector<Complex> spectrum(n / 2 + 1);
            std::vector<float> back(n);
            ASSERT_EQ(plan.forwardReal(x, spectrum), TransformStatus::ok);
            ASSERT_EQ(plan.inverseReal(spectrum, back), TransformStatus::ok);
            float worst = 0.0f;
            for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(back[i] - x[i]));
            // Two transforms run in a row, so the allowance doubles: for n = 2 it is 2 * 4 * (1 +
            // 1) = 16 epsilon.
            EXPECT_LE(worst, 2.0f * stageTolerance(n)) << kernelName(kernel) << " n " << n;
        }
    }
}

// The real wrappers pack the samples into a half-size transform: against the full complex
// definition at sizes where the packing pass runs only its scalar ends, its vector body and both.
TEST(FftPlan, RealTransformAgreesWithTheComplexOne) {
    for (const Kernel kernel : availableKernels()) {
        for (const std::size_t n : {4u, 8u, 16u, 32u, 64u, 1024u, 32768u}) {
            FftPlan plan;
            ASSERT_EQ(plan.prepare(n, kernel), TransformStatus::ok);
            const std::vector<float> x = randomSignal(n, static_cast<std::uint32_t>(n + 7));
            std::vector<Complex> full(n);
            for (std::size_t i = 0; i < n; ++i) full[i] = {x[i], 0.0f};
            const std::vector<Complex> expected = referenceTransform(full, false);
            std::vector<Complex> spectrum(n / 2 + 1);
            ASSERT_EQ(plan.forwardReal(x, spectrum), TransformStatus::ok);
            // The RMS is taken over all n reference bins, although only the lower n / 2 + 1 are
            // compared.
            const float bound = stageTolerance(n) * static_cast<float>(rms(expected));
            for (std::size_t k = 0; k <= n / 2; ++k) {
                ASSERT_LE(std::abs(spectrum[k] - expected[k]), bound) << kernelName(kernel) << " n " << n << " bin " << k;
            }
            // The first and last bins of a real signal are real. Exact zeros matter here because
            // inverseReal refuses even a tiny imaginary part in them, so a forward result could
            // otherwise not be fed straight back.
            EXPECT_EQ(spectrum[0].imag(), 0.0f);
            EXPECT_EQ(spectrum[n / 2].imag(), 0.0f);

            // The inverse against the definition too: a spectrum no forward transform made.
            std::vector<Complex> bins(n / 2 + 1);
            // Two floats per bin for n / 2 + 1 bins make n + 2 values; n = 8 needs 10 floats for 5
            // bins.
            const std::vector<float> parts = randomSignal(n + 2, static_cast<std::uint32_t>(n + 8));
            for (std::size_t k = 0; k <= n / 2; ++k) bins[k] = {parts[2 * k], parts[2 * k + 1]};
            // Without clearing these two parts, inverseReal would answer nonZeroImaginary.
            bins[0].imag(0.0f);
            bins[n / 2].imag(0.0f);
            std::vector<Complex> hermitian(n);
            // Fills the upper half by conjugate symmetry, so the reference inverse is real apart
            // from rounding. With n = 8, bin 5 becomes the conjugate of bin 3.
            for (std::size_t k = 0; k < n; ++k) hermitian[k] = k <= n / 2 ? bins[k] : std::conj(bins[n - k]);
            const std::vector<Complex> signal = referenceTransform(hermitian, true);
            std::vector<float> back(n);
            ASSERT_EQ(plan.inverseReal(bins, back), TransformStatus::ok);
            const float inverseBound = stageTolerance(n) * static_cast<float>(rms(signal));
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_NEAR(back[i], signal[i].real(), inverseBound) << kernelName(kernel) << " n " << n << " sample " << i;
            }
        }
    }
}

TEST(FftPlan, ImpulseAtZeroGivesAFlatSpectrum) {
    for (const Kernel kernel : availableKernels()) {
        const std::size_t n = 4096;
        FftPlan plan;
        ASSERT_EQ(plan.prepare(n, kernel), TransformStatus::ok);
        std::vector<float> x(n, 0.0f);
        x[0] = 1.0f;
        std::vector<Complex> spectrum(n / 2 + 1);
        ASSERT_EQ(plan.forwardReal(x, spectrum), TransformStatus::ok);
        // Only x[0] is non-zero and its factor is 1 in each bin, so the exact spectrum is 1 + 0i
        // throughout.
        for (std::size_t k = 0; k <= n / 2; ++k) {
            EXPECT_NEAR(spectrum[k].real(), 1.0f, epsilon) << kernelName(kernel) << " bin " << k;
            EXPECT_NEAR(spectrum[k].imag(), 0.0f, epsilon) << kernelName(kernel) << " bin " << k;
        }
    }
}

// Every rejected call leaves the output exactly as it was.
TEST(FftPlan, ForwardRealRejectsBadInputWithoutWriting) {
    constexpr std::size_t n = 16;
    const Complex sentinel{42.0f, -42.0f};
    struct Case {
        const char* label;
        std::size_t inputLength;
        std::size_t outputLength;
        bool nullInput;
        bool nullOutput;
        float poison; // written at index 5 when not zero
        TransformStatus expected;
    };
    // With n = 16 the only accepted lengths are 16 samples and 9 bins; a longer output is refused
    // as well as a shorter one. The last row has two faults at once and fixes which one is
    // reported.
    const Case cases[] = {
        {"short input", n - 1, n / 2 + 1, false, false, 0.0f, TransformStatus::badSpan},
        {"long input", n + 1, n / 2 + 1, false, false, 0.0f, TransformStatus::badSpan},
        {"short output", n, n / 2, false, false, 0.0f, TransformStatus::badSpan},
        {"full-length output", n, n, false, false, 0.0f, TransformStatus::badSpan},
        {"null input", n, n / 2 + 1, true, false, 0.0f, TransformStatus::badSpan},
        {"null output", n, n / 2 + 1, false, true, 0.0f, TransformStatus::badSpan},
        {"NaN sample", n, n / 2 + 1, false, false, nan, TransformStatus::nonFiniteInput},
        {"infinite sample", n, n / 2 + 1, false, false, -infinity, TransformStatus::nonFiniteInput},
        {"lengths before finiteness", n - 1, n / 2 + 1, false, false, nan, TransformStatus::badSpan},
    };
    FftPlan plan;
    ASSERT_EQ(plan.prepare(n), TransformStatus::ok);
    for (const Case& c : cases) {
        std::vector<float> x(c.inputLength, 1.0f);
        // NaN compares unequal to zero, so the NaN rows pass this test too. Index 5 exists even in
        // the shortest input, which has 15 samples.
        if (c.poison != 0.0f) x[5] = c.poison;
        std::vector<Complex> out(c.outputLength, sentinel);
        // A null span keeps its proper length, so the pointer alone is what the call can object
        // to.
        const std::span<const float> in(c.nullInput ? nullptr : x.data(), x.size());
        const std::span<Complex> dst(c.nullOutput ? nullptr : out.data(), out.size());
        EXPECT_EQ(plan.forwardReal(in, dst), c.expected) << c.label;
        for (const Complex& v : out) EXPECT_EQ(v, sentinel) << c.label;
    }
}

TEST(FftPlan, InverseRealRejectsBadInputWithoutWriting) {
    constexpr std::size_t n = 16;
    constexpr std::size_t bins = n / 2 + 1;
    constexpr float sentinel = 42.0f;
    struct Case {
        const char* label;
        std::size_t inputLength;
        std::size_t outputLength;
        bool nullInput;
        bool nullOutput;
        std::size_t bin; // where `value` is placed
        Complex value;
        TransformStatus expected;
    };
    // The imaginary parts at DC and at bin 8, the last one, must equal zero exactly: 1e-30 is
    // refused, while -0.0 compares equal to zero and passes. A NaN at DC breaks two rules and must
    // be reported as non-finite.
    const Case cases[] = {
        {"short input", bins - 1, n, false, false, 1, {1.0f, 0.0f}, TransformStatus::badSpan},
        {"short output", bins, n - 1, false, false, 1, {1.0f, 0.0f}, TransformStatus::badSpan},
        {"null input", bins, n, true, false, 1, {1.0f, 0.0f}, TransformStatus::badSpan},
        {"null output", bins, n, false, true, 1, {1.0f, 0.0f}, TransformStatus::badSpan},
        {"NaN real part", bins, n, false, false, 3, {nan, 0.0f}, TransformStatus::nonFiniteInput},
        {"infinite imaginary part", bins, n, false, false, 3, {0.0f, infinity}, TransformStatus::nonFiniteInput},
        {"NaN imaginary part at DC", bins, n, false, false, 0, {1.0f, nan}, TransformStatus::nonFiniteInput},
        {"tiny imaginary part at DC", bins, n, false, false, 0, {1.0f, 1e-30f}, TransformStatus::nonZeroImaginary},
        {"imaginary part at Nyquist",
         bins,
         n,
         false,
         false,
         bins - 1,
         {1.0f, -1e-30f},
         TransformStatus::nonZeroImaginary},
        {"negative zero at DC", bins, n, false, false, 0, {1.0f, -0.0f}, TransformStatus::ok},
    };
    FftPlan plan;
    ASSERT_EQ(plan.prepare(n), TransformStatus::ok);
    for (const Case& c : cases) {
        std::vector<Complex> x(c.inputLength, Complex{0.5f, 0.0f});
        x[c.bin] = c.value;
        std::vector<float> out(c.outputLength, sentinel);
        const std::span<const Complex> in(c.nullInput ? nullptr : x.data(), x.size());
        const std::span<float> dst(c.nullOutput ? nullptr : out.data(), out.size());
        EXPECT_EQ(plan.inverseReal(in, dst), c.expected) << c.label;
        // The accepted row does write its output, so the sentinel check applies to the refusals
        // only.
        if (c.expected != TransformStatus::ok) {
            for (const float v : out) EXPECT_EQ(v, sentinel) << c.label;
        }
    }
}

TEST(FftPlan, OverflowingTransformsReportNonFiniteResults) {
    constexpr std::size_t n = 64;
    // The largest float is about 3.4e38, so 3e38 + 3e38 already becomes infinity.
    constexpr float huge = 3e38f; // finite, but sums of a few overflow
    FftPlan plan;
    ASSERT_EQ(plan.prepare(n), TransformStatus::ok);

    const std::vector<float> loud(n, huge);
    std::vector<Complex> spectrum(n / 2 + 1, Complex{7.0f, 7.0f});
    EXPECT_EQ(plan.forwardReal(loud, spectrum), TransformStatus::nonFiniteResult);
    // The overflow shows only after the transform has computed, yet the old bins must still be
    // there, so results have to be checked before they are copied out.
    EXPECT_EQ(spectrum[0], Complex(7.0f, 7.0f));

    // In exact arithmetic sample 0 would be 64 * 3e38 / 64 = 3e38, which is finite. The expected
    // status therefore depends on sums overflowing before the scaling; scaling the bins first
    // would change it.
    const std::vector<Complex> loudBins(n / 2 + 1, Complex{huge, 0.0f});
    std::vector<float> out(n, 7.0f);
    EXPECT_EQ(plan.inverseReal(loudBins, out), TransformStatus::nonFiniteResult);
    EXPECT_EQ(out[0], 7.0f);

    // The complex transform works in place and only its status is checked here; the test promises
    // nothing about re and im afterwards.
    std::vector<float> re(n, huge), im(n, 0.0f);
    EXPECT_EQ(plan.forwardComplex(re, im), TransformStatus::nonFiniteResult);

    // Near the top of the range the bins are tested before they reach the caller: a lone large
    // sample keeps every bin finite, two that add up to infinity in the DC bin do not.
    std::vector<float> impulse(n, 0.0f);
    impulse[0] = 0x1p126f;
    ASSERT_EQ(plan.forwardReal(impulse, spectrum), TransformStatus::ok);
    // All other samples are zero, so nothing is rounded and each bin equals 2^126 exactly.
    for (std::size_t k = 0; k <= n / 2; ++k) EXPECT_EQ(spectrum[k], Complex(0x1p126f, 0.0f)) << "bin " << k;
    std::vector<float> pair(n, 0.0f);
    pair[0] = huge;
    pair[1] = huge;
    // The successful call above replaced the bins, so the marker values must be written again
    // before the next refusal is tested.
    std::fill(spectrum.begin(), spectrum.end(), Complex{7.0f, 7.0f});
    EXPECT_EQ(plan.forwardReal(pair, spectrum), TransformStatus::nonFiniteResult);
    EXPECT_EQ(spectrum[0], Complex(7.0f, 7.0f));
}

TEST(FftPlan, ComplexTransformsCheckTheirSpans) {
    constexpr std::size_t n = 8;
    FftPlan plan;
    ASSERT_EQ(plan.prepare(n), TransformStatus::ok);
    std::vector<float> re(n, 1.0f), im(n, 1.0f), shortIm(n - 1, 1.0f);
    EXPECT_EQ(plan.forwardComplex(re, shortIm), TransformStatus::badSpan);
    // The cast gives the null a pointer type, which the span constructor needs to accept it
    // together with a length.
    EXPECT_EQ(plan.inverseComplex(std::span<float>(static_cast<float*>(nullptr), n), im), TransformStatus::badSpan);
    im[3] = nan;
    EXPECT_EQ(plan.forwardComplex(re, im), TransformStatus::nonFiniteInput);
    // The bad value sits in im, yet re must be unchanged too: both arrays are scanned before the
    // in-place work starts.
    EXPECT_EQ(re[0], 1.0f);
}

TEST(FftPlan, TransformsNeitherAllocateNorLock) {
    constexpr std::size_t n = 8192;
    FftPlan plan;
    ASSERT_EQ(plan.prepare(n), TransformStatus::ok);
    const std::vector<float> x = randomSignal(n, 3);
    std::vector<Complex> spectrum(n / 2 + 1);
    std::vector<float> back(n), re(x), im(n, 0.0f);
    std::vector<float> bad(n, nan);
    // Every vector is built before the watch starts, since constructing one allocates. New buffers
    // for this test belong above this line.
    test::RealtimeWatch watch;
    EXPECT_EQ(plan.forwardReal(x, spectrum), TransformStatus::ok);
    EXPECT_EQ(plan.inverseReal(spectrum, back), TransformStatus::ok);
    EXPECT_EQ(plan.forwardComplex(re, im), TransformStatus::ok);
    EXPECT_EQ(plan.inverseComplex(re, im), TransformStatus::ok);
    // The refusal path has to meet the same real-time rule as the successful calls.
    EXPECT_EQ(plan.forwardReal(bad, spectrum), TransformStatus::nonFiniteInput);
    EXPECT_TRUE(watch.counts().clean());
}

} // namespace
} // namespace tovin
