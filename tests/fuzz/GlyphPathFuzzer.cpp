// The glyph path language the lettering is written in: any text is refused or parsed within the
// parser's bound, into a path whose points are finite.

#include "tests/fuzz/FuzzInput.h"

#include "editor/GlyphText.h"

#include <cmath>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<tovin::Path> path = tovin::GlyphText::parse(text);
    if (!path) return 0;
    for (const tovin::PointF& point : path->points())
        tovin::fuzz::check(std::isfinite(point.x) && std::isfinite(point.y), "parsed points are finite");
    return 0;
}
