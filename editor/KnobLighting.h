#pragma once

#include "editor/Canvas.h"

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
    std::uint8_t linearToSrgb(double linear) const noexcept;
    // Bilinear sample at the normal's turned (x, y), each in [-1, 1] (clamped).
    Texel sampleEnvironment(double x, double y) const noexcept;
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

} // namespace tovin
