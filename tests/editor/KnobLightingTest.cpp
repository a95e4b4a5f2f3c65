// The knob's lighting pass against values worked out from its formulas by hand, in double precision
// and with power functions rather than the pass's tables.

#include "editor/KnobLighting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace tovin {
namespace {

// A colour whose channels are not multiplied by alpha, each in 0 to 255. Test cases are written in
// this form and converted to stored pixels by pack() or premultiply().
struct Straight {
    int a, r, g, b;
};

// Alpha goes in the top byte and blue in the lowest. Nothing is masked, so a value above 255 would
// spill into the neighbouring channel. The casts come before the shifts because an alpha of 128 or
// more would not fit a signed int.
std::uint32_t pack(int a, int r, int g, int b) {
    return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
           (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

// Rounds to nearest: red 200 at alpha 200 becomes (40000 + 127) / 255 = 157.
std::uint32_t premultiply(Straight p) {
    auto ch = [&](int c) { return (c * p.a + 127) / 255; };
    return pack(p.a, ch(p.r), ch(p.g), ch(p.b));
}

int channel(std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xff); }

// Undoes premultiply() with rounding and caps at 255; 157 at alpha 200 comes back as 200. Alpha
// must not be 0, so callers with possibly transparent pixels check first.
int unpremultiply(int c, int a) { return std::min(255, (c * 255 + a / 2) / a); }

double toLinear(int c) {
    const double x = c / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

// Rounds to the nearest 1/4096 before encoding, to match the 4097-step table of the pass. Without
// it the expected byte could differ in dark tones, where the curve is steep.
int toSrgbByte(double linear) {
    const double x = std::round(std::clamp(linear, 0.0, 1.0) * 4096.0) / 4096.0;
    const double encoded = x <= 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
    return static_cast<int>(std::lround(encoded * 255.0));
}

// An environment of scattered texels (no plane through them), so a wrong texel or weight shows.
Straight environmentTexel(int column, int row) {
    // Alpha stays within 40 to 255, so every texel contributes some diffuse light.
    return {40 + (column * 37 + row * 11 + column * row) % 216, (column * 73 + row * 151 + column * row * 7) % 256,
            (column * 29 + row * 83 + column * column) % 256, (column * 191 + row * 61 + row * row * 3) % 256};
}

// Gives each test a lighting object with the scattered environment already taken. Expected values
// come from environmentTexel(), not from reading the pass's own copy back.
class Lighting : public ::testing::Test {
protected:
    void SetUp() override {
        env.resize(128 * 128);
        for (int row = 0; row < 128; ++row)
            for (int column = 0; column < 128; ++column) {
                const Straight t = environmentTexel(column, row);
                // Environment texels are stored straight, unlike the layers, which are
                // premultiplied. sample() relies on this and never divides by alpha.
                env[row * 128 + column] = pack(t.a, t.r, t.g, t.b);
            }
        ASSERT_TRUE(lighting.setEnvironment(locked(env, 128, 128)));
    }

    // Wraps the vector without copying, with rows packed at 4 bytes a pixel. The vector must hold
    // w x h pixels and keep its storage during the call, since light() writes its result back
    // through this view.
    static LockedPixels locked(std::vector<std::uint32_t>& v, int w, int h) {
        return {reinterpret_cast<std::uint8_t*>(v.data()), w, h, static_cast<std::ptrdiff_t>(w) * 4};
    }

    // Expected environment sample, from the texels' definition.
    static std::array<double, 4> sample(double x, double y) {
        // Maps -1 to 1 onto texel positions 0 to 127. A direction of 0 lands at 63.5, midway
        // between two texels.
        const double u = std::clamp((x + 1) / 2, 0.0, 1.0) * 127, v = std::clamp((y + 1) / 2, 0.0, 1.0) * 127;
        // Stopping at 126 keeps the neighbour c + 1 inside the image. At x = 1 the position is
        // 127, so c = 126 and fu = 1, which takes column 127 in full.
        const int c = std::min(static_cast<int>(u), 126), r = std::min(static_cast<int>(v), 126);
        const double fu = u - c, fv = v - r;
        std::array<double, 4> e{};
        for (int k = 0; k < 4; ++k) {
            auto value = [&](int cc, int rr) {
                const Straight t = environmentTexel(cc, rr);
                const int parts[4] = {t.r, t.g, t.b, t.a};
                // Colours are the reflection, decoded to linear light and multiplied by 4. Alpha
                // is the diffuse light, used as a plain fraction without curve or factor.
                return k == 3 ? parts[3] / 255.0 : toLinear(parts[k]) * 4.0;
            };
            const double top = value(c, r) * (1 - fu) + value(c + 1, r) * fu;
            const double bottom = value(c, r + 1) * (1 - fu) + value(c + 1, r + 1) * fu;
            e[k] = top * (1 - fv) + bottom * fv;
        }
        return e;
    }

    KnobLighting lighting;
    std::vector<std::uint32_t> env;
};

TEST_F(Lighting, PixelMatchesTheFormulasWorkedByHand) {
    struct Case {
        Straight albedo;
        Straight normal;
        Straight material;
        double rotationDegrees;
        const char* label;
    };
    const Case cases[] = {
        {{200, 200, 120, 60}, {255, 170, 90, 220}, {255, 0, 100, 230}, 30.0, "tilted normal, turned clockwise"},
        {{200, 200, 120, 60}, {255, 170, 90, 220}, {255, 0, 100, 230}, -75.0, "the same, turned the other way"},
        {{255, 30, 240, 140}, {255, 250, 128, 40}, {255, 0, 255, 255}, 170.0, "grazing normal, full reflection"},
        {{128, 90, 90, 90}, {255, 128, 20, 160}, {128, 0, 60, 128}, 0.0, "half-covered material"},
        {{255, 200, 120, 60}, {0, 0, 0, 0}, {255, 0, 100, 230}, 45.0, "no normal: faces the viewer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::uint32_t> albedo{premultiply(c.albedo), 0x00123456}; // second pixel: outside the knob
        std::vector<std::uint32_t> normal{premultiply(c.normal), premultiply(c.normal)};
        std::vector<std::uint32_t> material{premultiply(c.material), premultiply(c.material)};
        // light() overwrites the albedo in place, so the input is kept for the calculation below.
        const std::uint32_t stored = albedo[0];
        ASSERT_TRUE(
            lighting.light(locked(albedo, 2, 1), locked(normal, 2, 1), locked(material, 2, 1), c.rotationDegrees));

        // By hand.
        const int m = static_cast<int>(stored >> 24);
        // A normal with no alpha leaves both at 0, which samples the middle of the environment.
        double x = 0, y = 0;
        const std::uint32_t n = normal[0];
        if ((n >> 24) != 0) {
            const int na = static_cast<int>(n >> 24);
            const double nx = unpremultiply(channel(n, 16), na) / 127.5 - 1;
            const double ny = unpremultiply(channel(n, 8), na) / 127.5 - 1;
            const double nz = unpremultiply(channel(n, 0), na) / 127.5 - 1;
            // The length cannot be 0: bytes are whole numbers, so none maps to exactly 0 when
            // divided by 127.5.
            const double l = std::sqrt(nx * nx + ny * ny + nz * nz);
            const double a = c.rotationDegrees * std::numbers::pi / 180;
            // Turns the normal about the viewing axis, because the environment stays fixed while
            // the knob rotates. At 90 degrees (1, 0) becomes (0, 1).
            x = nx / l * std::cos(a) - ny / l * std::sin(a);
            y = nx / l * std::sin(a) + ny / l * std::cos(a);
        }
        const auto e = sample(x, y);
        const std::uint32_t mat = material[0];
        const int ma = static_cast<int>(mat >> 24);
        // Blue scales the whole result and green scales the reflection; red is not read.
        const double k = unpremultiply(channel(mat, 0), ma) / 255.0;
        const double r = unpremultiply(channel(mat, 8), ma) / 255.0;
        for (int ch = 0; ch < 3; ++ch) {
            const int shift = 16 - 8 * ch;
            const double lin = toLinear(unpremultiply(channel(stored, shift), m));
            // Lighting works on the straight colour, so the encoded byte is multiplied by the
            // albedo's alpha again.
            const int expected = (toSrgbByte(k * (r * e[ch] + lin * e[3])) * m + 127) / 255;
            EXPECT_NEAR(channel(albedo[0], shift), expected, 1) << "channel " << ch;
        }
        EXPECT_EQ(albedo[0] >> 24, stored >> 24) << "alpha is kept";
        // The colour under zero alpha is deliberately non-zero, so any write to this pixel would
        // show.
        EXPECT_EQ(albedo[1], 0x00123456u) << "transparent albedo is left alone";
    }
}

TEST_F(Lighting, MaterialWithoutGreenIsPureDiffuse) {
    // Whatever the environment reflects, no reflection strength leaves albedo x diffuse x occlusion.
    struct Case {
        std::uint32_t material;
        double occlusion;
        const char* label;
    };
    // A fully transparent material counts as unoccluded and without reflection, so its factor is 1
    // rather than the 0 its blue byte would give.
    const Case cases[] = {
        {premultiply({255, 0, 0, 255}), 1.0, "green 0, full light"},
        {premultiply({255, 255, 0, 128}), 128 / 255.0, "green 0, half occluded, red ignored"},
        {0x00000000u, 1.0, "transparent material"},
    };
    const Straight albedoColour{255, 180, 90, 30};
    const Straight normalColour{255, 100, 160, 230};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::uint32_t> albedo{premultiply(albedoColour)}, normal{premultiply(normalColour)},
            material{c.material};
        ASSERT_TRUE(lighting.light(locked(albedo, 1, 1), locked(normal, 1, 1), locked(material, 1, 1), 10.0));
        const double nx = 100 / 127.5 - 1, ny = 160 / 127.5 - 1, nz = 230 / 127.5 - 1;
        const double l = std::sqrt(nx * nx + ny * ny + nz * nz);
        const double a = 10.0 * std::numbers::pi / 180;
        const auto e = sample(nx / l * std::cos(a) - ny / l * std::sin(a), nx / l * std::sin(a) + ny / l * std::cos(a));
        const int colours[3] = {albedoColour.r, albedoColour.g, albedoColour.b};
        // The albedo is opaque here, so the encoded byte needs no further multiplication by alpha.
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(channel(albedo[0], 16 - 8 * ch), toSrgbByte(c.occlusion * toLinear(colours[ch]) * e[3]), 1)
                << "channel " << ch;
    }
}

TEST_F(Lighting, RefusesMismatchedLayersAndEnvironmentsOfOtherSizes) {
    std::vector<std::uint32_t> a(4, 0xff808080u), b(4, 0xff8080ffu), c(2, 0xff00ffffu);
    const std::vector<std::uint32_t> before = a;
    // The material is one row short. The refusal has to come before any pixel is written, which
    // the comparison with `before` confirms.
    EXPECT_FALSE(lighting.light(locked(a, 2, 2), locked(b, 2, 2), locked(c, 2, 1), 0.0));
    EXPECT_EQ(a, before);

    std::vector<std::uint32_t> small(64 * 64, 0xffffffffu), tall(128 * 129, 0xffffffffu);
    EXPECT_FALSE(lighting.setEnvironment(locked(small, 64, 64)));
    EXPECT_FALSE(lighting.setEnvironment(locked(tall, 128, 129)));
    // The environment taken first is still in use.
    const Straight t = environmentTexel(5, 9);
    // Alpha at (5, 9) is 153, or 0.6. Both refused images are solid white and would give 1.
    EXPECT_FLOAT_EQ(lighting.texel(5, 9).alpha, static_cast<float>(t.a / 255.0));
}

TEST(LightingTables, FollowTheSrgbCurveBothWays) {
    const KnobLighting lighting;
    for (int i = 0; i < 256; ++i) {
        EXPECT_NEAR(lighting.srgbToLinear(static_cast<std::uint8_t>(i)), toLinear(i), 1e-12) << i;
        // Decoding and encoding again returns the byte: the 4097-step table is fine enough.
        EXPECT_EQ(lighting.linearToSrgb(toLinear(i)), i) << i;
    }
    EXPECT_EQ(lighting.linearToSrgb(-0.5), 0);
    EXPECT_EQ(lighting.linearToSrgb(3.0), 255);
}

} // namespace
} // namespace tovin
