// The 32-byte forms of the transform and elementwise kernels. Only the functions in this file are
// compiled for AVX2, so the rest of the program keeps the SSE2 baseline and runs on any x86-64
// processor. The bodies are the shared ones (FftButterflies.h, FftLoops.h), inlined here
// (flatten); their vectors are passed by value only inside these functions, so the ABI note GCC
// gives for 32-byte vectors does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "dsp/spectral/FftButterflies.h"
#include "dsp/spectral/FftKernels.h"
#include "dsp/spectral/FftLoops.h"
#include "dsp/spectral/Finite.h"

#include <immintrin.h>

namespace tovin::fft {

__attribute__((target("avx2,fma"), flatten)) void transformWide(const TransformTables<float>& tables,
                                                                const float* sourceRe, const float* sourceIm, float* re,
                                                                float* im, bool inverse,
                                                                const TransformOutput<float>& output) noexcept {
    butterflies::runEither<butterflies::Float8>(tables, sourceRe, sourceIm, re, im, inverse, output);
}

__attribute__((target("avx2,fma"), flatten)) void transformWide(const TransformTables<double>& tables,
                                                                const double* sourceRe, const double* sourceIm,
                                                                double* re, double* im, bool inverse,
                                                                const TransformOutput<double>& output) noexcept {
    butterflies::runEither<butterflies::Double4>(tables, sourceRe, sourceIm, re, im, inverse, output);
}

__attribute__((target("avx2,fma"), flatten)) void transformPairsWide(const TransformTables<float>& tables,
                                                                     const float* pairs, float* re,
                                                                     float* im) noexcept {
    butterflies::runPairs<butterflies::Float8>(tables, pairs, re, im);
}

__attribute__((target("avx2"), flatten)) void joinComplexWide(const float* re, const float* im,
                                                              std::complex<float>* spectrum, std::size_t count,
                                                              float factor) noexcept {
    loops::run<vmath::Float8>(count, loops::JoinComplex{re, im, reinterpret_cast<float*>(spectrum), factor});
}

__attribute__((target("avx2"), flatten)) void spectrumFromPairsWide(const float* zRe, const float* zIm,
                                                                    const float* cosK, const float* sinK,
                                                                    std::size_t half,
                                                                    std::complex<float>* spectrum) noexcept {
    loops::run<vmath::Float8>(half - 1,
                              loops::SpectrumFromPairs{zRe, zIm, cosK, sinK, half, reinterpret_cast<float*>(spectrum)});
}

__attribute__((target("avx2"), flatten)) void pairsFromSpectrumWide(const std::complex<float>* spectrum,
                                                                    const float* cosK, const float* sinK,
                                                                    std::size_t half, float* zRe,
                                                                    float* zIm) noexcept {
    loops::run<vmath::Float8>(
        half - 1, loops::PairsFromSpectrum{reinterpret_cast<const float*>(spectrum), cosK, sinK, half, zRe, zIm});
}

__attribute__((target("avx2"), flatten)) void logToSpectrumWide(const float* values, std::complex<float>* spectrum,
                                                                std::size_t count) noexcept {
    loops::run<vmath::Float8>(count, loops::LogToSpectrum{values, reinterpret_cast<float*>(spectrum)});
}

__attribute__((target("avx2"), flatten)) void polarFromPhaseWide(const float* magnitude, std::complex<float>* spectrum,
                                                                 std::size_t count) noexcept {
    loops::run<vmath::Float8>(count, loops::PolarFromPhase{magnitude, reinterpret_cast<float*>(spectrum)});
}

// The processor's FMA rounds once, exactly as the emulation of the other widths.
__attribute__((target("avx2,fma"))) bool multiplyAddWide(float* accumulator, const float* source, std::size_t count,
                                                         float gain) noexcept {
    const __m256 g = _mm256_set1_ps(gain);
    const __m256i exponent = _mm256_set1_epi32(0x7f800000);
    __m256i bad = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 sum = _mm256_fmadd_ps(g, _mm256_loadu_ps(source + i), _mm256_loadu_ps(accumulator + i));
        _mm256_storeu_ps(accumulator + i, sum);
        bad = _mm256_or_si256(bad, _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_castps_si256(sum), exponent), exponent));
    }
    for (; i < count; ++i) {
        accumulator[i] =
            _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(gain), _mm_set_ss(source[i]), _mm_set_ss(accumulator[i])));
    }
    return _mm256_testz_si256(bad, bad) &&
           allFinite(std::span<const float>(accumulator + (count & ~std::size_t{7}), count & 7));
}

} // namespace tovin::fft
