#pragma once
// Radix-2 decimation-in-time complex transforms on split real/imaginary arrays, in single or
// double precision: the butterflies behind FftPlan and the automatic amount's analysis.
//
// One body per kernel, written over a lane type and run one value, 16 bytes (any x86-64
// processor) or 32 bytes (AVX2) at a time. Every butterfly is computed the same way whatever the
// width: in the stages of half-span 1, 2 and 4 the twiddles 1 and -i exactly (a plain sum and
// difference, a swap with one sign), every other one with its table twiddle, each part of the
// product one multiply-add onto the other rounded product: fused in single precision (emulated
// exactly where the processor has no FMA), rounded twice in double precision. So all widths give
// the same bits.
//
// A transform loads a natural-order source into the work arrays in bit-reversed order, runs every
// stage (the stage with half-span f reads twiddle entries f - 1 .. 2f - 2) and leaves the result
// in the work arrays, or stores it scaled into the caller's arrays. The inverse uses the conjugate
// twiddles and scales only through that output scale. Real-time safe: no allocation, no locks.

#include <cstddef>
#include <cstdint>

namespace tovin::fft {

// How many values one instruction works on.
enum class Width : std::uint32_t {
    one,    // a plain loop, the reference
    narrow, // 16-byte vectors: four floats or two doubles, any x86-64 processor
    wide,   // 32-byte vectors: eight floats or four doubles, only where cpu::hasAvx2()
};

// The widest width this processor runs.
Width widestWidth() noexcept;

template <class T>
struct TransformTables {
    std::size_t size = 0; // N, a power of two >= 2
    const T* twiddleCos = nullptr;
    const T* twiddleSin = nullptr;
    const std::uint32_t* bitReverse = nullptr;
};

// Where the results go: by default the work arrays themselves; with `re` set, the caller's arrays,
// each value multiplied by `scale`. Those arrays may be the source itself: the source is read
// completely first.
template <class T>
struct TransformOutput {
    T* re = nullptr;
    T* im = nullptr;
    T scale = 1;
};

// Fills the tables of an N-point transform: N - 1 twiddles (stage f at f - 1 + k holds
// e^(-i pi k / f), each the correctly rounded value of a double-precision base table) and N
// bit-reversed indices. N a power of two, 2 <= N <= 2^31.
void fillTables(std::size_t size, float* twiddleCos, float* twiddleSin, std::uint32_t* bitReverse) noexcept;
void fillTables(std::size_t size, double* twiddleCos, double* twiddleSin, std::uint32_t* bitReverse) noexcept;

// sourceIm may be null for a real source (imaginary parts zero). The source needs no particular
// alignment and must not overlap the work arrays, which must be 64-byte aligned.
void transform(Width width, const TransformTables<float>& tables, const float* sourceRe, const float* sourceIm,
               float* re, float* im, bool inverse, const TransformOutput<float>& output = {}) noexcept;
void transform(Width width, const TransformTables<double>& tables, const double* sourceRe, const double* sourceIm,
               double* re, double* im, bool inverse, const TransformOutput<double>& output = {}) noexcept;
// The forward transform of `pairs`, tables.size interleaved (real, imaginary) values, into the work
// arrays: the same bits as the split source.
void transformPairs(Width width, const TransformTables<float>& tables, const float* pairs, float* re,
                    float* im) noexcept;

} // namespace tovin::fft
