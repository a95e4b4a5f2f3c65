#include "dsp/spectral/FftKernels.h"

#include "dsp/spectral/AlignedAllocator.h"
#include "dsp/spectral/CpuFeatures.h"
#include "dsp/spectral/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace tovin {
namespace {

using Complex = std::complex<float>;

// Every width this processor runs: the plain loop and the baseline vectors always, the 32-byte
// vectors where the processor has AVX2.
std::vector<fft::Width> widths() {
    std::vector<fft::Width> list{fft::Width::one, fft::Width::narrow};
    if (cpu::hasAvx2()) list.push_back(fft::Width::wide);
    return list;
}

const char* nameOf(fft::Width width) {
    switch (width) {
    case fft::Width::one: return "one";
    case fft::Width::narrow: return "narrow";
    default: return "wide";
    }
}

// Positive floats from the subnormal range up to the largest, log-uniformly, plus values around 1
// where ln crosses zero.
std::vector<float> positiveValues() {
    std::vector<float> v{1.0f,
                         std::nextafter(1.0f, 0.0f),
                         std::nextafter(1.0f, 2.0f),
                         0.70710677f,
                         0.70710683f,
                         1e-13f,
                         std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::min(),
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
    for (const fft::Width width : widths()) {
        SCOPED_TRACE(nameOf(width));
        std::vector<Complex> out(values.size(), Complex{7.0f, 7.0f});
        fft::logToSpectrum(width, values.data(), out.data(), values.size());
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
    for (const fft::Width width : widths()) {
        SCOPED_TRACE(nameOf(width));
        std::vector<Complex> spectrum(phases.size());
        for (std::size_t k = 0; k < phases.size(); ++k) spectrum[k] = {123.0f, phases[k]};
        fft::polarFromPhase(width, magnitude.data(), spectrum.data(), spectrum.size());
        for (std::size_t k = 0; k < phases.size(); ++k) {
            const std::complex<double> exact =
                std::polar(static_cast<double>(magnitude[k]), static_cast<double>(phases[k]));
            // A few units of the magnitude: the phase itself carries no more precision than that.
            const double tolerance = 4.0 * magnitude[k] * std::numeric_limits<float>::epsilon();
            ASSERT_NEAR(spectrum[k].real(), exact.real(), tolerance) << "phase " << phases[k];
            ASSERT_NEAR(spectrum[k].imag(), exact.imag(), tolerance) << "phase " << phases[k];
        }
    }
}

// The copies out of the work arrays: every entry, through the vector bodies and their tails, and
// nothing beyond.
TEST(FftKernels, CopiesOutOfSplitArraysCoverEveryEntryOnce) {
    for (const fft::Width width : widths()) {
        for (const std::size_t count : {1u, 3u, 8u, 9u, 16u, 17u, 2049u}) {
            std::vector<float> re(count), im(count);
            for (std::size_t k = 0; k < count; ++k) {
                re[k] = static_cast<float>(k) + 0.25f;
                im[k] = -static_cast<float>(k) - 0.5f;
            }
            for (const float factor : {1.0f, 0.125f}) {
                std::vector<Complex> out(count + 1, Complex{99.0f, 99.0f});
                fft::joinComplex(width, re.data(), im.data(), out.data(), count, factor);
                for (std::size_t k = 0; k < count; ++k) {
                    ASSERT_EQ(out[k], Complex(re[k] * factor, im[k] * factor))
                        << nameOf(width) << " count " << count << " entry " << k;
                }
                EXPECT_EQ(out[count], Complex(99.0f, 99.0f)) << nameOf(width) << " count " << count;
            }
        }
    }
}

// The overlap-add must round once per sample: these operands cancel to 2^-24 when fused and to 0
// when the product is rounded first. Lengths cover the 8-lane body and its scalar tail.
TEST(FftKernels, MultiplyAddIsFusedAndReportsOverflow) {
    constexpr float gain = 1.0f + 0x1p-12f;
    for (const fft::Width width : widths()) {
        const auto multiplyAdd = [width](float* accumulator, const float* source, std::size_t count, float g) {
            return fft::multiplyAdd(width, accumulator, source, count, g);
        };
        for (const std::size_t length : {1u, 8u, 13u}) {
            std::vector<float> accumulator(length, -(1.0f + 0x1p-11f));
            const std::vector<float> source(length, 1.0f + 0x1p-12f);
            EXPECT_TRUE(multiplyAdd(accumulator.data(), source.data(), length, gain));
            for (std::size_t i = 0; i < length; ++i)
                EXPECT_EQ(accumulator[i], 0x1p-24f) << "length " << length << " at " << i;

            std::vector<float> loud(length, std::numeric_limits<float>::max());
            EXPECT_FALSE(multiplyAdd(loud.data(), source.data(), length, std::numeric_limits<float>::max()))
                << "length " << length;
        }
    }
}

// The polar form and the logarithm give the same bits at every width: one set of
// transcendentals, whatever the processor.
TEST(FftKernels, ElementwiseKernelsGiveTheSameBitsAtEveryWidth) {
    const std::vector<float> values = positiveValues();
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> phase(-40.0f, 40.0f);
    std::vector<Complex> phases(values.size());
    for (Complex& c : phases) c = {0.0f, phase(rng)};
    phases[7] = {0.0f, 9000.0f}; // beyond the polynomial's range: the library, lane by lane
    std::vector<Complex> logReference(values.size()), polarReference = phases;
    fft::logToSpectrum(fft::Width::one, values.data(), logReference.data(), values.size());
    fft::polarFromPhase(fft::Width::one, values.data(), polarReference.data(), values.size());
    for (const fft::Width width : widths()) {
        std::vector<Complex> logs(values.size()), polar = phases;
        fft::logToSpectrum(width, values.data(), logs.data(), values.size());
        fft::polarFromPhase(width, values.data(), polar.data(), values.size());
        EXPECT_EQ(std::memcmp(logs.data(), logReference.data(), logs.size() * sizeof(Complex)), 0) << nameOf(width);
        EXPECT_EQ(std::memcmp(polar.data(), polarReference.data(), polar.size() * sizeof(Complex)), 0) << nameOf(width);
    }
}

// Tables in the plan's layout.
template <class T>
struct TestTables {
    explicit TestTables(std::size_t n) : twiddleCos(n - 1), twiddleSin(n - 1), bitReverse(n) {
        fft::fillTables(n, twiddleCos.data(), twiddleSin.data(), bitReverse.data());
    }
    fft::TransformTables<T> view() const {
        return {bitReverse.size(), twiddleCos.data(), twiddleSin.data(), bitReverse.data()};
    }
    AlignedVector<T> twiddleCos;
    AlignedVector<T> twiddleSin;
    AlignedVector<std::uint32_t> bitReverse;
};

// The transform as written out: one pass per stage, each butterfly on its own. In the stages of
// half-span 1, 2 and 4 the twiddles 1 and -i are exact; every other butterfly takes its table
// twiddle, each part of the product one multiply-add onto the other rounded product (fused in
// single precision).
float multiplyAdd(float a, float b, float c) { return vmath::fusedMultiplyAdd(a, b, c); }
double multiplyAdd(double a, double b, double c) { return a * b + c; }

template <class T>
void writtenOut(const fft::TransformTables<T>& t, const T* sourceRe, const T* sourceIm, bool inverse,
                std::vector<T>& re, std::vector<T>& im) {
    const std::size_t n = t.size;
    for (std::size_t j = 0; j < n; ++j) {
        re[j] = sourceRe[t.bitReverse[j]];
        im[j] = sourceIm != nullptr ? sourceIm[t.bitReverse[j]] : T{0};
    }
    for (std::size_t f = 1; f < n; f *= 2) {
        for (std::size_t g = 0; g < n; g += 2 * f) {
            for (std::size_t k = 0; k < f; ++k) {
                const std::size_t a = g + k;
                const std::size_t b = a + f;
                T tr = re[b];
                T ti = im[b];
                if (f <= 4 && k > 0 && 2 * k == f) { // -i forward, +i inverse
                    tr = inverse ? -im[b] : im[b];
                    ti = inverse ? re[b] : -re[b];
                } else if (f > 4 || k > 0) {
                    const T c = t.twiddleCos[f - 1 + k];
                    const T s = t.twiddleSin[f - 1 + k];
                    tr = inverse ? multiplyAdd(c, re[b], s * im[b]) : multiplyAdd(c, re[b], -(s * im[b]));
                    ti = inverse ? multiplyAdd(c, im[b], -(s * re[b])) : multiplyAdd(c, im[b], s * re[b]);
                }
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] = re[a] + tr;
                im[a] = im[a] + ti;
            }
        }
    }
}

template <class T>
bool sameBits(const T* a, const T* b, std::size_t n) {
    return std::memcmp(a, b, n * sizeof(T)) == 0;
}

// Every size, both directions, real and complex sources, results left in the work arrays or
// stored scaled into the caller's (unaligned) arrays: every width, with its first pass, stage
// pairs and cache blocks, gives exactly the written-out transform's bits, in single and in
// double precision.
template <class T>
void expectSameBitsAtEveryWidth(std::size_t largest) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<T> dist(-1, 1);
    for (std::size_t n = 2; n <= largest; n *= 2) {
        const TestTables<T> tables(n);
        const fft::TransformTables<T> t = tables.view();
        std::vector<T> sourceRe(n), sourceIm(n);
        for (std::size_t i = 0; i < n; ++i) {
            sourceRe[i] = dist(rng);
            sourceIm[i] = dist(rng);
        }
        for (const bool inverse : {false, true}) {
            for (const bool realSource : {false, true}) {
                for (const bool toCaller : {false, true}) {
                    const T* im = realSource ? nullptr : sourceIm.data();
                    const T scale = inverse ? T{1} / static_cast<T>(n) : T{1};
                    const auto run = [&](fft::Width width, AlignedVector<T>& workRe, AlignedVector<T>& workIm,
                                         std::vector<T>& outRe, std::vector<T>& outIm) {
                        // One value in, so the caller's arrays are not 32-byte aligned.
                        const fft::TransformOutput<T> out =
                            toCaller ? fft::TransformOutput<T>{outRe.data() + 1, outIm.data() + 1, scale}
                                     : fft::TransformOutput<T>{};
                        fft::transform(width, t, sourceRe.data(), im, workRe.data(), workIm.data(), inverse, out);
                        return toCaller ? std::pair<const T*, const T*>{outRe.data() + 1, outIm.data() + 1}
                                        : std::pair<const T*, const T*>{workRe.data(), workIm.data()};
                    };
                    std::vector<T> refRe(n), refIm(n);
                    writtenOut(t, sourceRe.data(), im, inverse, refRe, refIm);
                    if (toCaller) {
                        for (std::size_t j = 0; j < n; ++j) {
                            refRe[j] *= scale;
                            refIm[j] *= scale;
                        }
                    }
                    const T* wantRe = refRe.data();
                    const T* wantIm = refIm.data();
                    for (const fft::Width width : widths()) {
                        AlignedVector<T> workRe(n), workIm(n);
                        std::vector<T> outRe(n + 1), outIm(n + 1);
                        const auto [gotRe, gotIm] = run(width, workRe, workIm, outRe, outIm);
                        EXPECT_TRUE(sameBits(gotRe, wantRe, n) && sameBits(gotIm, wantIm, n))
                            << nameOf(width) << " N " << n << (inverse ? " inverse" : " forward")
                            << (realSource ? " real" : " complex") << (toCaller ? " to caller" : " in place");
                    }
                }
            }
        }
    }
}

// The real transforms' forward load straight from sample pairs gives the bits of the same values
// loaded from split arrays, at every width and size.
TEST(FftKernels, PairSourceGivesTheSplitSourceBits) {
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (std::size_t n = 2; n <= 32768; n *= 2) {
        const TestTables<float> tables(n);
        std::vector<float> pairs(2 * n), sourceRe(n), sourceIm(n);
        for (std::size_t i = 0; i < n; ++i) {
            sourceRe[i] = pairs[2 * i] = dist(rng);
            sourceIm[i] = pairs[2 * i + 1] = dist(rng);
        }
        AlignedVector<float> wantRe(n), wantIm(n);
        fft::transform(fft::Width::one, tables.view(), sourceRe.data(), sourceIm.data(), wantRe.data(), wantIm.data(),
                       false);
        for (const fft::Width width : widths()) {
            AlignedVector<float> re(n), im(n);
            fft::transformPairs(width, tables.view(), pairs.data(), re.data(), im.data());
            EXPECT_TRUE(sameBits(re.data(), wantRe.data(), n) && sameBits(im.data(), wantIm.data(), n))
                << nameOf(width) << " N " << n;
        }
    }
}

// The packing passes give the plain loop's bits at every width, over half sizes that run only the
// scalar ends, the vector bodies and both, and write exactly their own entries.
TEST(FftKernels, PackingPassesGiveTheSameBitsAtEveryWidth) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (const std::size_t half : {1u, 2u, 4u, 8u, 9u, 16u, 17u, 2048u}) {
        std::vector<float> cosK(half), sinK(half), zRe(half), zIm(half);
        for (std::size_t k = 0; k < half; ++k) {
            const double angle = -std::numbers::pi * static_cast<double>(k) / static_cast<double>(half);
            cosK[k] = static_cast<float>(std::cos(angle));
            sinK[k] = static_cast<float>(std::sin(angle));
            zRe[k] = dist(rng);
            zIm[k] = dist(rng);
        }
        std::vector<Complex> bins(half + 1);
        for (Complex& c : bins) c = {dist(rng), dist(rng)};
        const auto spectrumAt = [&](fft::Width width) {
            std::vector<Complex> out(half + 2, Complex{99.0f, 99.0f});
            fft::spectrumFromPairs(width, zRe.data(), zIm.data(), cosK.data(), sinK.data(), half, out.data());
            return out;
        };
        const auto pairsAt = [&](fft::Width width) {
            std::vector<float> re(half + 1, 99.0f), im(half + 1, 99.0f);
            fft::pairsFromSpectrum(width, bins.data(), cosK.data(), sinK.data(), half, re.data(), im.data());
            re.insert(re.end(), im.begin(), im.end());
            return re;
        };
        const std::vector<Complex> wantSpectrum = spectrumAt(fft::Width::one);
        const std::vector<float> wantPairs = pairsAt(fft::Width::one);
        EXPECT_EQ(wantSpectrum[half + 1], Complex(99.0f, 99.0f)) << "half " << half;
        EXPECT_EQ(wantPairs[half], 99.0f) << "half " << half;
        EXPECT_EQ(wantPairs.back(), 99.0f) << "half " << half;
        for (const fft::Width width : widths()) {
            const std::vector<Complex> gotSpectrum = spectrumAt(width);
            const std::vector<float> gotPairs = pairsAt(width);
            EXPECT_TRUE(sameBits(reinterpret_cast<const float*>(gotSpectrum.data()),
                                 reinterpret_cast<const float*>(wantSpectrum.data()), 2 * gotSpectrum.size()))
                << nameOf(width) << " half " << half;
            EXPECT_TRUE(sameBits(gotPairs.data(), wantPairs.data(), gotPairs.size())) << nameOf(width) << " half " << half;
        }
    }
}

TEST(FftKernels, EveryWidthGivesTheWrittenOutBitsInSinglePrecision) { expectSameBitsAtEveryWidth<float>(65536); }

TEST(FftKernels, EveryWidthGivesTheWrittenOutBitsInDoublePrecision) { expectSameBitsAtEveryWidth<double>(16384); }

} // namespace
} // namespace tovin
