#pragma once
// The per-bin loops of the resonance analysis that spend their time in exp, log and pow or in
// fused multiply-adds, each written once as a body for any lane count and run four lanes wide
// (any x86-64 processor) or eight lanes wide (AVX2 with FMA). The lanes do the same arithmetic
// (the fused multiply-add rounds once at every width), so both widths give the same bits.
// Real-time safe: no allocation, no branches on the data.

#include "dsp/simd/Width.h"
#include "dsp/spectral/SpectralTables.h"
#include "dsp/spectral/VectorMath.h"

#include <cstddef>

namespace tovin::resonanceLoops {

// One 3-tap pass across frequency from `in` to `out` for the inner bins k = j + 1: the means of
// both neighbouring pairs, averaged, ((in[k - 1] + in[k]) * 0.5 + (in[k] + in[k + 1]) * 0.5) * 0.5.
struct SmoothAcross {
    const float* in;
    float* out;
    template <class F>
    void operator()(std::size_t j, F) const noexcept {
        const F before = vmath::load<F>(in + j);
        const F here = vmath::load<F>(in + j + 1);
        const F next = vmath::load<F>(in + j + 2);
        vmath::store(out + j + 1, ((before + here) * 0.5f + (here + next) * 0.5f) * 0.5f);
    }
};

// smoothed = fma(1 - x, max(raw, floor), x * previous): the magnitude raised to the frame's floor
// and smoothed over time.
struct FlooredTimeSmoothing {
    const float* raw;
    const float* previous;
    float floor;
    float x;
    float oneMinusX;
    float* smoothed;
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        const F v = vmath::load<F>(raw + k);
        const F floored = vmath::select(v < floor, F{} + floor, v);
        vmath::store(smoothed + k, vmath::fusedMultiplyAdd(F{} + oneMinusX, floored, x * vmath::load<F>(previous + k)));
    }
};

// The detector of one channel: work = own * scale, in log mode log(1 + that); envelope = work.
template <bool Log>
struct Detector {
    const float* own;
    float scale;
    float* work;
    float* envelope;
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        F v = vmath::load<F>(own + k) * scale;
        if constexpr (Log) v = vmath::logOfNormal(v + 1.0f); // own and scale are >= 0
        vmath::store(work + k, v);
        vmath::store(envelope + k, v);
    }
};

// The same for two channels, each first drawn towards their mean:
// linked = fma(link, (own0 + own1) * 0.5, keep * own).
template <bool Log>
struct LinkedDetectors {
    const float* own0;
    const float* own1;
    float link;
    float keep;
    float scale;
    float* work0;
    float* envelope0;
    float* work1;
    float* envelope1;
    // Both channels' detector values at k, stored as work; the envelopes are left to the caller.
    template <class F>
    void detect(std::size_t k, F& v0, F& v1) const noexcept {
        const F a = vmath::load<F>(own0 + k);
        const F b = vmath::load<F>(own1 + k);
        const F mean = (a + b) * 0.5f;
        v0 = vmath::fusedMultiplyAdd(F{} + link, mean, keep * a) * scale;
        v1 = vmath::fusedMultiplyAdd(F{} + link, mean, keep * b) * scale;
        if constexpr (Log) { // the smoothed magnitudes and the factors are >= 0
            v0 = vmath::logOfNormal(v0 + 1.0f);
            v1 = vmath::logOfNormal(v1 + 1.0f);
        }
        vmath::store(work0 + k, v0);
        vmath::store(work1 + k, v1);
    }
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        F v0;
        F v1;
        detect(k, v0, v1);
        vmath::store(envelope0 + k, v0);
        vmath::store(envelope1 + k, v1);
    }
};

// The linked detectors with the envelope smoothing's first forward sweep (p = a v - b p per bin
// and channel, as zeroPhaseSmooth2 runs it) in the same loop, the detectors one vector ahead: the
// sweep is a serial chain that leaves the vector units idle, and the next bins' detectors fill
// them. The same values as LinkedDetectors over every bin followed by that sweep.
template <bool Log>
struct LinkedDetectorsSweep {
    LinkedDetectors<Log> detectors;
    const SmoothingPair* pairs;
};

template <class F, bool Log>
inline void runWithSweep(std::size_t count, const LinkedDetectorsSweep<Log>& body) noexcept {
    constexpr std::size_t lanes = sizeof(F) / sizeof(float);
    const LinkedDetectors<Log>& d = body.detectors;
    const SmoothingPair* c = body.pairs;
    float* const e0 = d.envelope0;
    float* const e1 = d.envelope1;
    float p0 = 0.0f;
    float p1 = 0.0f;
    const auto sweep = [&](std::size_t k, F v0, F v1) noexcept {
#pragma GCC unroll 8
        for (std::size_t l = 0; l < lanes; ++l) {
            const float a = c[k + l].a;
            const float b = c[k + l].b;
            p0 = a * v0[l] - b * p0;
            p1 = a * v1[l] - b * p1;
            e0[k + l] = p0;
            e1[k + l] = p1;
        }
    };
    std::size_t k = 0;
    if (count >= lanes) {
        F ahead0;
        F ahead1;
        d.detect(0, ahead0, ahead1);
        for (; k + 2 * lanes <= count; k += lanes) {
            F next0;
            F next1;
            d.detect(k + lanes, next0, next1);
            sweep(k, ahead0, ahead1);
            ahead0 = next0;
            ahead1 = next1;
        }
        sweep(k, ahead0, ahead1);
        k += lanes;
    }
    for (; k < count; ++k) {
        float v0;
        float v1;
        d.detect(k, v0, v1);
        p0 = c[k].a * v0 - c[k].b * p0;
        p1 = c[k].a * v1 - c[k].b * p1;
        e0[k] = p0;
        e1[k] = p1;
    }
}

// The rectified excess v = max(work, 0), in linear mode raised to exponent (a NaN stays NaN), and
// its step from the follower's previous value split into rise = max(d, 0) and fall = min(d, 0);
// next starts as the previous value.
template <bool Log>
struct FollowerStep {
    const float* work;
    const float* exponent;
    const float* previous;
    float* rise;
    float* fall;
    float* next;
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        const F w = vmath::load<F>(work + k);
        F v = vmath::select(w < 0.0f, F{}, w);
        if constexpr (!Log) v = vmath::pow(v, vmath::load<F>(exponent + k));
        const F p = vmath::load<F>(previous + k);
        const F d = v - p;
        vmath::store(rise + k, vmath::select(d < 0.0f, F{}, d));
        vmath::store(fall + k, vmath::select(d > 0.0f, F{}, d));
        vmath::store(next + k, p);
    }
};

// work = log((exp(follower * exponent) - 1) * channelWeight * binWeight + 1); every factor is
// >= 0 (the follower is checked before, the tables where they enter).
struct WeightedLog {
    const float* follower;
    const float* exponent;
    const float* channelWeight;
    const float* binWeight;
    float* work;
    // The exp part and the log part, for runSkewed; operator() is both.
    template <class F>
    F first(std::size_t k, F) const noexcept {
        return vmath::expOfNonNegative(vmath::load<F>(follower + k) * vmath::load<F>(exponent + k)) - 1.0f;
    }
    template <class F>
    void second(std::size_t k, F grown) const noexcept {
        const F weighted = grown * vmath::load<F>(channelWeight + k) * vmath::load<F>(binWeight + k);
        vmath::store(work + k, vmath::logOfNormal(weighted + 1.0f));
    }
    template <class F>
    void operator()(std::size_t k, F lanes) const noexcept {
        second(k, first(k, lanes));
    }
};

// Runs a body of two dependent parts with the first part one vector ahead, so the independent
// first part of the next vector sits between each vector's two parts: both polynomial chains
// overlap within the processor's window instead of running one after the other. The same values
// as running body over the bins; the tail one by one.
template <class F, class Body>
inline void runSkewed(std::size_t count, const Body& body) noexcept {
    constexpr std::size_t lanes = sizeof(F) / sizeof(float);
    std::size_t k = 0;
    if (count >= lanes) {
        F ahead = body.first(0, F{});
        for (; k + 2 * lanes <= count; k += lanes) {
            const F next = body.first(k + lanes, F{});
            body.second(k, ahead);
            ahead = next;
        }
        body.second(k, ahead);
        k += lanes;
    }
    for (; k < count; ++k) body(k, float{});
}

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

// The eight-lane runs (ResonanceLoopsAvx2.cpp); only at Width::wide.
void runAvx2(std::size_t count, const SmoothAcross& body) noexcept;
void runAvx2(std::size_t count, const FlooredTimeSmoothing& body) noexcept;
void runAvx2(std::size_t count, const Detector<true>& body) noexcept;
void runAvx2(std::size_t count, const Detector<false>& body) noexcept;
void runAvx2(std::size_t count, const LinkedDetectors<true>& body) noexcept;
void runAvx2(std::size_t count, const LinkedDetectors<false>& body) noexcept;
void runAvx2(std::size_t count, const LinkedDetectorsSweep<true>& body) noexcept;
void runAvx2(std::size_t count, const LinkedDetectorsSweep<false>& body) noexcept;
void runAvx2(std::size_t count, const FollowerStep<true>& body) noexcept;
void runAvx2(std::size_t count, const FollowerStep<false>& body) noexcept;
void runAvx2(std::size_t count, const WeightedLog& body) noexcept;
void runAvx2(std::size_t count, const ScaledExp& body) noexcept;
void runAvx2(std::size_t count, const OffsetPower& body) noexcept;
void runAvx2(std::size_t count, const Power& body) noexcept;

// Runs body over count bins, eight lanes wide at Width::wide, else four.
template <class Body>
inline void run(std::size_t count, const Body& body, simd::Width width) noexcept {
    if (width == simd::Width::wide) {
        runAvx2(count, body);
    } else {
        vmath::forEachBin(count, body);
    }
}

template <bool Log>
inline void run(std::size_t count, const LinkedDetectorsSweep<Log>& body, simd::Width width) noexcept {
    if (width == simd::Width::wide) {
        runAvx2(count, body);
    } else {
        runWithSweep<vmath::Float4>(count, body);
    }
}

inline void run(std::size_t count, const WeightedLog& body, simd::Width width) noexcept {
    if (width == simd::Width::wide) {
        runAvx2(count, body);
    } else {
        runSkewed<vmath::Float4>(count, body);
    }
}

} // namespace tovin::resonanceLoops
