/*
 * Tests a designer that turns n/2 + 1 magnitudes and n/2 window weights into a complex
 * minimum-phase response of n/2 + 1 bins. A successful prepare fixes the size, and design then
 * works against it for later calls. The first tests pin the refusals and what a refusal must leave
 * untouched; the next compare the answers with filters whose response is known in closed form.
 * After those, designStepByStep serves as a bit-exact model of the same computation, and the last
 * test runs design under a watch for allocations and locks.
 */
#include "dsp/spectral/MinimumPhaseDesigner.h"

#include "dsp/simd/CpuFeatures.h"
#include "dsp/spectral/FftPlan.h"
#include "dsp/spectral/Finite.h"
#include "dsp/spectral/VectorMath.h"

#include "tests/support/RealtimeWatch.h"
#include "tests/support/TestFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace tovin {
namespace {

using Complex = std::complex<float>;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Frequency response of a short FIR filter at bin k of an n-point transform, in double precision.
std::complex<double> firResponse(const std::vector<double>& taps, std::size_t k, std::size_t n) {
    return test::dftBin(std::span<const double>(taps), k, n);
}

// Equality is judged before the sizes themselves: 3 and 5 are both unusable, yet the pair gives
// sizeMismatch. Equal pairs fail as badSpan when they are zero, not a power of two (6) or too
// large (2'097'152).
TEST(MinimumPhaseDesigner, PrepareNeedsTwoEqualAllowedSizes) {
    struct Case {
        std::uint64_t size;
        std::uint64_t transformSize;
        TransformStatus expected;
    };
    const Case cases[] = {
        {4096, 2048, TransformStatus::sizeMismatch},
        {2048, 4096, TransformStatus::sizeMismatch},
        {3, 5, TransformStatus::sizeMismatch},
        {0, 0, TransformStatus::badSpan},
        {6, 6, TransformStatus::badSpan},
        {2'097'152, 2'097'152, TransformStatus::badSpan},
        {2, 2, TransformStatus::ok},
        {4096, 4096, TransformStatus::ok},
    };
    for (const Case& c : cases) {
        MinimumPhaseDesigner designer;
        EXPECT_EQ(designer.prepare(c.size, c.transformSize), c.expected) << c.size << " " << c.transformSize;
        EXPECT_EQ(designer.size(), c.expected == TransformStatus::ok ? c.size : 0u);
    }

    // A failed prepare must leave an earlier good one in force. After both refusals the designer
    // still works at 64, which takes 64 / 2 + 1 = 33 magnitudes and 32 weights.
    MinimumPhaseDesigner designer;
    ASSERT_EQ(designer.prepare(64, 64), TransformStatus::ok);
    EXPECT_EQ(designer.prepare(128, 64), TransformStatus::sizeMismatch);
    EXPECT_EQ(designer.prepare(96, 96), TransformStatus::badSpan);
    EXPECT_EQ(designer.size(), 64u);
    std::vector<float> magnitude(33, 1.0f), window(32, 1.0f);
    std::vector<Complex> response(33);
    EXPECT_EQ(designer.design(magnitude, window, response), TransformStatus::ok);
}

TEST(MinimumPhaseDesigner, RejectsBadCallsWithoutWriting) {
    constexpr std::size_t n = 64;
    constexpr std::size_t bins = n / 2 + 1;
    const Complex sentinel{42.0f, 42.0f};
    struct Case {
        const char* label;
        std::size_t magnitudeLength;
        std::size_t windowLength;
        std::size_t responseLength;
        int nullSpan; // 0 none, 1 magnitude, 2 window, 3 response
        float magnitude3;
        float window3;
        TransformStatus expected;
    };
    // Rows with two faults fix the order of the checks: an empty window gives emptyWindow only
    // when the magnitude length is right, otherwise badSpan wins. A magnitude of minus the offset
    // makes the sum exactly 0, which has no finite logarithm, so it counts as a failed result and
    // not as a bad input.
    const Case cases[] = {
        {"short magnitude", bins - 1, n / 2, bins, 0, 1.0f, 1.0f, TransformStatus::badSpan},
        {"short response", bins, n / 2, bins - 1, 0, 1.0f, 1.0f, TransformStatus::badSpan},
        {"null magnitude", bins, n / 2, bins, 1, 1.0f, 1.0f, TransformStatus::badSpan},
        {"null response", bins, n / 2, bins, 3, 1.0f, 1.0f, TransformStatus::badSpan},
        {"empty window", bins, 0, bins, 0, 1.0f, 1.0f, TransformStatus::emptyWindow},
        {"empty window, short magnitude", bins - 1, 0, bins, 0, 1.0f, 1.0f, TransformStatus::badSpan},
        {"window one short", bins, n / 2 - 1, bins, 0, 1.0f, 1.0f, TransformStatus::badSpan},
        {"window one long", bins, n / 2 + 1, bins, 0, 1.0f, 1.0f, TransformStatus::badSpan},
        {"null window", bins, n / 2, bins, 2, 1.0f, 1.0f, TransformStatus::badSpan},
        {"NaN magnitude", bins, n / 2, bins, 0, nan, 1.0f, TransformStatus::nonFiniteInput},
        {"infinite window", bins, n / 2, bins, 0, 1.0f, -infinity, TransformStatus::nonFiniteInput},
        {"magnitude cancelling the offset", bins, n / 2, bins, 0, -MinimumPhaseDesigner::magnitudeOffset, 1.0f,
         TransformStatus::nonFiniteResult},
        {"negative magnitude", bins, n / 2, bins, 0, -1.0f, 1.0f, TransformStatus::nonFiniteResult},
        // A non-finite input outranks a sum that is not positive, whichever is found first.
        {"infinite magnitude", bins, n / 2, bins, 0, infinity, 1.0f, TransformStatus::nonFiniteInput},
        {"negative magnitude, NaN window", bins, n / 2, bins, 0, -1.0f, nan, TransformStatus::nonFiniteInput},
    };
    MinimumPhaseDesigner designer;
    ASSERT_EQ(designer.prepare(n, n), TransformStatus::ok);
    for (const Case& c : cases) {
        std::vector<float> magnitude(c.magnitudeLength, 1.0f), window(c.windowLength, 1.0f);
        if (magnitude.size() > 3) magnitude[3] = c.magnitude3;
        if (window.size() > 3) window[3] = c.window3;
        std::vector<Complex> response(c.responseLength, sentinel);
        // The null rows keep the full length beside a null pointer, so a check of lengths alone
        // would let them through.
        const std::span<const float> m(c.nullSpan == 1 ? nullptr : magnitude.data(), magnitude.size());
        const std::span<const float> w(c.nullSpan == 2 ? nullptr : window.data(), window.size());
        const std::span<Complex> h(c.nullSpan == 3 ? nullptr : response.data(), response.size());
        EXPECT_EQ(designer.design(m, w, h), c.expected) << c.label;
        for (const Complex& v : response) EXPECT_EQ(v, sentinel) << c.label;
    }

    MinimumPhaseDesigner unprepared;
    std::vector<float> magnitude(bins, 1.0f), window(n / 2, 1.0f);
    std::vector<Complex> response(bins);
    EXPECT_EQ(unprepared.design(magnitude, window, response), TransformStatus::notPrepared);
}

// A flat request gives an impulse, so only the window's first weight survives the truncation.
TEST(MinimumPhaseDesigner, FlatMagnitudeGivesAFlatZeroPhaseResponse) {
    // With the same sum c at every bin the log spectrum is constant, its cepstrum is nonzero only
    // at index 0, and the phase is 0. The impulse response is then c at tap 0 and nothing after
    // it.
    struct Case {
        std::size_t n;
        float firstWeight;
    };
    const Case cases[] = {{2, 1.0f},     {4, 0.5f},    {1024, 1.0f},  {2048, 0.5f},
                          {4096, 0.75f}, {8192, 1.0f}, {16384, 0.5f}, {32768, 1.0f}};
    for (const Case& c : cases) {
        MinimumPhaseDesigner designer;
        ASSERT_EQ(designer.prepare(c.n, c.n), TransformStatus::ok);
        std::mt19937 rng(static_cast<std::uint32_t>(c.n));
        std::uniform_real_distribution<float> weight(0.0f, 1.0f);
        std::vector<float> window(c.n / 2);
        for (float& w : window) w = weight(rng);
        // The random weights after this one would show in the response if the impulse leaked into
        // later taps. At n = 2 this is the whole window.
        window[0] = c.firstWeight;
        const std::vector<float> magnitude(c.n / 2 + 1, 1.0f);
        std::vector<Complex> response(c.n / 2 + 1);
        ASSERT_EQ(designer.design(magnitude, window, response), TransformStatus::ok);
        // The offset is added before the logarithm, so the gain is 1 + offset, not 1. A first
        // weight of 0.5 halves that at every bin.
        const float expected = (1.0f + MinimumPhaseDesigner::magnitudeOffset) * c.firstWeight;
        for (std::size_t k = 0; k < response.size(); ++k) {
            EXPECT_NEAR(response[k].real(), expected, 1e-6f) << "n " << c.n << " bin " << k;
            EXPECT_NEAR(response[k].imag(), 0.0f, 1e-6f) << "n " << c.n << " bin " << k;
        }
    }
}

// A short FIR filter with all zeros inside the unit circle is its own minimum-phase form: from its
// magnitude alone the designer must return its complex response, phase included.
TEST(MinimumPhaseDesigner, RecoversMinimumPhaseFiltersFromTheirMagnitude) {
    struct Case {
        const char* label;
        std::vector<double> taps;
    };
    // Zeros at radius r and angles theta and -theta multiply out to taps 1, -2 r cos(theta) and r
    // * r: here 1, about -0.864 and 0.64.
    const double r = 0.8, theta = 1.0;
    // The scaled row is 0.25 times the first. Its zero is still at 0.5, so it tests that the
    // overall gain is recovered with the shape.
    const Case cases[] = {
        {"zero at 0.5", {1.0, -0.5}}, {"zero at -0.7", {1.0, 0.7}},
        {"zero at 0.9", {1.0, -0.9}}, {"zero pair at 0.8, 1 rad", {1.0, -2.0 * r * std::cos(theta), r * r}},
        {"scaled", {0.25, -0.125}},
    };
    // The cepstrum of a zero at radius r falls off like r^k / k, and what lies past n / 2 aliases
    // back. For 0.9 at k = 512 that is around 10^-26, so aliasing adds nothing visible to the
    // error.
    constexpr std::size_t n = 1024;
    MinimumPhaseDesigner designer;
    ASSERT_EQ(designer.prepare(n, n), TransformStatus::ok);
    const std::vector<float> window(n / 2, 1.0f);
    for (const Case& c : cases) {
        std::vector<float> magnitude(n / 2 + 1);
        for (std::size_t k = 0; k < magnitude.size(); ++k)
            magnitude[k] = static_cast<float>(std::abs(firResponse(c.taps, k, n)));
        std::vector<Complex> response(n / 2 + 1);
        ASSERT_EQ(designer.design(magnitude, window, response), TransformStatus::ok) << c.label;
        double worst = 0.0;
        std::size_t worstBin = 0;
        for (std::size_t k = 0; k < response.size(); ++k) {
            const double error = std::abs(std::complex<double>(response[k]) - firResponse(c.taps, k, n));
            if (error > worst) {
                worst = error;
                worstBin = k;
            }
        }
        EXPECT_LT(worst, 2e-4) << c.label << " bin " << worstBin;
    }
}

// The magnitude is the same in the three rows and only the window changes, so the expected taps
// are the filter's taps times the weights: 0.5 * 1 and 0.5 * -0.5 for the uniform half.
TEST(MinimumPhaseDesigner, WindowWeightsTheTruncatedImpulseResponse) {
    constexpr std::size_t n = 256;
    const std::vector<double> taps{1.0, -0.5};
    std::vector<float> magnitude(n / 2 + 1);
    for (std::size_t k = 0; k < magnitude.size(); ++k)
        magnitude[k] = static_cast<float>(std::abs(firResponse(taps, k, n)));
    struct Case {
        const char* label;
        std::vector<float> window;
        std::vector<double> expectedTaps;
    };
    std::vector<float> half(n / 2, 0.5f), firstOnly(n / 2, 0.0f), secondOnly(n / 2, 0.0f);
    firstOnly[0] = 1.0f;
    // Keeping tap 1 alone leaves -0.5 delayed by one sample. The expected taps need their leading
    // 0, because the window scales taps in place and does not move them forward.
    secondOnly[1] = 1.0f;
    const Case cases[] = {
        {"uniform half", half, {0.5, -0.25}},
        {"first tap only", firstOnly, {1.0}},
        {"second tap only", secondOnly, {0.0, -0.5}},
    };
    MinimumPhaseDesigner designer;
    ASSERT_EQ(designer.prepare(n, n), TransformStatus::ok);
    for (const Case& c : cases) {
        std::vector<Complex> response(n / 2 + 1);
        ASSERT_EQ(designer.design(magnitude, c.window, response), TransformStatus::ok) << c.label;
        for (std::size_t k = 0; k < response.size(); ++k) {
            EXPECT_LT(std::abs(std::complex<double>(response[k]) - firResponse(c.expectedTaps, k, n)), 1e-4)
                << c.label << " bin " << k;
        }
    }
}

// The design as its steps one after the other through the plan's real transforms: c = A + offset
// with its checks, the log spectrum, the real cepstrum, the fold, the phase of its spectrum with
// the magnitude c, the impulse response, the window, the response. The designer's fused passes
// must give these bits and these answers.
TransformStatus designStepByStep(std::span<const float> magnitude, std::span<const float> window,
                                 std::span<Complex> response) {
    // The size comes from the window alone, so the magnitude and response spans must hold
    // window.size() + 1 bins.
    const std::size_t n = 2 * window.size();
    const std::size_t half = n / 2;
    FftPlan plan;
    if (plan.prepare(n) != TransformStatus::ok) return TransformStatus::badSpan;
    std::vector<float> c(half + 1), time(n), causal(n, 0.0f);
    std::vector<Complex> spectrum(half + 1);
    bool positive = true;
    for (std::size_t k = 0; k <= half; ++k) {
        c[k] = magnitude[k] + MinimumPhaseDesigner::magnitudeOffset;
        // NaN fails the first comparison and an infinite sum the second, so the flag stays true
        // only if the magnitudes are finite too. They are therefore scanned only after a failure,
        // to tell a non-finite input from a finite one with an unusable sum.
        positive &= c[k] > 0.0f && c[k] <= std::numeric_limits<float>::max();
    }
    if (!allFinite(window) || (!positive && !allFinite(magnitude))) return TransformStatus::nonFiniteInput;
    if (!positive) return TransformStatus::nonFiniteResult;
    for (std::size_t k = 0; k <= half; ++k) spectrum[k] = {vmath::log(c[k]), 0.0f};
    TransformStatus status = plan.inverseReal(spectrum, time);
    if (status != TransformStatus::ok) return status;
    // The fold moves the mirrored upper half onto the lower one. Indices 0 and half have no mirror
    // and stay single. For n = 8 this doubles 1, 2 and 3, keeps 0 and 4, and leaves 5 to 7 at zero
    // from the initial fill; for n = 2 the loop does not run.
    causal[0] = time[0];
    for (std::size_t j = 1; j < half; ++j) causal[j] = time[j] * 2.0f;
    causal[half] = time[half];
    status = plan.forwardReal(causal, spectrum);
    if (status != TransformStatus::ok) return status;
    // Only the imaginary part, the phase, is read from this spectrum. The real part is the log
    // magnitude again, and taking c directly avoids an exponential and its rounding.
    for (std::size_t k = 0; k <= half; ++k) {
        float sine;
        float cosine;
        vmath::sinCos(spectrum[k].imag(), sine, cosine);
        spectrum[k] = {c[k] * cosine, c[k] * sine};
    }
    status = plan.inverseReal(spectrum, time);
    if (status != TransformStatus::ok) return status;
    // Until here causal holds the folded cepstrum. The loop overwrites the indices below half, the
    // next line clears the one at half, and those above were never written, so the last transform
    // sees the windowed taps followed by zeros.
    for (std::size_t j = 0; j < half; ++j) causal[j] = time[j] * window[j];
    causal[half] = 0.0f;
    return plan.forwardReal(causal, response);
}

TEST(MinimumPhaseDesigner, GivesTheBitsAndAnswersOfItsStepsOneAfterTheOther) {
    struct Case {
        const char* label;
        float gain;         // magnitudes: gain times values from 0 to 2
        float window;       // weights up to this
        float badMagnitude; // placed at bin 1, where the size has one
    };
    constexpr float largest = std::numeric_limits<float>::max();
    const Case cases[] = {
        {"cuts and boosts", 1.0f, 1.0f, 1.0f},      {"response past the transforms' bound", 1e30f, 1.0f, 1.0f},
        {"largest magnitude", 1.0f, 1.0f, largest}, {"windowed response overflowing", 1e30f, largest, 1.0f},
        {"negative magnitude", 1.0f, 1.0f, -1.0f},  {"infinite magnitude", 1.0f, 1.0f, infinity},
    };
    // The AVX2 width where the processor has it, then the x86-64 baseline.
    for (const bool baselineOnly : {false, true}) {
        cpu::useBaselineOnly(baselineOnly);
        // Reseeding inside the outer loop gives the baseline pass the same inputs as the first
        // pass.
        std::mt19937 rng(11);
        for (const Case& c : cases) {
            for (std::size_t n = 2; n <= 32768; n *= 2) {
                SCOPED_TRACE(std::string(c.label) + ", N " + std::to_string(n) + (baselineOnly ? ", baseline" : ""));
                std::uniform_real_distribution<float> unit(0.0f, 2.0f);
                std::vector<float> magnitude(n / 2 + 1), window(n / 2);
                for (float& m : magnitude) m = unit(rng) * c.gain;
                // The halving comes before the scale: a draw can come close to 2, and that times
                // the largest float would be infinite.
                for (float& w : window) w = unit(rng) * 0.5f * c.window;
                // At n = 2 bin 1 is the last bin, and that size runs without the special value. In
                // the 1e30 rows this places a 1 among very large magnitudes.
                if (n > 2) magnitude[1] = c.badMagnitude;
                const Complex sentinel{42.0f, 42.0f};
                std::vector<Complex> want(n / 2 + 1, sentinel), got(n / 2 + 1, sentinel);
                MinimumPhaseDesigner designer;
                ASSERT_EQ(designer.prepare(n, n), TransformStatus::ok);
                EXPECT_EQ(designer.design(magnitude, window, got), designStepByStep(magnitude, window, want));
                // Comparing bytes tells -0 from +0, and it also covers bins that still hold the
                // sentinel after a refusal.
                EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(Complex)), 0);
            }
        }
    }
    // The setting outlives this test, so it is put back for tests that run later in the process.
    cpu::useBaselineOnly(false);
}

TEST(MinimumPhaseDesigner, DesignNeitherAllocatesNorLocks) {
    constexpr std::size_t n = 8192;
    MinimumPhaseDesigner designer;
    ASSERT_EQ(designer.prepare(n, n), TransformStatus::ok);
    std::vector<float> magnitude(n / 2 + 1), window(n / 2, 1.0f);
    // One bin in seven is 0.5 and the others are 1, so the request is not flat and there is a
    // nonzero phase to compute.
    for (std::size_t k = 0; k < magnitude.size(); ++k) magnitude[k] = 1.0f - 0.5f * static_cast<float>(k % 7 == 0);
    std::vector<Complex> response(n / 2 + 1);
    std::vector<float> bad(magnitude);
    bad[10] = -1.0f;
    // Bins past the transforms' bound take the checked paths, which must not allocate either.
    std::vector<float> loud(magnitude.size(), 1e30f), loudWindow(window.size(), 3e38f);
    // Inputs and output are allocated above, before the watch exists, so they do not enter its
    // counts.
    test::RealtimeWatch watch;
    EXPECT_EQ(designer.design(magnitude, window, response), TransformStatus::ok);
    EXPECT_EQ(designer.design(bad, window, response), TransformStatus::nonFiniteResult);
    EXPECT_EQ(designer.design(loud, window, response), TransformStatus::ok);
    // A first tap near 1e30 times a weight of 3e38 exceeds the float range of about 3.4e38. Both
    // inputs are finite, yet the status is nonFiniteInput because the last transform is handed the
    // infinite product.
    EXPECT_EQ(designer.design(loud, loudWindow, response), TransformStatus::nonFiniteInput);
    EXPECT_TRUE(watch.counts().clean());
}

} // namespace
} // namespace tovin
