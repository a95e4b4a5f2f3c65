#include "dsp/spectral/FftKernels.h"

#include "dsp/spectral/AlignedAllocator.h"
#include "dsp/spectral/Finite.h"
#include "dsp/simd/CpuFeatures.h"
#include "dsp/spectral/VectorMath.h"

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
            EXPECT_TRUE(sameBits(gotPairs.data(), wantPairs.data(), gotPairs.size()))
                << nameOf(width) << " half " << half;
        }
    }
}

// The filter design's passes against the passes they stand for, run one after the other at the
// plain width: the logarithm into an interleaved spectrum and pairsFromSpectrum; the real
// inverse's join, the fold and the split into sample pairs; spectrumFromPairs, the polar form and
// pairsFromSpectrum, with inverseReal's checks on the bins; the join, the window and the split,
// with forwardReal's bound. Every width must give those bits and answers, write the pairs up to
// half / 2 and leave the rest (the zeros the forward transforms rely on) alone. Half sizes from
// the one-pair transform to ones with vector bodies and one-by-one ends.
TEST(FftKernels, DesignPassesGiveThePassByPassBits) {
    constexpr float offset = 1e-6f;
    constexpr float bound = 0x1p96f;
    constexpr float untouched = 99.0f;
    struct Case {
        const char* label;
        float gain;         // the magnitudes: gain times values from 0 to 2
        float spread;       // z's values: -spread .. spread
        float window;       // the window: up to this
        float badMagnitude; // placed at bin 1 (if the case has one)
    };
    const Case cases[] = {
        {"plain", 1.0f, 1.0f, 1.0f, 1.0f},
        {"phases beyond the polynomial's range", 1.0f, 30000.0f, 1.0f, 1.0f},
        {"bins past the bound", 1e30f, 1.0f, 1.0f, 1.0f},
        {"window overflowing", 1.0f, 1e30f, 3e38f, 1.0f},
        {"magnitude cancelling the offset", 1.0f, 1.0f, 1.0f, -offset},
        {"NaN magnitude", 1.0f, 1.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()},
        {"largest magnitude", 1.0f, 1.0f, 1.0f, std::numeric_limits<float>::max()},
    };
    std::mt19937 rng(10);
    for (const Case& c : cases) {
        for (const std::size_t half : {1u, 2u, 4u, 8u, 16u, 32u, 64u, 2048u}) {
            SCOPED_TRACE(std::string(c.label) + ", half " + std::to_string(half));
            std::uniform_real_distribution<float> unit(0.0f, 2.0f), signed_(-1.0f, 1.0f);
            std::vector<float> cosK(half), sinK(half), magnitude(half + 1), window(half), zRe(half), zIm(half);
            for (std::size_t k = 0; k < half; ++k) {
                const double angle = -std::numbers::pi * static_cast<double>(k) / static_cast<double>(half);
                cosK[k] = static_cast<float>(std::cos(angle));
                sinK[k] = static_cast<float>(std::sin(angle));
                zRe[k] = signed_(rng) * c.spread;
                zIm[k] = signed_(rng) * c.spread;
                window[k] = unit(rng) * 0.5f * c.window;
            }
            for (float& m : magnitude) m = unit(rng) * c.gain;
            if (half > 1) magnitude[1] = c.badMagnitude;
            const float scale = 1.0f / static_cast<float>(2 * half);
            const auto split = [half](const std::vector<float>& signal, std::vector<float>& re,
                                      std::vector<float>& im) {
                for (std::size_t p = 0; p < half; ++p) {
                    re[p] = signal[2 * p];
                    im[p] = signal[2 * p + 1];
                }
            };
            const auto joined = [&](const std::vector<float>& re, const std::vector<float>& im) {
                std::vector<float> signal(2 * half);
                fft::joinComplex(fft::Width::one, re.data(), im.data(), reinterpret_cast<Complex*>(signal.data()), half,
                                 scale);
                return signal;
            };
            const auto below = [bound](const std::vector<float>& values) {
                return allMagnitudesBelow(values, bound, fft::Width::one);
            };

            // The passes one after the other.
            bool wantPositive = true;
            std::vector<Complex> logSpectrum(half + 1);
            for (std::size_t k = 0; k <= half; ++k) {
                const float value = magnitude[k] + offset;
                wantPositive &= value > 0.0f && value <= std::numeric_limits<float>::max();
                logSpectrum[k] = {vmath::log(value), 0.0f};
            }
            std::vector<float> wantLogRe(half), wantLogIm(half);
            fft::pairsFromSpectrum(fft::Width::one, logSpectrum.data(), cosK.data(), sinK.data(), half,
                                   wantLogRe.data(), wantLogIm.data());

            std::vector<float> causal = joined(zRe, zIm);
            for (std::size_t j = 1; j < half; ++j) causal[j] *= 2.0f;
            std::fill(causal.begin() + static_cast<std::ptrdiff_t>(half) + 1, causal.end(), 0.0f);
            std::vector<float> wantFoldRe(half), wantFoldIm(half);
            split(causal, wantFoldRe, wantFoldIm);

            std::vector<Complex> polar(half + 1);
            fft::spectrumFromPairs(fft::Width::one, zRe.data(), zIm.data(), cosK.data(), sinK.data(), half,
                                   polar.data());
            for (std::size_t k = 0; k <= half; ++k) {
                float sine;
                float cosine;
                vmath::sinCos(polar[k].imag(), sine, cosine);
                const float m = magnitude[k] + offset;
                polar[k] = {m * cosine, m * sine};
            }
            const std::span<const float> polarParts(reinterpret_cast<const float*>(polar.data()), 2 * (half + 1));
            const fft::PolarChecks wantChecks{allMagnitudesBelow(polarParts, bound, fft::Width::one),
                                              allFinite(polarParts, fft::Width::one),
                                              polar[0].imag() == 0.0f && polar[half].imag() == 0.0f};
            std::vector<float> wantPolarRe(half), wantPolarIm(half);
            fft::pairsFromSpectrum(fft::Width::one, polar.data(), cosK.data(), sinK.data(), half, wantPolarRe.data(),
                                   wantPolarIm.data());

            std::vector<float> truncated = joined(zRe, zIm);
            for (std::size_t j = 0; j < half; ++j) truncated[j] *= window[j];
            std::fill(truncated.begin() + static_cast<std::ptrdiff_t>(half), truncated.end(), 0.0f);
            const bool wantBounded = below(truncated);
            std::vector<float> wantWindowRe(half), wantWindowIm(half);
            split(truncated, wantWindowRe, wantWindowIm);

            // Each fused pass alone, at every width. The fold and window outputs start from
            // markers above half / 2, which must stay; the pass-by-pass values there are zeros.
            const std::size_t written = half / 2 + 1;
            const auto marked = [&](std::vector<float> want) {
                for (std::size_t p = written; p < half; ++p) want[p] = untouched;
                return want;
            };
            for (const fft::Width width : widths()) {
                SCOPED_TRACE(nameOf(width));
                std::vector<float> re(half, untouched), im(half, untouched);
                EXPECT_EQ(fft::logPairs(width, magnitude.data(), offset, cosK.data(), sinK.data(), half, re.data(),
                                        im.data()),
                          wantPositive);
                if (wantPositive) {
                    EXPECT_TRUE(sameBits(re.data(), wantLogRe.data(), half) &&
                                sameBits(im.data(), wantLogIm.data(), half));
                }

                std::vector<float> foldRe(half, untouched), foldIm(half, untouched);
                if (half > 1) foldIm[half / 2] = 0.0f; // never written: the zero it holds from preparation
                fft::foldCepstrum(width, zRe.data(), zIm.data(), scale, half, foldRe.data(), foldIm.data());
                std::vector<float> expectRe = marked(wantFoldRe), expectIm = marked(wantFoldIm);
                EXPECT_TRUE(sameBits(foldRe.data(), expectRe.data(), half) &&
                            sameBits(foldIm.data(), expectIm.data(), half));

                const fft::PolarChecks checks =
                    fft::polarPairs(width, zRe.data(), zIm.data(), magnitude.data(), offset, cosK.data(), sinK.data(),
                                    half, bound, re.data(), im.data());
                EXPECT_EQ(checks.bounded, wantChecks.bounded);
                EXPECT_EQ(checks.finite, wantChecks.finite);
                EXPECT_EQ(checks.realEnds, wantChecks.realEnds);
                EXPECT_TRUE(sameBits(re.data(), wantPolarRe.data(), half) &&
                            sameBits(im.data(), wantPolarIm.data(), half));

                std::fill(foldRe.begin(), foldRe.end(), untouched);
                std::fill(foldIm.begin(), foldIm.end(), untouched);
                if (half > 1) foldIm[half / 2] = 0.0f;
                EXPECT_EQ(fft::windowPairs(width, zRe.data(), zIm.data(), scale, window.data(), half, bound,
                                           foldRe.data(), foldIm.data()),
                          wantBounded);
                expectRe = marked(wantWindowRe);
                expectIm = marked(wantWindowIm);
                EXPECT_TRUE(sameBits(foldRe.data(), expectRe.data(), half) &&
                            sameBits(foldIm.data(), expectIm.data(), half));
            }
        }
    }
}

TEST(FftKernels, EveryWidthGivesTheWrittenOutBitsInSinglePrecision) { expectSameBitsAtEveryWidth<float>(65536); }

TEST(FftKernels, EveryWidthGivesTheWrittenOutBitsInDoublePrecision) { expectSameBitsAtEveryWidth<double>(16384); }

} // namespace
} // namespace tovin
