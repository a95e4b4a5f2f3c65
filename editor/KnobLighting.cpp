/*
 * Relights the knob's pixels in place for a given rotation. Lookup tables convert between sRGB
 * bytes and linear light, and the environment image is converted once in advance. For each visible
 * pixel, the turned surface normal picks an environment sample, which is mixed with the pixel's
 * own colour. The environment must be set before lighting, and the albedo must be a fresh unlit
 * copy each time, because the result overwrites it.
 */
#include "editor/KnobLighting.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovin {

namespace {

constexpr double srgbLinearKnee = 0.04045;   // sRGB's switch from the linear toe to the power curve
constexpr double linearSrgbKnee = 0.0031308; // the same knee on the linear side

struct Channels {
    std::uint32_t a, r, g, b;
};

Channels split(std::uint32_t pixel) noexcept {
    return {pixel >> 24, (pixel >> 16) & 0xffu, (pixel >> 8) & 0xffu, pixel & 0xffu};
}

// Straight colour of a premultiplied pixel; alpha must not be 0.
Channels straightened(std::uint32_t pixel) noexcept {
    Channels c = split(pixel);
    c.r = KnobLighting::unpremultiply(c.r, c.a);
    c.g = KnobLighting::unpremultiply(c.g, c.a);
    c.b = KnobLighting::unpremultiply(c.b, c.a);
    return c;
}

bool sameSize(const LockedPixels& a, const LockedPixels& b) noexcept {
    return a.width == b.width && a.height == b.height;
}

} // namespace

KnobLighting::KnobLighting() noexcept {
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        toLinear_[i] = x <= srgbLinearKnee ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    }
    // Runs to linearSteps inclusive so that full intensity, x = 1, has its own entry.
    for (int i = 0; i <= linearSteps; ++i) {
        const double x = static_cast<double>(i) / linearSteps;
        const double encoded = x <= linearSrgbKnee ? x * 12.92 : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
        toSrgb_[i] = static_cast<std::uint8_t>(std::clamp(std::lround(encoded * 255.0), 0L, 255L));
    }
}

// Needs straight alpha: colour and alpha carry separate quantities here, and premultiplied input
// would darken the reflection by the diffuse level. On false the previous environment is
// unchanged.
bool KnobLighting::setEnvironment(const LockedPixels& straight) noexcept {
    if (straight.scan0 == nullptr || straight.width != environmentSize || straight.height != environmentSize)
        return false;
    for (int y = 0; y < environmentSize; ++y) {
        const std::uint32_t* row = straight.row(y);
        for (int x = 0; x < environmentSize; ++x) {
            const Channels c = split(row[x]);
            environment_[y * environmentSize + x] = {static_cast<float>(toLinear_[c.r] * reflectionScale),
                                                     static_cast<float>(toLinear_[c.g] * reflectionScale),
                                                     static_cast<float>(toLinear_[c.b] * reflectionScale),
                                                     static_cast<float>(c.a / 255.0)};
        }
    }
    return true;
}

bool KnobLighting::light(const LockedPixels& albedo, const LockedPixels& normal, const LockedPixels& material,
                         double rotationDegrees) const noexcept {
    if (albedo.scan0 == nullptr || normal.scan0 == nullptr || material.scan0 == nullptr) return false;
    // One x and y index all three images, so differing sizes would read outside a row.
    if (!sameSize(albedo, normal) || !sameSize(albedo, material)) return false;
    const double radians = rotationDegrees * std::numbers::pi / 180.0;
    const double c = std::cos(radians);
    const double sn = std::sin(radians);
    for (int y = 0; y < albedo.height; ++y) {
        std::uint32_t* out = albedo.row(y);
        const std::uint32_t* normals = normal.row(y);
        const std::uint32_t* materials = material.row(y);
        for (int x = 0; x < albedo.width; ++x) {
            const std::uint32_t m = out[x] >> 24;
            // Transparent pixels stay as they are, and the colour is never straightened with alpha
            // 0.
            if (m == 0) continue;
            const Channels colour = straightened(out[x]);

            // Zero means facing the viewer; it stays so where the normal map is transparent or its
            // vector too short to normalise.
            double turnedX = 0.0, turnedY = 0.0;
            if ((normals[x] >> 24) != 0) {
                const Channels n = straightened(normals[x]);
                const double nx = n.r / 127.5 - 1.0;
                const double ny = n.g / 127.5 - 1.0;
                const double nz = n.b / 127.5 - 1.0;
                const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
                if (length >= noNormalLength) {
                    const double ux = nx / length, uy = ny / length;
                    // Turns the normal with the knob while the environment stays fixed. With y
                    // downward, 90 degrees takes (1, 0) to (0, 1), which is clockwise on screen.
                    turnedX = ux * c - uy * sn;
                    turnedY = ux * sn + uy * c;
                }
            }
            const Texel e = sampleEnvironment(turnedX, turnedY);

            // Without material data the pixel is unshaded and reflects nothing.
            double occlusion = 1.0, reflection = 0.0;
            if ((materials[x] >> 24) != 0) {
                const Channels k = straightened(materials[x]);
                occlusion = k.b / 255.0;
                reflection = k.g / 255.0;
            }

            auto shade = [&](std::uint32_t channel, float reflected) -> std::uint32_t {
                const double lin = toLinear_[channel];
                // Light is added in linear space, where sums are physically right. With occlusion
                // 1, reflection 0 and a diffuse level of 1, this is just the pixel's own colour.
                const double lit = occlusion * (reflection * reflected + lin * e.alpha);
                const std::uint32_t encoded = linearToSrgb(lit);
                // Premultiplies again, rounding to nearest: 200 at alpha 128 gives (25600 + 127) /
                // 255 = 100. A full 255 gives exactly m, so the colour does not exceed the alpha.
                return (encoded * m + 127) / 255;
            };
            out[x] =
                (m << 24) | (shade(colour.r, e.red) << 16) | (shade(colour.g, e.green) << 8) | shade(colour.b, e.blue);
        }
    }
    return true;
}

} // namespace tovin
