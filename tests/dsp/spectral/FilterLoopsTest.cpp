/*
 * Compares the vector forms of two per-bin filter passes, a gain curve and a complex product, with
 * plain loops written in the test. widths() collects function pointers for the lane counts the CPU
 * can run, and the single test drives them all over the same seeded data. Results must agree bit
 * for bit, and the returned bool must turn false when a non-finite value arises.
 */
#include "dsp/spectral/FilterLoops.h"

#include "dsp/simd/CpuFeatures.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <limits>
#include <vector>

namespace tovin {
namespace {

namespace loops = filterLoops;
using Complex = std::complex<float>;

// A null spectrum pointer marks a width that has no such pass in the list, so it must be tested
// before the call.
struct Widths {
    const char* label;
    bool (*curve)(const float*, float, float, float*, std::size_t);
    bool (*spectrum)(const Complex*, const Complex*, Complex*, std::size_t);
};

std::vector<Widths> widths() {
    std::vector<Widths> list{{"one lane", loops::filterCurve<float>, nullptr},
                             {"four lanes", loops::filterCurve<loops::Float4>, loops::filterSpectrum<loops::Float4>}};
    // Running AVX2 instructions on a CPU without them ends the process, so the wide passes are
    // listed only after this check.
    if (cpu::hasAvx2()) list.push_back({"eight lanes", loops::filterCurveWide, loops::filterSpectrumWide});
    return list;
}

// Comparing bytes tells -0.0 from 0.0, which == would not. The sizes are compared first, so memcmp
// stays inside both vectors.
template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// Every width gives the bits of the passes written one bin at a time, at bin counts with and
// without a tail after the last full vector, and reports a non-finite result wherever it falls.
TEST(FilterLoops, EveryWidthMatchesThePlainLoopAndFindsNonFiniteResults) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // Three bins do not fill a vector of four, 16 divides evenly by four and eight, and 2049
    // leaves one bin over for both.
    for (const std::size_t bins : {std::size_t{3}, std::size_t{16}, std::size_t{2049}}) {
        auto noise = test::SeededNoise<float>::uniform(7);
        std::vector<float> gain(bins);
        std::vector<Complex> x(bins), h(bins);
        for (std::size_t k = 0; k < bins; ++k) {
            gain[k] = noise();
            x[k] = {noise(), noise()};
            h[k] = {noise(), noise()};
        }
        const float unity = 0.75f, g = -0.5f;
        std::vector<float> plainCurve(bins);
        std::vector<Complex> plainSpectrum(bins);
        for (std::size_t k = 0; k < bins; ++k) {
            plainCurve[k] = unity + g * gain[k];
            const float xr = x[k].real(), xi = x[k].imag(), hr = h[k].real(), hi = h[k].imag();
            // The order of operations matters for equal bits: a fused multiply-add rounds once
            // where this rounds twice, so using one on either side could break the match.
            plainSpectrum[k] = {xr * hr - xi * hi, xr * hi + xi * hr};
        }
        for (const Widths& w : widths()) {
            std::vector<float> curve(bins);
            EXPECT_TRUE(w.curve(gain.data(), unity, g, curve.data(), bins)) << w.label << " bins " << bins;
            EXPECT_TRUE(sameBits(curve, plainCurve)) << w.label << " bins " << bins;
            // The last bin lies in the tail for 2049 bins and in the final full vector for 16.
            for (const std::size_t bad : {std::size_t{0}, bins - 1}) {
                std::vector<float> badGain = gain;
                badGain[bad] = nan;
                EXPECT_FALSE(w.curve(badGain.data(), unity, g, curve.data(), bins)) << w.label << " bad " << bad;
            }
            if (w.spectrum == nullptr) continue;
            std::vector<Complex> y(bins);
            EXPECT_TRUE(w.spectrum(x.data(), h.data(), y.data(), bins)) << w.label << " bins " << bins;
            EXPECT_TRUE(sameBits(y, plainSpectrum)) << w.label << " bins " << bins;
            for (const std::size_t bad : {std::size_t{0}, bins - 1}) {
                std::vector<Complex> badH = h;
                // Infinity times a finite part gives infinity, or NaN if that part is zero, so the
                // product is non-finite either way.
                badH[bad] = {std::numeric_limits<float>::infinity(), 0.0f};
                EXPECT_FALSE(w.spectrum(x.data(), badH.data(), y.data(), bins)) << w.label << " bad " << bad;
            }
        }
    }
}

} // namespace
} // namespace tovin
