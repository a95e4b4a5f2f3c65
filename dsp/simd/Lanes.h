#pragma once
// The signal path's vector vocabulary: GCC vectors of 16 bytes (the x86-64 baseline, any
// processor) and of 32 bytes (AVX2), the lane type and count of each, unaligned loads and stores
// and the broadcast of one value. The 32-byte forms that need AVX2 instructions exist only in the
// *Avx2.cpp files, the only sources compiled for AVX2; elsewhere the 32-byte types are names only,
// so no baseline code can reach an AVX2 instruction.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

namespace tovin::simd {

using Float4 = float __attribute__((vector_size(16)));
using Double2 = double __attribute__((vector_size(16)));
using UInt4 = std::uint32_t __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

using Float8 = float __attribute__((vector_size(32)));
using Double4 = double __attribute__((vector_size(32)));
using UInt8 = std::uint32_t __attribute__((vector_size(32)));
using Int8 = std::int32_t __attribute__((vector_size(32)));

// The type of one lane; a plain float or double is its own one lane.
namespace detail {
template <class V>
struct Lane {
    using type = std::remove_cvref_t<decltype(std::declval<V>()[0])>;
};
template <class V>
requires std::is_arithmetic_v<V>
struct Lane<V> {
    using type = V;
};
} // namespace detail

template <class V>
using LaneOf = typename detail::Lane<V>::type;
template <class V>
inline constexpr std::size_t lanes = sizeof(V) / sizeof(LaneOf<V>);

// The same number of lanes as unsigned and as signed 32-bit integers (the float forms only).
template <class F>
using BitsOf = std::conditional_t<std::is_same_v<F, float>, std::uint32_t,
                                  std::conditional_t<std::is_same_v<F, Float4>, UInt4, UInt8>>;
template <class F>
using IntsOf = std::conditional_t<std::is_same_v<F, float>, std::int32_t,
                                  std::conditional_t<std::is_same_v<F, Float4>, Int4, Int8>>;

// Unaligned loads and stores. The float and double vectors move through the typed instructions:
// a memcpy into a 32-byte vector is moved as integers, and float arithmetic on integer moves
// pays a bypass delay between the two domains.
template <class V>
inline V load(const LaneOf<V>* p) noexcept {
    if constexpr (std::is_same_v<V, Float4>) {
        return reinterpret_cast<Float4>(_mm_loadu_ps(p));
    } else if constexpr (std::is_same_v<V, Double2>) {
        return reinterpret_cast<Double2>(_mm_loadu_pd(p));
#if defined(__AVX2__)
    } else if constexpr (std::is_same_v<V, Float8>) {
        return reinterpret_cast<Float8>(_mm256_loadu_ps(p));
    } else if constexpr (std::is_same_v<V, Double4>) {
        return reinterpret_cast<Double4>(_mm256_loadu_pd(p));
#endif
    } else {
        V v;
        std::memcpy(&v, p, sizeof(V));
        return v;
    }
}
template <class V>
inline void store(LaneOf<V>* p, V v) noexcept {
    if constexpr (std::is_same_v<V, Float4>) {
        _mm_storeu_ps(p, reinterpret_cast<__m128>(v));
    } else if constexpr (std::is_same_v<V, Double2>) {
        _mm_storeu_pd(p, reinterpret_cast<__m128d>(v));
#if defined(__AVX2__)
    } else if constexpr (std::is_same_v<V, Float8>) {
        _mm256_storeu_ps(p, reinterpret_cast<__m256>(v));
    } else if constexpr (std::is_same_v<V, Double4>) {
        _mm256_storeu_pd(p, reinterpret_cast<__m256d>(v));
#endif
    } else {
        std::memcpy(p, &v, sizeof(V));
    }
}

// Every lane x, the sign of a zero included: the processor's broadcast (GCC builds a vector from
// a scalar on the stack otherwise, and V{} + x turns -0 into +0).
template <class V>
inline V splat(LaneOf<V> x) noexcept {
    if constexpr (std::is_same_v<V, Float4>) {
        return reinterpret_cast<Float4>(_mm_set1_ps(x));
    } else if constexpr (std::is_same_v<V, Double2>) {
        return reinterpret_cast<Double2>(_mm_set1_pd(x));
#if defined(__AVX2__)
    } else if constexpr (std::is_same_v<V, Float8>) {
        return reinterpret_cast<Float8>(_mm256_set1_ps(x));
    } else if constexpr (std::is_same_v<V, Double4>) {
        return reinterpret_cast<Double4>(_mm256_set1_pd(x));
#endif
    } else {
        static_assert(std::is_arithmetic_v<V>, "32-byte vectors only in the *Avx2.cpp files");
        return x;
    }
}

} // namespace tovin::simd
