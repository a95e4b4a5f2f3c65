#pragma once

#include "editor/Canvas.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tovin {

// The knob's per-pixel lighting on plain ARGB buffers: turns the rotated albedo into the lit knob, using
// the rotated normal and material layers and an environment map that stays fixed while the knob turns,
// so highlights keep their place on screen.
//
// Cost: one pass over the pixels inside the knob's silhouette, a few dozen operations each (two table
// look-ups per channel instead of power functions). About 260 KB, nearly all of it the float texels.
class KnobLighting {
public:
    static constexpr int environmentSize = 128;
    static constexpr int linearSteps = 4096;       // resolution of the linear-to-sRGB table
    static constexpr double reflectionScale = 4.0; // texels store a quarter of the light: room for highlights
    static constexpr double noNormalLength = 1e-6; // a shorter normal is treated as facing the viewer

    struct Texel {
        float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 0.0f;
    };

    KnobLighting() noexcept;

    // Takes the environment map as straight (not premultiplied) ARGB: colour becomes linear light times
    // reflectionScale, alpha the diffuse level. False, changing nothing, unless it is 128 x 128.
    bool setEnvironment(const LockedPixels& straight) noexcept;

    // Lights `albedo` in place for a knob turned `rotationDegrees` clockwise from its painted pose. All
    // three layers are premultiplied ARGB of one size; pixels with albedo alpha 0 are left alone, and
    // alpha is never changed. False, touching nothing, when the sizes differ.
    bool light(const LockedPixels& albedo, const LockedPixels& normal, const LockedPixels& material,
               double rotationDegrees) const noexcept;

    double srgbToLinear(std::uint8_t value) const noexcept { return toLinear_[value]; }
    inline std::uint8_t linearToSrgb(double linear) const noexcept;
    // Bilinear sample at the normal's turned (x, y), each in [-1, 1] (clamped).
    inline Texel sampleEnvironment(double x, double y) const noexcept;
    const Texel& texel(int column, int row) const noexcept { return environment_[row * environmentSize + column]; }

    // (channel x 255 + alpha / 2) / alpha, capped at 255; alpha must not be 0.
    static std::uint32_t unpremultiply(std::uint32_t channel, std::uint32_t alpha) noexcept {
        const std::uint32_t value = (channel * 255 + alpha / 2) / alpha;
        return value > 255 ? 255 : value;
    }

private:
    std::array<double, 256> toLinear_{};
    std::array<std::uint8_t, linearSteps + 1> toSrgb_{};
    std::array<Texel, environmentSize * environmentSize> environment_{};
};

// The pass's inner steps, here so it can inline them.
inline std::uint8_t KnobLighting::linearToSrgb(double linear) const noexcept {
    // Clamped to [0, 1] first, so adding a half and truncating rounds to the nearest step.
    const double clamped = std::clamp(linear, 0.0, 1.0);
    return toSrgb_[static_cast<std::size_t>(clamped * linearSteps + 0.5)];
}

inline KnobLighting::Texel KnobLighting::sampleEnvironment(double x, double y) const noexcept {
    constexpr double lastCoordinate = environmentSize - 1;
    constexpr int lastBase = environmentSize - 2; // leaves a right and a lower neighbour
    const double u = std::clamp((x + 1.0) / 2.0, 0.0, 1.0) * lastCoordinate;
    const double v = std::clamp((y + 1.0) / 2.0, 0.0, 1.0) * lastCoordinate;
    const int column = std::min(static_cast<int>(u), lastBase);
    const int row = std::min(static_cast<int>(v), lastBase);
    const double fu = u - column;
    const double fv = v - row;
    const Texel& t00 = texel(column, row);
    const Texel& t10 = texel(column + 1, row);
    const Texel& t01 = texel(column, row + 1);
    const Texel& t11 = texel(column + 1, row + 1);
    auto blend = [fu, fv](float a00, float a10, float a01, float a11) {
        const double top = a00 + (a10 - a00) * fu;
        const double bottom = a01 + (a11 - a01) * fu;
        return static_cast<float>(top + (bottom - top) * fv);
    };
    return {blend(t00.red, t10.red, t01.red, t11.red), blend(t00.green, t10.green, t01.green, t11.green),
            blend(t00.blue, t10.blue, t01.blue, t11.blue), blend(t00.alpha, t10.alpha, t01.alpha, t11.alpha)};
}

} // namespace tovin
