#include "dsp/spectral/ZeroPhaseSmooth.h"

#include <cstddef>

namespace tovin {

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

void zeroPhaseSmooth2(std::span<float> first, std::span<float> second,
                      std::span<const SmoothingPair> pairs) noexcept {
    if (first.size() != second.size()) {
        zeroPhaseSmooth(first, pairs);
        zeroPhaseSmooth(second, pairs);
        return;
    }
    if (first.size() != pairs.size() || first.empty()) return;
    // Each sweep is one long dependency chain; running two at once keeps the multiplier busy
    // while the other chain waits. The arithmetic per span is unchanged.
    const std::size_t length = first.size();
    float* y0 = first.data();
    float* y1 = second.data();
    const SmoothingPair* c = pairs.data();
    float p0 = 0.0f;
    float p1 = 0.0f;
    const auto step = [&](std::size_t m) noexcept {
        const float a = c[m].a;
        const float b = c[m].b;
        p0 = a * y0[m] - b * p0;
        p1 = a * y1[m] - b * p1;
        y0[m] = p0;
        y1[m] = p1;
    };
    for (std::size_t m = 0; m < length; ++m) step(m);
    for (std::size_t m = length - 1; m-- > 0;) step(m);
}

} // namespace tovin
