#include "dsp/spectral/FftKernels.h"

#include "dsp/spectral/AlignedAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <numbers>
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

// The vector kernels as they were with one load/store pass per stage: the reference that the
// stage pairing must reproduce bit for bit.
namespace perStage {

template <bool Inverse>
__attribute__((target("avx2,fma"))) void butterfly(__m256 c, __m256 s, __m256& rm, __m256& im, __m256& rn,
                                                   __m256& in) {
    const __m256 tr = Inverse ? _mm256_fmadd_ps(c, rn, _mm256_mul_ps(s, in)) : _mm256_fmsub_ps(c, rn, _mm256_mul_ps(s, in));
    const __m256 ti = Inverse ? _mm256_fmsub_ps(c, in, _mm256_mul_ps(s, rn)) : _mm256_fmadd_ps(c, in, _mm256_mul_ps(s, rn));
    const __m256 r = rm;
    const __m256 i = im;
    rm = _mm256_add_ps(r, tr);
    im = _mm256_add_ps(i, ti);
    rn = _mm256_sub_ps(r, tr);
    in = _mm256_sub_ps(i, ti);
}

// One 8-lane stage of half-span f over `size` samples; the results go to (outRe, outIm) times
// `scale`, which may be the work arrays themselves.
template <bool Inverse>
__attribute__((target("avx2,fma"))) void stageAvx2(float* re, float* im, std::size_t size, std::size_t f,
                                                   const fft::TransformTables& t, float* outRe, float* outIm,
                                                   float scale) {
    const __m256 scale8 = _mm256_set1_ps(scale);
    for (std::size_t g = 0; g < size; g += 2 * f) {
        for (std::size_t k = 0; k < f; k += 8) {
            const std::size_t m = g + k;
            const std::size_t n = m + f;
            __m256 ar = _mm256_load_ps(re + m);
            __m256 ai = _mm256_load_ps(im + m);
            __m256 br = _mm256_load_ps(re + n);
            __m256 bi = _mm256_load_ps(im + n);
            butterfly<Inverse>(_mm256_loadu_ps(t.twiddleCos + f - 1 + k), _mm256_loadu_ps(t.twiddleSin + f - 1 + k), ar,
                               ai, br, bi);
            if (outRe == re) {
                _mm256_store_ps(re + m, ar);
                _mm256_store_ps(im + m, ai);
                _mm256_store_ps(re + n, br);
                _mm256_store_ps(im + n, bi);
            } else {
                _mm256_storeu_ps(outRe + m, _mm256_mul_ps(ar, scale8));
                _mm256_storeu_ps(outIm + m, _mm256_mul_ps(ai, scale8));
                _mm256_storeu_ps(outRe + n, _mm256_mul_ps(br, scale8));
                _mm256_storeu_ps(outIm + n, _mm256_mul_ps(bi, scale8));
            }
        }
    }
}

template <bool Inverse>
void stageSse2(float* re, float* im, std::size_t size, std::size_t f, const fft::TransformTables& t) {
    for (std::size_t g = 0; g < size; g += 2 * f) {
        for (std::size_t k = 0; k < f; k += 4) {
            const std::size_t m = g + k;
            const std::size_t n = m + f;
            const __m128 c = _mm_loadu_ps(t.twiddleCos + f - 1 + k);
            const __m128 s = _mm_loadu_ps(t.twiddleSin + f - 1 + k);
            const __m128 xr = _mm_load_ps(re + n);
            const __m128 xi = _mm_load_ps(im + n);
            const __m128 tr = Inverse ? _mm_add_ps(_mm_mul_ps(c, xr), _mm_mul_ps(s, xi))
                                      : _mm_sub_ps(_mm_mul_ps(c, xr), _mm_mul_ps(s, xi));
            const __m128 ti = Inverse ? _mm_sub_ps(_mm_mul_ps(c, xi), _mm_mul_ps(s, xr))
                                      : _mm_add_ps(_mm_mul_ps(c, xi), _mm_mul_ps(s, xr));
            const __m128 ar = _mm_load_ps(re + m);
            const __m128 ai = _mm_load_ps(im + m);
            _mm_store_ps(re + n, _mm_sub_ps(ar, tr));
            _mm_store_ps(im + n, _mm_sub_ps(ai, ti));
            _mm_store_ps(re + m, _mm_add_ps(ar, tr));
            _mm_store_ps(im + m, _mm_add_ps(ai, ti));
        }
    }
}

void transformAvx2(const fft::TransformTables& t, const float* sourceRe, const float* sourceIm, float* re, float* im,
                   bool inverse, const fft::TransformOutput& output) {
    if (t.size < 64) {
        fft::transformSse2(t, sourceRe, sourceIm, re, im, inverse, output);
        return;
    }
    const auto stage = inverse ? stageAvx2<true> : stageAvx2<false>;
    fft::firstStagesAvx2(t, sourceRe, sourceIm, re, im, inverse);
    const std::size_t last = t.size / 2;
    for (std::size_t f = 8; f < last; f *= 2) stage(re, im, t.size, f, t, re, im, 1.0f);
    if (output.re != nullptr) {
        stage(re, im, t.size, last, t, output.re, output.im, output.scale);
    } else {
        stage(re, im, t.size, last, t, re, im, 1.0f);
    }
}

void transformSse2(const fft::TransformTables& t, const float* sourceRe, const float* sourceIm, float* re, float* im,
                   bool inverse, const fft::TransformOutput& output) {
    if (t.size < 16) {
        fft::transformScalar(t, sourceRe, sourceIm, re, im, inverse, output);
        return;
    }
    fft::firstStagesSse2(t, sourceRe, sourceIm, re, im, inverse);
    for (std::size_t f = 4; f < t.size; f *= 2) (inverse ? stageSse2<true> : stageSse2<false>)(re, im, t.size, f, t);
    if (output.re == nullptr) return;
    for (std::size_t j = 0; j < t.size; ++j) {
        output.re[j] = re[j] * output.scale;
        output.im[j] = im[j] * output.scale;
    }
}

} // namespace perStage

// Tables in the plan's layout (any values would do here: both kernels read the same ones).
struct TestTables {
    explicit TestTables(std::size_t n) : twiddleCos(n - 1), twiddleSin(n - 1), bitReverse(n) {
        std::size_t bits = 0;
        while ((std::size_t{1} << bits) < n) ++bits;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t r = 0;
            for (std::size_t b = 0; b < bits; ++b) r |= static_cast<std::uint32_t>((i >> b) & 1u) << (bits - 1 - b);
            bitReverse[i] = r;
        }
        for (std::size_t f = 1; f < n; f *= 2) {
            for (std::size_t k = 0; k < f; ++k) {
                const double angle = -std::numbers::pi * static_cast<double>(k) / static_cast<double>(f);
                twiddleCos[f - 1 + k] = static_cast<float>(std::cos(angle));
                twiddleSin[f - 1 + k] = static_cast<float>(std::sin(angle));
            }
        }
    }
    fft::TransformTables view() const { return {bitReverse.size(), twiddleCos.data(), twiddleSin.data(), bitReverse.data()}; }
    AlignedVector<float> twiddleCos;
    AlignedVector<float> twiddleSin;
    AlignedVector<std::uint32_t> bitReverse;
};

bool sameBits(const float* a, const float* b, std::size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

// Every size, both directions, real and complex sources, results left in the work arrays or
// stored scaled into the caller's (unaligned) arrays, which also covers each way the stages can
// pair up with an odd stage left over.
TEST(FftKernels, PairedStagesGiveTheSameBitsAsOnePassPerStage) {
    using Transform = void (*)(const fft::TransformTables&, const float*, const float*, float*, float*, bool,
                               const fft::TransformOutput&);
    struct Case {
        const char* name;
        Transform kernel;
        Transform reference;
    };
    std::vector<Case> cases{{"sse2", fft::transformSse2, perStage::transformSse2}};
    if (fft::avx2Supported()) cases.push_back({"avx2", fft::transformAvx2, perStage::transformAvx2});
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (std::size_t n = 2; n <= 65536; n *= 2) {
        const TestTables tables(n);
        const fft::TransformTables t = tables.view();
        std::vector<float> sourceRe(n), sourceIm(n);
        for (std::size_t i = 0; i < n; ++i) {
            sourceRe[i] = dist(rng);
            sourceIm[i] = dist(rng);
        }
        for (const Case& kernel : cases) {
            for (const bool inverse : {false, true}) {
                for (const bool realSource : {false, true}) {
                    for (const bool toCaller : {false, true}) {
                        const float* im = realSource ? nullptr : sourceIm.data();
                        AlignedVector<float> workRe(n), workIm(n), refRe(n), refIm(n);
                        // One float in, so the caller's arrays are not 32-byte aligned.
                        std::vector<float> outRe(n + 1), outIm(n + 1), refOutRe(n + 1), refOutIm(n + 1);
                        const float scale = inverse ? 1.0f / static_cast<float>(n) : 1.0f;
                        const fft::TransformOutput out =
                            toCaller ? fft::TransformOutput{outRe.data() + 1, outIm.data() + 1, scale} : fft::TransformOutput{};
                        const fft::TransformOutput refOut =
                            toCaller ? fft::TransformOutput{refOutRe.data() + 1, refOutIm.data() + 1, scale}
                                     : fft::TransformOutput{};
                        kernel.kernel(t, sourceRe.data(), im, workRe.data(), workIm.data(), inverse, out);
                        kernel.reference(t, sourceRe.data(), im, refRe.data(), refIm.data(), inverse, refOut);
                        const float* gotRe = toCaller ? out.re : workRe.data();
                        const float* gotIm = toCaller ? out.im : workIm.data();
                        const float* wantRe = toCaller ? refOut.re : refRe.data();
                        const float* wantIm = toCaller ? refOut.im : refIm.data();
                        EXPECT_TRUE(sameBits(gotRe, wantRe, n) && sameBits(gotIm, wantIm, n))
                            << kernel.name << " N " << n << (inverse ? " inverse" : " forward") << (realSource ? " real" : " complex")
                            << (toCaller ? " to caller" : " in place");
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace tovin
