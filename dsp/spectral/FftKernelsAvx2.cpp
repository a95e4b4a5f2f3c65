// The 32-byte forms of the transform and elementwise kernels (compiled for AVX2 with FMA, as
// every *Avx2.cpp). The bodies are the shared ones (FftButterflies.h, FftLoops.h), inlined here
// (flatten), so no out-of-line copy of a shared inline function is made with AVX2 instructions.

#include "dsp/spectral/FftButterflies.h"
#include "dsp/spectral/FftKernels.h"
#include "dsp/spectral/FftLoops.h"
#include "dsp/spectral/Finite.h"

#include <immintrin.h>

namespace tovin::fft {

// Runs the spectral kernels eight floats, or four doubles, at a time: whole transforms, the passes
// between real signals and half-size complex ones, the filter design's steps and a multiply-add.
// Except for the multiply-add, each function only picks the lane type, the entry count and the
// body; the shared templates do the looping and finish leftovers. Those that return int give the
// largest mark of their bins, and the multiply-add returns whether its sums are finite, so the
// caller must test these results after the outputs are written.
__attribute__((flatten)) void transformWide(const TransformTables<float>& tables, const float* sourceRe,
                                            const float* sourceIm, float* re, float* im, bool inverse,
                                            const TransformOutput<float>& output) noexcept {
    butterflies::runEither<butterflies::Float8>(tables, sourceRe, sourceIm, re, im, inverse, output);
}

__attribute__((flatten)) void transformWide(const TransformTables<double>& tables, const double* sourceRe,
                                            const double* sourceIm, double* re, double* im, bool inverse,
                                            const TransformOutput<double>& output) noexcept {
    butterflies::runEither<butterflies::Double4>(tables, sourceRe, sourceIm, re, im, inverse, output);
}

__attribute__((flatten)) void transformPairsWide(const TransformTables<float>& tables, const float* pairs, float* re,
                                                 float* im) noexcept {
    // The tables are those of the half-size transform: N real samples are N / 2 points, so pairs
    // holds N floats.
    butterflies::runPairs<butterflies::Float8>(tables, pairs, re, im);
}

__attribute__((flatten)) void joinComplexWide(const float* re, const float* im, std::complex<float>* spectrum,
                                              std::size_t count, float factor) noexcept {
    loops::run<vmath::Float8>(count, loops::JoinComplex{re, im, reinterpret_cast<float*>(spectrum), factor});
}

__attribute__((flatten)) void spectrumFromPairsWide(const float* zRe, const float* zIm, const float* cosK,
                                                    const float* sinK, std::size_t half,
                                                    std::complex<float>* spectrum) noexcept {
    // The body works on bin j + 1, so this fills bins 1 to half - 1 and leaves 0 and half alone.
    // With half = 16, the first vector takes bins 1 to 8 and their mirrors 15 down to 8, then bins
    // 9 to 15 go singly. A half of 0 would wrap the count.
    loops::run<vmath::Float8>(half - 1,
                              loops::SpectrumFromPairs{zRe, zIm, cosK, sinK, half, reinterpret_cast<float*>(spectrum)});
}

__attribute__((flatten)) void pairsFromSpectrumWide(const std::complex<float>* spectrum, const float* cosK,
                                                    const float* sinK, std::size_t half, float* zRe,
                                                    float* zIm) noexcept {
    loops::run<vmath::Float8>(
        half - 1, loops::PairsFromSpectrum{reinterpret_cast<const float*>(spectrum), cosK, sinK, half, zRe, zIm});
}

__attribute__((flatten)) int logPairsWide(const float* magnitude, float offset, const float* cosK, const float* sinK,
                                          std::size_t half, float* zRe, float* zIm) noexcept {
    // Returns 1 if a bin from 1 to half - 1 has magnitude + offset not positive and finite, else
    // 0. With half = 32, one vector takes bins 1 to 8 and the closing one 9 to 16, each with its
    // mirrors.
    return loops::runMirrored<vmath::Float8>(half, loops::LogPairs{magnitude, offset, cosK, sinK, half, zRe, zIm});
}

__attribute__((flatten)) void foldCepstrumWide(const float* re, const float* im, float scale, std::size_t half,
                                               float* foldRe, float* foldIm) noexcept {
    // Fills pairs 1 to half / 2 - 1 only; half must be at least 2, or the unsigned count wraps.
    loops::run<vmath::Float8>(half / 2 - 1, loops::FoldCepstrum{re, im, scale, foldRe, foldIm});
}

__attribute__((flatten)) int polarPairsWide(const float* zRe, const float* zIm, const float* magnitude, float offset,
                                            const float* cosK, const float* sinK, std::size_t half, float* outRe,
                                            float* outIm) noexcept {
    // The closing vector may compute bins a second time, so the outputs must not overlap the
    // inputs. A result of 0x7f800000 or more means an infinity or a NaN.
    return loops::runMirrored<vmath::Float8>(
        half, loops::PolarPairs{zRe, zIm, magnitude, offset, cosK, sinK, half, outRe, outIm});
}

__attribute__((flatten)) int windowPairsWide(const float* re, const float* im, float scale, const float* window,
                                             std::size_t half, float* foldRe, float* foldIm) noexcept {
    return loops::runMarked<vmath::Float8>(half / 2, loops::WindowPairs{re, im, scale, window, foldRe, foldIm});
}

// The processor's FMA rounds once, exactly as the emulation of the other widths.
__attribute__((flatten)) bool multiplyAddWide(float* accumulator, const float* source, std::size_t count,
                                              float gain) noexcept {
    const __m256 g = _mm256_set1_ps(gain);
    const __m256i exponent = _mm256_set1_epi32(0x7f800000);
    __m256i bad = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 sum = _mm256_fmadd_ps(g, _mm256_loadu_ps(source + i), _mm256_loadu_ps(accumulator + i));
        _mm256_storeu_ps(accumulator + i, sum);
        // An exponent field of all ones marks an infinity or a NaN; such lanes stay set in bad.
        bad = _mm256_or_si256(bad, _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_castps_si256(sum), exponent), exponent));
    }
    for (; i < count; ++i) {
        // Fused like the vector lanes, so an entry's rounding doesn't depend on its position.
        accumulator[i] =
            _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(gain), _mm_set_ss(source[i]), _mm_set_ss(accumulator[i])));
    }
    // The tail never entered bad, so it is tested here: with count = 19, entries 16 to 18.
    return _mm256_testz_si256(bad, bad) &&
           allFinite(std::span<const float>(accumulator + (count & ~std::size_t{7}), count & 7));
}

} // namespace tovin::fft
