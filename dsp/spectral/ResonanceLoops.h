#pragma once
// The per-bin loops of the resonance analysis that spend their time in exp, log and pow or in
// fused multiply-adds, each written once as a body for any lane count and run four lanes wide
// (any x86-64 processor) or eight lanes wide (AVX2 with FMA). The lanes do the same arithmetic
// (the fused multiply-add rounds once at every width), so both widths give the same bits.
// Real-time safe: no allocation, no branches on the data.

#include "dsp/spectral/VectorMath.h"

#include <cstddef>

namespace tovin::resonanceLoops {

// smoothed = fma(1 - x, raw, x * previous): the magnitude smoothed over time.
struct TimeSmoothing {
    const float* raw;
    const float* previous;
    float x;
    float oneMinusX;
    float* smoothed;
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        vmath::store(smoothed + k, vmath::fusedMultiplyAdd(F{} + oneMinusX, vmath::load<F>(raw + k),
                                                           x * vmath::load<F>(previous + k)));
    }
};

// linked = fma(link, mean, keep * own): one channel's magnitude drawn towards the channels' mean.
struct StereoLink {
    const float* mean;
    const float* own;
    float link;
    float keep;
    float* linked;
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        vmath::store(linked + k,
                     vmath::fusedMultiplyAdd(F{} + link, vmath::load<F>(mean + k), keep * vmath::load<F>(own + k)));
    }
};

// work = log(linked * scale + 1): the detector in the log domain.
struct DetectorLog {
    const float* linked;
    float scale;
    float* work;
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        vmath::store(work + k, vmath::log(vmath::load<F>(linked + k) * scale + 1.0f));
    }
};

// work = max(work, 0)^exponent: the rectified linear excess (a NaN stays NaN).
struct RectifiedPower {
    const float* exponent;
    float* work;
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        const F v = vmath::load<F>(work + k);
        vmath::store(work + k, vmath::pow(vmath::select(v < 0.0f, F{}, v), vmath::load<F>(exponent + k)));
    }
};

// work = log((exp(follower * exponent) - 1) * channelWeight * binWeight + 1).
struct WeightedLog {
    const float* follower;
    const float* exponent;
    const float* channelWeight;
    const float* binWeight;
    float* work;
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        const F grown = vmath::exp(vmath::load<F>(follower + k) * vmath::load<F>(exponent + k)) - 1.0f;
        const F weighted = grown * vmath::load<F>(channelWeight + k) * vmath::load<F>(binWeight + k);
        vmath::store(work + k, vmath::log(weighted + 1.0f));
    }
};

// work = exp(work * q).
struct ScaledExp {
    float q;
    float* work;
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        vmath::store(work + k, vmath::exp(vmath::load<F>(work + k) * q));
    }
};

// work = (work + offset)^power, for finite power.
struct OffsetPower {
    float offset;
    float power;
    float* work;
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        vmath::store(work + k, vmath::pow(vmath::load<F>(work + k) + offset, F{} + power));
    }
};

// work = work^power, for finite power.
struct Power {
    float power;
    float* work;
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        vmath::store(work + k, vmath::pow(vmath::load<F>(work + k), F{} + power));
    }
};

// The eight-lane runs; only where cpu::hasAvx2().
void runAvx2(std::size_t count, const TimeSmoothing& body) noexcept;
void runAvx2(std::size_t count, const StereoLink& body) noexcept;
void runAvx2(std::size_t count, const DetectorLog& body) noexcept;
void runAvx2(std::size_t count, const RectifiedPower& body) noexcept;
void runAvx2(std::size_t count, const WeightedLog& body) noexcept;
void runAvx2(std::size_t count, const ScaledExp& body) noexcept;
void runAvx2(std::size_t count, const OffsetPower& body) noexcept;
void runAvx2(std::size_t count, const Power& body) noexcept;

// Runs body over count bins, eight lanes wide where avx2, else four.
template <class Body>
inline void run(std::size_t count, const Body& body, bool avx2) noexcept {
    if (avx2) {
        runAvx2(count, body);
    } else {
        vmath::forEachBin(count, body);
    }
}

} // namespace tovin::resonanceLoops
