#pragma once
// The bodies of the elementwise kernels of FftKernels.h (private to dsp/spectral), one per
// kernel over a lane type F (float, vmath::Float4 or vmath::Float8), in the manner of
// ResonanceLoops.h.

#include "dsp/spectral/VectorMath.h"

#include <bit>
#include <cstddef>
#include <limits>
#include <type_traits>

namespace tovin::fft::loops {

// (a0, b0, a1, b1, ...) as two vectors: the lower lanes' pairs, then the upper ones'.
template <class F>
inline void interleave(F a, F b, F& low, F& high) noexcept {
    if constexpr (sizeof(F) == 16) {
        low = __builtin_shufflevector(a, b, 0, 4, 1, 5);
        high = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    } else {
        low = __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
        high = __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
    }
}

// The even and the odd entries of (low, high): the inverse of interleave.
template <class F>
inline void deinterleave(F low, F high, F& even, F& odd) noexcept {
    if constexpr (sizeof(F) == 16) {
        even = __builtin_shufflevector(low, high, 0, 2, 4, 6);
        odd = __builtin_shufflevector(low, high, 1, 3, 5, 7);
    } else {
        even = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14);
        odd = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15);
    }
}

template <class F>
inline constexpr std::size_t lanesOf = sizeof(F) / sizeof(float);

// (re, im) stored as interleaved pairs at p, for the lanes of one vector.
template <class F>
inline void storePairs(float* p, F re, F im) noexcept {
    if constexpr (std::is_same_v<F, float>) {
        p[0] = re;
        p[1] = im;
    } else {
        F low;
        F high;
        interleave(re, im, low, high);
        vmath::store(p, low);
        vmath::store(p + lanesOf<F>, high);
    }
}

// The interleaved pairs at p split into a vector of real and one of imaginary parts.
template <class F>
inline void loadPairs(const float* p, F& re, F& im) noexcept {
    if constexpr (std::is_same_v<F, float>) {
        re = p[0];
        im = p[1];
    } else {
        deinterleave(vmath::load<F>(p), vmath::load<F>(p + lanesOf<F>), re, im);
    }
}

// The lanes in the opposite order: the mirror bins half - k, read as one vector.
template <class F>
inline F reversed(F v) noexcept {
    if constexpr (sizeof(F) == 16) {
        return __builtin_shufflevector(v, v, 3, 2, 1, 0);
    } else if constexpr (sizeof(F) == 32) {
        return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
    } else {
        return v;
    }
}

// spectrum[k] = (re[k], im[k]) * factor for the lanes at k.
struct JoinComplex {
    const float* re;
    const float* im;
    float* spectrum; // interleaved pairs
    float factor;
    template <class F>
    void operator()(std::size_t k, F) const noexcept {
        storePairs(spectrum + 2 * k, vmath::load<F>(re + k) * factor, vmath::load<F>(im + k) * factor);
    }
};

// Bin k of the spectrum X of N = 2 half real samples from the half-size transform z of their
// pairs x[2m] + i x[2m + 1], given z[k] = (zr, zi) and z[half - k] = (mr, mi): with z's even part
// h = z[k] + conj z[half - k] and odd part g = (z[k] - conj z[half - k]) / i,
// X[k] = (h + w^k g) / 2, w^k = e^(-i pi k / half) = (c, s). Plain products and sums, so every
// width rounds alike.
template <class F>
inline void unpackBin(F zr, F zi, F mr, F mi, F c, F s, F& xr, F& xi) noexcept {
    const F hr = zr + mr;
    const F hi = zi - mi;
    const F gr = zi + mi;
    const F gi = mr - zr;
    xr = (hr + (c * gr - s * gi)) * 0.5f;
    xi = (hi + (c * gi + s * gr)) * 0.5f;
}

// The inverse step: from bins X[k] = (xr, xi) and X[half - k] = (mr, mi), z[k] = a + i w^-k b with
// a = X[k] + conj X[half - k] and b = X[k] - conj X[half - k], which is twice the half-size
// spectrum whose inverse transform gives the pairs of x.
template <class F>
inline void packBin(F xr, F xi, F mr, F mi, F c, F s, F& zr, F& zi) noexcept {
    const F ar = xr + mr;
    const F ai = xi - mi;
    const F br = xr - mr;
    const F bi = xi + mi;
    zr = ar - (c * bi - s * br);
    zi = ai + (c * br + s * bi);
}

// Bins k = j + 1 of X from z (unpackBin).
struct SpectrumFromPairs {
    const float* zRe;
    const float* zIm;
    const float* cosK;
    const float* sinK;
    std::size_t half;
    float* spectrum; // interleaved pairs
    template <class F>
    void operator()(std::size_t j, F) const noexcept {
        const std::size_t k = j + 1;
        const std::size_t mirror = half - k - (lanesOf<F> - 1);
        F xr;
        F xi;
        unpackBin(vmath::load<F>(zRe + k), vmath::load<F>(zIm + k), reversed(vmath::load<F>(zRe + mirror)),
                  reversed(vmath::load<F>(zIm + mirror)), vmath::load<F>(cosK + k), vmath::load<F>(sinK + k), xr, xi);
        storePairs(spectrum + 2 * k, xr, xi);
    }
};

// Entries k = j + 1 of z from X (packBin).
struct PairsFromSpectrum {
    const float* spectrum; // interleaved pairs
    const float* cosK;
    const float* sinK;
    std::size_t half;
    float* zRe;
    float* zIm;
    template <class F>
    void operator()(std::size_t j, F) const noexcept {
        const std::size_t k = j + 1;
        const std::size_t mirror = half - k - (lanesOf<F> - 1);
        F xr;
        F xi;
        F mr;
        F mi;
        loadPairs(spectrum + 2 * k, xr, xi);
        loadPairs(spectrum + 2 * mirror, mr, mi);
        F zr;
        F zi;
        packBin(xr, xi, reversed(mr), reversed(mi), vmath::load<F>(cosK + k), vmath::load<F>(sinK + k), zr, zi);
        vmath::store(zRe + k, zr);
        vmath::store(zIm + k, zi);
    }
};

// The filter design's passes between its half-size transforms. Each makes its values where the
// next transform reads them, instead of going through an interleaved spectrum or signal, and
// returns marks, lanes of non-negative integers of which the caller keeps the largest, for what
// the real transforms' checks would find in those values.
//
// 1 in the lanes where ok is false, else 0.
template <class F, class M>
inline vmath::IntsOf<F> markUnless(M ok) noexcept {
    if constexpr (std::is_same_v<F, float>) {
        return ok ? 0 : 1;
    } else {
        return ~ok & 1;
    }
}

// The bit pattern of |v|, which orders as the magnitudes do, an infinity above every finite
// value and a NaN above that: the largest of them is the largest magnitude, or a NaN if any is.
template <class F>
inline vmath::IntsOf<F> magnitudeBits(F v) noexcept {
    return std::bit_cast<vmath::IntsOf<F>>(v) & 0x7fffffff;
}

// Lane by lane for vectors.
template <class I>
inline I largerOf(I a, I b) noexcept {
    return a > b ? a : b;
}

// A value of the mirror bins half - k .. half - k - (lanes - 1), read as one vector from the
// lowest of them.
template <class F>
inline F loadMirror(const float* p) noexcept {
    return reversed(vmath::load<F>(p));
}
template <class F>
inline void storeMirror(float* p, F v) noexcept {
    vmath::store(p, reversed(v));
}

// The twiddles w^k of bins k and of their mirrors, for a body over bin pairs.
template <class F>
struct MirrorTwiddles {
    F cosine;
    F sine;
    F mirrorCosine;
    F mirrorSine;
};
template <class F>
inline MirrorTwiddles<F> twiddlesAt(const float* cosK, const float* sinK, std::size_t k, std::size_t mirror) noexcept {
    return {vmath::load<F>(cosK + k), vmath::load<F>(sinK + k), loadMirror<F>(cosK + mirror),
            loadMirror<F>(sinK + mirror)};
}

// z at bins k and at their mirrors from the bins X[k] = (xr, xi) and X[half - k] = (mr, mi), as
// PairsFromSpectrum makes each.
template <class F>
inline void storePacked(F xr, F xi, F mr, F mi, const MirrorTwiddles<F>& w, std::size_t k, std::size_t mirror,
                        float* zRe, float* zIm) noexcept {
    F zr;
    F zi;
    F zmr;
    F zmi;
    packBin(xr, xi, mr, mi, w.cosine, w.sine, zr, zi);
    packBin(mr, mi, xr, xi, w.mirrorCosine, w.mirrorSine, zmr, zmi);
    vmath::store(zRe + k, zr);
    vmath::store(zIm + k, zi);
    storeMirror(zRe + mirror, zmr);
    storeMirror(zIm + mirror, zmi);
}

// From the requested magnitudes A (DC to Nyquist), z of the log spectrum (ln(A + offset), 0) as
// PairsFromSpectrum makes it, at bins k and half - k at once, so each logarithm is taken once and
// none is stored; marks the bins whose A + offset is not positive and finite. With an offset of
// at least 2^-102 a positive c is a normal float (logPairs), so the logarithm skips the branches
// for subnormal, zero and negative arguments: the same bits.
struct LogPairs {
    const float* magnitude;
    float offset;
    const float* cosK;
    const float* sinK;
    std::size_t half;
    float* zRe;
    float* zIm;
    template <class F>
    vmath::IntsOf<F> operator()(std::size_t k, F) const noexcept {
        constexpr float largest = std::numeric_limits<float>::max();
        const std::size_t mirror = half - k - (lanesOf<F> - 1);
        const F c = vmath::load<F>(magnitude + k) + offset;
        const F cm = loadMirror<F>(magnitude + mirror) + offset;
        storePacked(vmath::logOfNormal(c), F{}, vmath::logOfNormal(cm), F{}, twiddlesAt<F>(cosK, sinK, k, mirror), k,
                    mirror, zRe, zIm);
        return markUnless<F>((c > 0.0f) & (c <= largest)) | markUnless<F>((cm > 0.0f) & (cm <= largest));
    }
};

// The folded cepstrum's sample pairs j = 1 .. from the inverse transform's unscaled results:
// each scaled as the real inverse does, then doubled.
struct FoldCepstrum {
    const float* re;
    const float* im;
    float scale;
    float* foldRe;
    float* foldIm;
    template <class F>
    void operator()(std::size_t j, F) const noexcept {
        const std::size_t p = j + 1;
        vmath::store(foldRe + p, vmath::load<F>(re + p) * scale * 2.0f);
        vmath::store(foldIm + p, vmath::load<F>(im + p) * scale * 2.0f);
    }
};

// From the folded cepstrum's transform z, the bins magnitude x (cos p, sin p), p the phase of
// SpectrumFromPairs' bin, magnitude A + offset, packed as PairsFromSpectrum does, at bins k and
// half - k at once; marks each bin with its parts' magnitudeBits.
struct PolarPairs {
    const float* zRe;
    const float* zIm;
    const float* magnitude;
    float offset;
    const float* cosK;
    const float* sinK;
    std::size_t half;
    float* outRe;
    float* outIm;
    template <class F>
    vmath::IntsOf<F> operator()(std::size_t k, F) const noexcept {
        const std::size_t mirror = half - k - (lanesOf<F> - 1);
        const F zr = vmath::load<F>(zRe + k);
        const F zi = vmath::load<F>(zIm + k);
        const F mr = loadMirror<F>(zRe + mirror);
        const F mi = loadMirror<F>(zIm + mirror);
        const MirrorTwiddles<F> w = twiddlesAt<F>(cosK, sinK, k, mirror);
        F unusedReal;
        F phase;
        F mirrorPhase;
        unpackBin(zr, zi, mr, mi, w.cosine, w.sine, unusedReal, phase);
        unpackBin(mr, mi, zr, zi, w.mirrorCosine, w.mirrorSine, unusedReal, mirrorPhase);
        F ps;
        F pc;
        F mps;
        F mpc;
        vmath::sinCos(phase, ps, pc);
        vmath::sinCos(mirrorPhase, mps, mpc);
        const F g = vmath::load<F>(magnitude + k) + offset;
        const F gm = loadMirror<F>(magnitude + mirror) + offset;
        const F yr = g * pc;
        const F yi = g * ps;
        const F ymr = gm * mpc;
        const F ymi = gm * mps;
        storePacked(yr, yi, ymr, ymi, w, k, mirror, outRe, outIm);
        return largerOf(largerOf(magnitudeBits(yr), magnitudeBits(yi)),
                        largerOf(magnitudeBits(ymr), magnitudeBits(ymi)));
    }
};

// The truncated impulse response's sample pairs j = 0 .. from the inverse transform's unscaled
// results: each scaled as the real inverse does, then weighted by the window's (even, odd)
// entries; marks each pair with its samples' magnitudeBits.
struct WindowPairs {
    const float* re;
    const float* im;
    float scale;
    const float* window;
    float* foldRe;
    float* foldIm;
    template <class F>
    vmath::IntsOf<F> operator()(std::size_t j, F) const noexcept {
        F even;
        F odd;
        loadPairs(window + 2 * j, even, odd);
        const F r = vmath::load<F>(re + j) * scale * even;
        const F i = vmath::load<F>(im + j) * scale * odd;
        vmath::store(foldRe + j, r);
        vmath::store(foldIm + j, i);
        return largerOf(magnitudeBits(r), magnitudeBits(i));
    }
};

// Runs body over count entries with F (vmath::Float4 or Float8) and then one by one.
template <class F, class Body>
inline void run(std::size_t count, const Body& body) noexcept {
    constexpr std::size_t lanes = sizeof(F) / sizeof(float);
    std::size_t k = 0;
    for (; k + lanes <= count; k += lanes) body(k, F{});
    for (; k < count; ++k) body(k, float{});
}

// The largest lane.
template <class F>
inline int largestLane(vmath::IntsOf<F> marks) noexcept {
    if constexpr (std::is_same_v<F, float>) {
        return marks;
    } else {
        int largest = 0;
        for (std::size_t l = 0; l < lanesOf<F>; ++l) largest = largerOf(largest, static_cast<int>(marks[l]));
        return largest;
    }
}

// The same for a body that returns marks: the largest.
template <class F, class Body>
inline int runMarked(std::size_t count, const Body& body) noexcept {
    constexpr std::size_t lanes = sizeof(F) / sizeof(float);
    vmath::IntsOf<F> vectorMarks{};
    int marks = 0;
    std::size_t k = 0;
    for (; k + lanes <= count; k += lanes) vectorMarks = largerOf(vectorMarks, body(k, F{}));
    for (; k < count; ++k) marks = largerOf(marks, body(k, float{}));
    return largerOf(marks, largestLane<F>(vectorMarks));
}

// Runs body over the bin pairs (k, half - k) for k = 1 .. half / 2 (the middle bin pairs with
// itself): the lanes from k with the mirror lanes down from half - k, F at a time while the two
// stay apart, then one vector that ends at the middle bin, or one pair at a time where half has
// no room for it. That vector's bins may repeat some of the last one's, or meet their own mirrors:
// each bin's values depend only on the bin and its mirror, so they come out the same again.
// Returns the largest mark.
template <class F, class Body>
inline int runMirrored(std::size_t half, const Body& body) noexcept {
    constexpr std::size_t lanes = sizeof(F) / sizeof(float);
    vmath::IntsOf<F> vectorMarks{};
    int marks = 0;
    std::size_t k = 1;
    for (; 2 * (k + lanes) <= half + 1; k += lanes) vectorMarks = largerOf(vectorMarks, body(k, F{}));
    if (2 * k <= half && half >= 2 * lanes) {
        vectorMarks = largerOf(vectorMarks, body(half / 2 - lanes + 1, F{}));
    } else {
        for (; 2 * k <= half; ++k) marks = largerOf(marks, body(k, float{}));
    }
    return largerOf(marks, largestLane<F>(vectorMarks));
}

} // namespace tovin::fft::loops
