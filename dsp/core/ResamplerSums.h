#pragma once
// The batched sums of AnalysisResampler::produceReady, written once over the lane type (private to
// dsp/core): AnalysisResampler.cpp runs them one frame per vector, AnalysisResamplerAvx2.cpp two.

#include "dsp/simd/Lanes.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace tovin::resamplerSums {

// The sums of produceReady as one body over a lane type: Pair (16 bytes) holds one output frame,
// left and right; Pairs2 (32 bytes, only in AnalysisResamplerAvx2.cpp) two consecutive output
// frames. Every lane adds its taps in order, one rounding per product and per sum, so the bits are
// those of produce() at either width.
using Pair = simd::Double2;
using Pairs2 = simd::Double4;

struct SumJob {
    const double* coefficients;
    const double* input;
};

template <class V>
constexpr std::size_t framesPerVector = sizeof(V) / (2 * sizeof(double));

// Tap t of the frames one vector holds, starting at job g: inputs and coefficients.
inline Pair loadPair(const double* p) noexcept { return simd::load<Pair>(p); }

template <class V>
inline V tapInputs(const SumJob* g, std::size_t t) noexcept {
    if constexpr (std::is_same_v<V, Pair>)
        return loadPair(g[0].input + 2 * t);
    else
        return __builtin_shufflevector(loadPair(g[0].input + 2 * t), loadPair(g[1].input + 2 * t), 0, 1, 2, 3);
}

template <class V>
inline V tapCoefficients(const SumJob* g, std::size_t t) noexcept {
    if constexpr (std::is_same_v<V, Pair>)
        return Pair{g[0].coefficients[t], g[0].coefficients[t]};
    else
        return Pairs2{g[0].coefficients[t], g[0].coefficients[t], g[1].coefficients[t], g[1].coefficients[t]};
}

// Eight vectors of sums side by side, enough additions in flight to hide their latency.
template <class V>
inline void sumGroup(const SumJob* g, std::size_t taps, double* out) noexcept {
    constexpr std::size_t vectors = 8;
    constexpr std::size_t frames = vectors * framesPerVector<V>;
    bool onePhase = true;
    for (std::size_t j = 1; j < frames; ++j) onePhase = onePhase && g[j].coefficients == g[0].coefficients;
    V y[vectors] = {};
    if (onePhase) { // 96 kHz: every output uses the same phase, so each coefficient is read once
        for (std::size_t t = 0; t < taps; ++t) {
            const V c = V{} + g[0].coefficients[t];
            for (std::size_t j = 0; j < vectors; ++j) y[j] = y[j] + c * tapInputs<V>(g + j * framesPerVector<V>, t);
        }
    } else {
        for (std::size_t t = 0; t < taps; ++t) {
            for (std::size_t j = 0; j < vectors; ++j) {
                const SumJob* at = g + j * framesPerVector<V>;
                y[j] = y[j] + tapCoefficients<V>(at, t) * tapInputs<V>(at, t);
            }
        }
    }
    std::memcpy(out, y, sizeof(y));
}

// Whole groups at the widest lane type, the rest one frame per vector, then one frame at a time.
template <class V>
inline std::size_t sumAll(const SumJob* jobs, std::size_t count, std::size_t taps, double* out) noexcept {
    constexpr std::size_t frames = 8 * framesPerVector<V>;
    std::size_t i = 0;
    for (; i + frames <= count; i += frames) sumGroup<V>(jobs + i, taps, out + 2 * i);
    return i;
}

inline void sumRest(const SumJob* jobs, std::size_t from, std::size_t count, std::size_t taps, double* out) noexcept {
    std::size_t i = from;
    for (; i + 8 <= count; i += 8) sumGroup<Pair>(jobs + i, taps, out + 2 * i);
    for (; i < count; ++i) {
        Pair y{};
        for (std::size_t t = 0; t < taps; ++t)
            y = y + tapCoefficients<Pair>(jobs + i, t) * tapInputs<Pair>(jobs + i, t);
        std::memcpy(out + 2 * i, &y, sizeof(y));
    }
}

// Two frames per vector (AnalysisResamplerAvx2.cpp), only where simd::widest() is wide.
void sumWide(const SumJob* jobs, std::size_t count, std::size_t taps, double* out) noexcept;

} // namespace tovin::resamplerSums
