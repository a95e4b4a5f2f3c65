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

#include <climits>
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

__attribute__((target("avx2"), flatten)) void
joinComplexWide(const float* re, const float* im, std::complex<float>* spectrum, std::size_t count) noexcept {
    loops::run<vmath::Float8>(count, loops::JoinComplex{re, im, reinterpret_cast<float*>(spectrum)});
}

__attribute__((target("avx2"), flatten)) void scaledCopyWide(const float* source, float* destination, std::size_t count,
                                                             float factor) noexcept {
    loops::run<vmath::Float8>(count, loops::ScaledCopy{source, destination, factor});
}

__attribute__((target("avx2"), flatten)) void logToSpectrumWide(const float* values, std::complex<float>* spectrum,
                                                                std::size_t count) noexcept {
    loops::run<vmath::Float8>(count, loops::LogToSpectrum{values, reinterpret_cast<float*>(spectrum)});
}

__attribute__((target("avx2"), flatten)) void polarFromPhaseWide(const float* magnitude, std::complex<float>* spectrum,
                                                                 std::size_t count) noexcept {
    loops::run<vmath::Float8>(count, loops::PolarFromPhase{magnitude, reinterpret_cast<float*>(spectrum)});
}

__attribute__((target("avx2"))) void expandHermitianWide(const std::complex<float>* half, std::size_t size, float* re,
                                                         float* im) noexcept {
    const float* in = reinterpret_cast<const float*>(half);
    const std::size_t middle = size / 2;
    const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m256 signMask = _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MIN));
    // Bins below the middle, 8 at a time: deinterleaved in place, and reversed and conjugated into
    // their mirror entries size - bin. Bin 0 has no mirror, so the first block skips that part.
    std::size_t vectorEnd = 0;
    for (; vectorEnd + 8 <= middle; vectorEnd += 8) {
        const std::size_t i = vectorEnd;
        const __m256 a = _mm256_loadu_ps(in + 2 * i);
        const __m256 b = _mm256_loadu_ps(in + 2 * i + 8);
        // The shuffles leave the 64-bit pairs in the order 0 2 1 3, which the permutes undo.
        const __m256 r = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 m = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 re8 = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(r), _MM_SHUFFLE(3, 1, 2, 0)));
        const __m256 im8 = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(m), _MM_SHUFFLE(3, 1, 2, 0)));
        _mm256_storeu_ps(re + i, re8);
        _mm256_storeu_ps(im + i, im8);
        if (i > 0) {
            _mm256_storeu_ps(re + size - i - 7, _mm256_permutevar8x32_ps(re8, reversed));
            _mm256_storeu_ps(im + size - i - 7, _mm256_xor_ps(_mm256_permutevar8x32_ps(im8, reversed), signMask));
        }
    }
    for (std::size_t bin = vectorEnd; bin <= middle; ++bin) {
        re[bin] = half[bin].real();
        im[bin] = half[bin].imag();
    }
    const auto mirror = [&](std::size_t bin) {
        re[size - bin] = half[bin].real();
        im[size - bin] = -half[bin].imag();
    };
    for (std::size_t bin = 1; bin < 8 && bin < vectorEnd; ++bin) mirror(bin);
    for (std::size_t bin = vectorEnd > 1 ? vectorEnd : 1; bin < middle; ++bin) mirror(bin);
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
