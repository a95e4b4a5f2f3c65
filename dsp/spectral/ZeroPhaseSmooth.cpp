#include "dsp/spectral/ZeroPhaseSmooth.h"

#include "dsp/simd/Width.h"
#include "dsp/spectral/ZeroPhaseSweeps.h"

#include <algorithm>
#include <cstddef>

namespace tovin {

using zeroPhaseSweeps::blockBins;

void zeroPhaseSmooth(std::span<float> values, std::span<const SmoothingPair> pairs) noexcept {
    if (values.size() != pairs.size() || values.empty()) return;
    const std::size_t length = values.size();
    float* y = values.data();
    const SmoothingPair* c = pairs.data();
    float p = 0.0f;
    const auto step = [&](std::size_t m) noexcept {
        p = c[m].a * y[m] - c[m].b * p;
        y[m] = p;
    };
    for (std::size_t m = 0; m < length; ++m) step(m);
    // The last bin keeps its forward value; p carries y[m + 1].
    for (std::size_t m = length - 1; m-- > 0;) step(m);
}

namespace {

// One step of both chains: p = a y - b p per span, in place.
struct PairStep {
    float* y0;
    float* y1;
    const SmoothingPair* c;
    float p0 = 0.0f;
    float p1 = 0.0f;
    void operator()(std::size_t m) noexcept {
        const float a = c[m].a;
        const float b = c[m].b;
        p0 = a * y0[m] - b * p0;
        p1 = a * y1[m] - b * p1;
        y0[m] = p0;
        y1[m] = p1;
    }
};

} // namespace

void zeroPhaseSmooth2(std::span<float> first, std::span<float> second, std::span<const SmoothingPair> pairs) noexcept {
    if (first.size() != second.size()) {
        zeroPhaseSmooth(first, pairs);
        zeroPhaseSmooth(second, pairs);
        return;
    }
    if (first.size() != pairs.size() || first.empty()) return;
    // Each sweep is one long dependency chain; running two at once keeps the multiplier busy
    // while the other chain waits. The arithmetic per span is unchanged.
    PairStep step{first.data(), second.data(), pairs.data()};
    for (std::size_t m = 0; m < first.size(); ++m) step(m);
    zeroPhaseSmoothBackward2(first, second, pairs);
}

void zeroPhaseSmoothBackward2(std::span<float> first, std::span<float> second,
                              std::span<const SmoothingPair> pairs) noexcept {
    if (first.size() != second.size() || first.size() != pairs.size() || first.empty()) return;
    // The last bins keep their forward values and start the chains.
    const std::size_t length = first.size();
    PairStep step{first.data(), second.data(), pairs.data(), first[length - 1], second[length - 1]};
    for (std::size_t m = length - 1; m-- > 0;) step(m);
}

void ZeroPhaseSmoother::prepare(std::size_t bins, bool allowAvx2) {
    std::vector<Block> newForward(bins / blockBins);
    std::vector<Block> newBackward(bins == 0 ? 0 : (bins - 1) / blockBins);
    std::vector<SmoothingPair> newPairs(bins);
    forwardBlocks = std::move(newForward);
    backwardBlocks = std::move(newBackward);
    pairs = std::move(newPairs);
    length = bins;
    ready = false;
    pairsSideBySide = allowAvx2 && simd::widest() == simd::Width::wide;
}

bool ZeroPhaseSmoother::setPairs(std::span<const SmoothingPair> table) noexcept {
    if (table.size() != length) return false;
    const SmoothingPair* p = table.data();
    std::copy(table.begin(), table.end(), pairs.begin());
    // The recurrence p = a y + c p with c = -b, so every coefficient product below is >= 0.
    for (std::size_t j = 0; j < forwardBlocks.size(); ++j) {
        const SmoothingPair* q = p + blockBins * j;
        const float c0 = -q[0].b, c1 = -q[1].b, c2 = -q[2].b, c3 = -q[3].b;
        const float g1 = c0 * c1, g2 = g1 * c2;
        forwardBlocks[j] = {{q[0].a, q[1].a, q[2].a, q[3].a},
                            {0.0f, c1, c2, c3},
                            {0.0f, 0.0f, c2 * c1, c3 * c2},
                            {c0, g1, g2, g2 * c3}};
    }
    // Backwards the sweep starts at the last block lane: bins lo .. lo + 3, lane 3 first.
    for (std::size_t j = 0; j < backwardBlocks.size(); ++j) {
        const SmoothingPair* q = p + (length - 1 - blockBins * (j + 1));
        const float c0 = -q[0].b, c1 = -q[1].b, c2 = -q[2].b, c3 = -q[3].b;
        const float g2 = c3 * c2, g1 = g2 * c1;
        backwardBlocks[j] = {{q[0].a, q[1].a, q[2].a, q[3].a},
                             {c0, c1, c2, 0.0f},
                             {c0 * c1, c1 * c2, 0.0f, 0.0f},
                             {g1 * c0, g1, g2, c3}};
    }
    ready = true;
    return true;
}

void ZeroPhaseSmoother::smooth(std::span<float> values) const noexcept {
    if (!ready || values.size() != length || length == 0) return;
    float* const y[1] = {values.data()};
    run<simd::Float4, 1>(y);
}

void ZeroPhaseSmoother::smooth(std::span<float> first, std::span<float> second) const noexcept {
    if (!ready || first.size() != length || second.size() != length || length == 0) return;
    float* const y[2] = {first.data(), second.data()};
    if (pairsSideBySide) {
        runPairAvx2(y);
    } else {
        run<simd::Float4, 2>(y);
    }
}

} // namespace tovin
