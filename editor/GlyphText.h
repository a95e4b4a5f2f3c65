#pragma once

#include "editor/Canvas.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tovin {

// The editor's own stroked vector lettering for the knob readout and the lamp label, so the text matches
// the painted artwork at every scale. Each glyph is a short absolute path (M, L, H, V, Q, Z) parsed once;
// text is laid out from the glyphs' advances and stroked with a round pen through one transform.
class GlyphText {
public:
    struct Glyph {
        char character;
        double advance; // glyph units: x to the right, y downward, glyphs roughly y 1 to 11.6
        std::string_view path;
    };

    struct Style {
        double scale;         // glyph units to local units
        double letterSpacing; // glyph units between advances
        double slant;         // x' = x - slant * y: a positive slant leans the tops right
        double penWidth;      // glyph units, so the stroke scales with the text
        double extraOffsetX;  // local units, after centring
    };

    static constexpr Style valueStyle{1.1, 0.55, 0.1045, 1.65, 1.1};
    static constexpr Style labelStyle{0.8, 1.35, 0.0, 1.55, 0.0};
    static constexpr double centreLine = 6.0;  // glyph y that lands on the requested centre
    static constexpr int maxParseSteps = 2048; // bound on the work a malformed path can cause

    static const std::array<Glyph, 21>& glyphs() noexcept;

    // Parses one path of the glyph language; nothing for a malformed path.
    static std::optional<Path> parse(std::string_view path);

    // Parses the whole table; nothing when any glyph fails.
    static std::optional<GlyphText> create();

    // Width in glyph units of the characters that have glyphs (others are skipped and take no room).
    static double layoutWidth(std::string_view text, const Style& style) noexcept;

    // Local-space transform that places glyph units for `text` centred on (centreX, centreY).
    static Matrix layoutTransform(std::string_view text, double centreX, double centreY, const Style& style) noexcept;

    // Strokes `text` centred on (centreX, centreY) in the canvas's current space.
    void draw(Canvas& canvas, std::string_view text, double centreX, double centreY, const Style& style,
              Argb color) const;

    const Path& path(std::size_t index) const noexcept { return paths_[index]; }

private:
    GlyphText() = default;
    static int indexOf(char character) noexcept;

    std::array<Path, 21> paths_;
};

} // namespace tovin
