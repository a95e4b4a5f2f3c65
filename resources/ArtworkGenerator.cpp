// Paints the editor's eight images procedurally and writes them as PNG files:
//   artwork-generator OUTPUT_FOLDER [--preview]
// The panel, the knob's layers and the ring share the 966 x 814 image space with the knob's pivot at
// (491.5, 478); the knob layers are painted with the pointer at its painted pose. Everything is drawn
// from signed distances with analytic anti-aliasing, the knob layers with 4 x 4 supersampling, so a run
// is deterministic and takes a few seconds. The output is committed beside this file; run it again only
// when the artwork changes. --preview also writes preview.png: the panel with the knob lit in its
// painted pose, for judging the look without the editor.

#include "editor/GlyphText.h"
#include "editor/KnobAngles.h"
#include "editor/KnobLighting.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tovin::GlyphText;
using tovin::Path;
using tovin::PointF;

constexpr int imageWidth = 966;
constexpr int imageHeight = 814;
// Pixel centres lie at x + 0.5, so the pivot is the centre of column 491 and the line between rows
// 477 and 478.
constexpr double pivotX = 491.5;
constexpr double pivotY = 478.0;
constexpr double pi = std::numbers::pi;
// Multiply by this to turn degrees into radians; preview() divides by it to go back.
constexpr double degrees = pi / 180.0;

// Knob radii in image pixels; the lit crop is 352 wide, so everything stays inside 176.
constexpr double capRadius = 106.0;
// The radii must rise from cap to knob. knobAt() tests the bands in that order and divides by
// their widths, so two equal radii would break it.
constexpr double chamferRadius = 121.0;
constexpr double skirtRadius = 146.0;
constexpr double knobRadius = 150.0;
constexpr double pointerInner = 30.0;
constexpr double pointerOuter = 96.0;
constexpr double pointerHalfWidth = 4.6;
// Must be a whole number, so that the flutes meet where the angle jumps from 180 to -180 degrees.
// 60 gives one flute per 6 degrees.
constexpr int knurlCount = 60;

// Ring and well.
constexpr double ringRadius = 172.0;
// The order outward is knob edge 150, ring 172, well wall 194, ticks from 210. The ring's groove
// ends at 179.5, which leaves a strip of floor before the wall.
constexpr double wellRadius = 194.0;
constexpr double tickInner = 210.0;

// ---------------------------------------------------------------------------------------------------------
// Small colour and image toolkit (straight alpha, sRGB-encoded values in [0, 1]).

struct Rgba {
    // The default is fully transparent, so a new Image starts empty, and the first colour blended
    // onto it keeps its value.
    double r = 0, g = 0, b = 0, a = 0;
};

// Colour channels are given as 0 to 255, but alpha as 0 to 1.
Rgba rgb(int r, int g, int b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a}; }

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
double mix(double a, double b, double t) { return a + (b - a) * t; }
Rgba mix(const Rgba& a, const Rgba& b, double t) {
    return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}
// Rises from 0 at e0 to 1 at e1 with no slope at either end, and is flat outside. e0 and e1 must
// differ, as their difference is the divisor. smoothstep(0, 1, 0.25) is 0.15625.
double smoothstep(double e0, double e1, double x) {
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
// Coverage of a pixel by a shape whose signed distance at its centre is d (negative inside).
double cover(double d) { return clamp01(0.5 - d); }

// Pixels are stored row by row from the top. The cast comes before the multiplication so the index
// is computed in size_t and not in int.
struct Image {
    int width = 0, height = 0;
    std::vector<Rgba> pixels;
    Image(int w, int h, Rgba fill = {}) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
    // There is no bounds check; callers stay inside by looping over the image size or over a box
    // from clipBox().
    Rgba& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Rgba& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Source-over with straight alpha.
void blend(Rgba& dst, const Rgba& src, double coverage) {
    const double a = src.a * coverage;
    if (a <= 0) return;
    // The channels are weighted by their alphas and divided by the combined alpha, which brings
    // the result back to straight alpha. Half-covering white over opaque black gives alpha 1 and
    // 0.5 grey; over a transparent pixel the source colour stays as it is.
    const double outA = a + dst.a * (1 - a);
    if (outA <= 0) return;
    dst.r = (src.r * a + dst.r * dst.a * (1 - a)) / outA;
    dst.g = (src.g * a + dst.g * dst.a * (1 - a)) / outA;
    dst.b = (src.b * a + dst.b * dst.a * (1 - a)) / outA;
    dst.a = outA;
}

// A pixel range whose x1 and y1 are exclusive.
struct Box {
    int x0, y0, x1, y1;
};

// Rounds outward and adds one pixel so a soft edge is not cut: 10.3 to 20.2 covers columns 10 to
// 21. An area wholly outside the image gives an empty range, and the loops do nothing.
Box clipBox(const Image& img, double x0, double y0, double x1, double y1) {
    return {std::max(0, static_cast<int>(std::floor(x0))), std::max(0, static_cast<int>(std::floor(y0))),
            std::min(img.width, static_cast<int>(std::ceil(x1)) + 1),
            std::min(img.height, static_cast<int>(std::ceil(y1)) + 1)};
}

// Paints colour(x, y) with the coverage given by a signed distance function over a bounding box.
void paint(Image& img, Box box, const std::function<double(double, double)>& distance,
           const std::function<Rgba(double, double)>& colour) {
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            // Distance and colour are both taken at the pixel's centre. cover() falls from 1 at
            // half a pixel inside to 0 at half a pixel outside, and a centre exactly on the edge
            // counts 0.5.
            const double px = x + 0.5, py = y + 0.5;
            const double c = cover(distance(px, py));
            if (c > 0) blend(img.at(x, y), colour(px, py), c);
        }
}

// The flat-colour form wraps the colour in a function and shares the loop above.
void paint(Image& img, Box box, const std::function<double(double, double)>& distance, Rgba colour) {
    paint(img, box, distance, [colour](double, double) { return colour; });
}

double circleDistance(double x, double y, double cx, double cy, double r) { return std::hypot(x - cx, y - cy) - r; }

// Shrinks the rectangle by the radius, folds the point into one quadrant, measures to the smaller
// rectangle and takes the radius off again. For a 100 x 100 square with radius 10, the centre
// gives 0 - 40 - 10 = -50, and a point 10 to the right gives 20 + 0 - 10 = 10. The radius must not
// exceed half the shorter side.
double roundRectDistance(double x, double y, double left, double top, double right, double bottom, double radius) {
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
    const double qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

double segmentDistance(double x, double y, PointF a, PointF b) {
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double len2 = vx * vx + vy * vy;
    // Clamping the projection to the segment gives strokes round ends. When a equals b there is no
    // direction and t is 0, which leaves the distance to a point; lettering() uses that for dots.
    const double t = len2 > 0 ? clamp01(((x - a.x) * vx + (y - a.y) * vy) / len2) : 0.0;
    return std::hypot(x - (a.x + t * vx), y - (a.y + t * vy));
}

// Deterministic value noise in [-1, 1].
double hash(int x, int y, int seed) {
    // Unsigned arithmetic wraps by definition, and negative coordinates convert in a fixed way, so
    // a given cell and seed hash alike on any platform.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 24 bits are spread over the range: 0 becomes -1 and 0xffffff becomes 1.
    return (h & 0xffffff) / static_cast<double>(0xffffff) * 2.0 - 1.0;
}

double valueNoise(double x, double y, int seed) {
    // floor and not a plain cast, because truncation would fold the cells on both sides of zero
    // together.
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = hash(ix, iy, seed), b = hash(ix + 1, iy, seed), c = hash(ix, iy + 1, seed),
                 d = hash(ix + 1, iy + 1, seed);
    // Blends the four corner values with weights that flatten at the corners, so cell borders do
    // not show. The factor a caller puts on x or y sets the feature size: 0.01 makes features
    // about 100 pixels long.
    return mix(mix(a, b, sx), mix(c, d, sx), sy);
}

// Three box passes approximate a Gaussian of the given radius.
void blurMask(std::vector<double>& mask, int w, int h, int radius) {
    // Rows go from mask to tmp and columns from tmp back to mask, so the result is in mask after
    // each pass.
    std::vector<double> tmp(mask.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            double sum = 0;
            // The window holds 2 * radius + 1 samples, 13 for radius 6. Beyond the border the edge
            // pixel is repeated, so the image does not darken there.
            for (int x = -radius; x <= radius; ++x) sum += mask[y * w + std::clamp(x, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                tmp[y * w + x] = sum / (2 * radius + 1);
                // Moves the window one step by adding the sample that enters and taking off the
                // one that leaves, so the cost does not grow with the radius. It relies on writing
                // to the other buffer, since the leaving sample must still be unblurred.
                sum += mask[y * w + std::min(x + radius + 1, w - 1)] - mask[y * w + std::max(x - radius, 0)];
            }
        }
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int y = -radius; y <= radius; ++y) sum += tmp[std::clamp(y, 0, h - 1) * w + x];
            for (int y = 0; y < h; ++y) {
                mask[y * w + x] = sum / (2 * radius + 1);
                sum += tmp[std::min(y + radius + 1, h - 1) * w + x] - tmp[std::max(y - radius, 0) * w + x];
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Stroked lettering: the product's own glyphs for figures, and capitals in the same path language.

struct Letter {
    // A capital and its strokes as path commands. It stores no advance; letterFor() works one out
    // from the path's bounds.
    char character;
    std::string_view path;
};

// Capitals on a grid with the cap line at y 1 and the base line at y 11, like the product's figures.
constexpr std::array<Letter, 16> capitals{{
    {'V', "M1 1 4.6 11 8.2 1"},
    {'A', "M.9 11 4.6 1 8.3 11 M2.25 7.4H6.95"},
    {'R', "M1.2 11V1H5Q7.9 1 7.9 3.55Q7.9 6.1 5 6.1H1.2 M4.7 6.1 8 11"},
    {'N', "M1.2 11V1L8 11V1"},
    {'E', "M7.3 1H1.2V11H7.3 M1.2 6H6.3"},
    {'L', "M1.2 1V11H7.1"},
    {'O', "M4.75 1Q8.5 1 8.5 6Q8.5 11 4.75 11Q1 11 1 6Q1 1 4.75 1Z"},
    {'S', "M7.3 2.3Q6.5 1 4.4 1Q1.4 1 1.4 3.45Q1.4 5.4 4.5 5.95Q7.7 6.55 7.7 8.55Q7.7 11 4.5 11Q2.1 11 1.1 9.55"},
    {'C', "M7.9 2.6Q6.9 1 4.8 1Q1 1 1 6Q1 11 4.8 11Q6.9 11 7.9 9.4"},
    {'D', "M1.2 1V11H4Q8.2 11 8.2 6Q8.2 1 4 1Z"},
    {'U', "M1.2 1V7.5Q1.2 11 4.6 11Q8 11 8 7.5V1"},
    {'T', "M.7 1H8.3 M4.5 1V11"},
    {'I', "M1.3 1V11"},
    {'M', "M1.2 11V1L5.1 8 9 1V11"},
    {'W', "M.7 1 3 11 5.3 3.6 7.6 11 9.9 1"},
    {'P', "M1.2 11V1H5Q7.9 1 7.9 3.6Q7.9 6.2 5 6.2H1.2"},
}};

struct Polyline {
    std::vector<PointF> points;
};

// Flattens a parsed path into polylines (one per figure).
std::vector<Polyline> flatten(const Path& path) {
    std::vector<Polyline> lines;
    const auto points = path.points();
    // Walks the point list in step with the verbs: one point for a move or a line, three for a
    // cubic, none for a close.
    std::size_t p = 0;
    PointF start{}, current{};
    for (Path::Verb verb : path.verbs()) {
        switch (verb) {
        case Path::Verb::moveTo:
            current = start = points[p++];
            // Each move begins a new polyline. The other verbs append to the last one, so a path
            // has to begin with a move.
            lines.push_back({{current}});
            break;
        case Path::Verb::lineTo:
            current = points[p++];
            lines.back().points.push_back(current);
            break;
        case Path::Verb::cubicTo: {
            const PointF c1 = points[p], c2 = points[p + 1], e = points[p + 2];
            p += 3;
            // Sixteen straight pieces stand in for the curve. The loop starts at 1 because the
            // start point is already in the list, and current must keep its old value until the
            // last piece is computed.
            for (int i = 1; i <= 16; ++i) {
                const double t = i / 16.0, u = 1 - t;
                lines.back().points.push_back(
                    {u * u * u * current.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * e.x,
                     u * u * u * current.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * e.y});
            }
            current = e;
            break;
        }
        case Path::Verb::close:
            // Repeating the start point turns the closing edge into an ordinary segment.
            lines.back().points.push_back(start);
            current = start;
            break;
        }
    }
    return lines;
}

struct Shape {
    std::vector<std::pair<PointF, PointF>> segments;
    double halfWidth = 1;
    // The bounds start inverted, so the first segment sets them. A shape without segments keeps
    // them inverted, and paintShape() then paints nothing. They follow the centre lines and leave
    // out the stroke width.
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;

    void add(PointF a, PointF b) {
        segments.push_back({a, b});
        for (PointF p : {a, b}) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    // Taking the nearest segment merges all strokes into one outline, so a translucent colour does
    // not get denser where they cross.
    double distance(double x, double y) const {
        double d = 1e9;
        for (const auto& [a, b] : segments) d = std::min(d, segmentDistance(x, y, a, b));
        return d - halfWidth;
    }
};

struct LetterGlyph {
    std::vector<Polyline> lines;
    double advance;
};

// Looks among the capitals first, then among the product's glyphs. The result is empty when
// neither has the character or its path does not parse.
std::optional<LetterGlyph> letterFor(char c) {
    for (const Letter& l : capitals)
        if (l.character == c) {
            const auto path = GlyphText::parse(l.path);
            if (!path) return std::nullopt;
            const auto bounds = path->bounds();
            // A capital advances to the right edge of its bounds plus one unit: T ends at 8.3, so
            // the next glyph starts 9.3 units on, before tracking.
            return LetterGlyph{flatten(*path), bounds.x + bounds.width + 1.0};
        }
    for (std::size_t i = 0; i < GlyphText::glyphs().size(); ++i)
        if (GlyphText::glyphs()[i].character == c) {
            const auto path = GlyphText::parse(GlyphText::glyphs()[i].path);
            if (!path) return std::nullopt;
            return LetterGlyph{flatten(*path), GlyphText::glyphs()[i].advance};
        }
    return std::nullopt;
}

// Lays out a text centred on (cx, cy) with glyph line y 6 on cy; scale in pixels per glyph unit,
// tracking in glyph units, stroke width in pixels.
Shape lettering(std::string_view text, double cx, double cy, double scale, double tracking, double strokeWidth) {
    // The first loop collects the glyphs and their total width, because the left edge of centred
    // text is not known until all are measured. The second places them.
    std::vector<LetterGlyph> glyphs;
    double width = 0;
    for (char c : text) {
        if (c == ' ') {
            // A space is a glyph without strokes, 4 units wide, and gets tracking like the others.
            glyphs.push_back({{}, 4.0});
        } else if (auto g = letterFor(c)) {
            glyphs.push_back(*g);
        } else {
            // An unknown character is reported and left out, so it takes up no width.
            std::fprintf(stderr, "artwork: no letter for '%c'\n", c);
            continue;
        }
        width += glyphs.back().advance;
    }
    // Tracking goes between glyphs and not after the last: five letters at 2.6 add 4 * 2.6 = 10.4
    // units.
    width += tracking * (static_cast<double>(glyphs.size()) - 1);
    Shape shape;
    shape.halfWidth = strokeWidth / 2;
    double x = cx - width * scale / 2;
    for (const LetterGlyph& g : glyphs) {
        for (const Polyline& line : g.lines) {
            for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
                // Subtracting 6 puts the middle of the letter on cy. At scale 4.1 a capital, from
                // y 1 to y 11, reaches 20.5 pixels above and below.
                const PointF a{x + line.points[i].x * scale, cy + (line.points[i].y - 6) * scale};
                const PointF b{x + line.points[i + 1].x * scale, cy + (line.points[i + 1].y - 6) * scale};
                shape.add(a, b);
            }
            // A figure with a single point makes no segment in the loop above, so it is added as
            // one of zero length and comes out as a round dot.
            if (line.points.size() == 1) {
                const PointF a{x + line.points[0].x * scale, cy + (line.points[0].y - 6) * scale};
                shape.add(a, a);
            }
        }
        x += (g.advance + tracking) * scale;
    }
    return shape;
}

void paintShape(Image& img, const Shape& shape, Rgba colour, double dx = 0, double dy = 0) {
    // The bounds follow the centre lines, so the box grows by half the stroke and 2 pixels for the
    // soft edge. The box moves by (dx, dy) while the sampled point moves back by as much, which
    // lets one Shape serve as letter and shadow.
    const double m = shape.halfWidth + 2;
    const Box box = clipBox(img, shape.minX - m + dx, shape.minY - m + dy, shape.maxX + m + dx, shape.maxY + m + dy);
    paint(
        img, box, [&](double x, double y) { return shape.distance(x - dx, y - dy); }, colour);
}

// ---------------------------------------------------------------------------------------------------------
// PNG output.

bool writePng(const std::string& file, const Image& img, bool withAlpha) {
    std::vector<std::uint8_t> bytes;
    const int channels = withAlpha ? 4 : 3;
    bytes.reserve(static_cast<std::size_t>(img.width) * img.height * channels);
    for (const Rgba& p : img.pixels) {
        // Clamping comes first, since a value outside 0 to 1 would wrap around in a byte. 0.5
        // becomes 128.
        bytes.push_back(static_cast<std::uint8_t>(std::lround(clamp01(p.r) * 255)));
        bytes.push_back(static_cast<std::uint8_t>(std::lround(clamp01(p.g) * 255)));
        bytes.push_back(static_cast<std::uint8_t>(std::lround(clamp01(p.b) * 255)));
        // Without alpha the channel is dropped and not blended onto anything, so that form suits
        // images that are opaque throughout.
        if (withAlpha) bytes.push_back(static_cast<std::uint8_t>(std::lround(clamp01(p.a) * 255)));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(img.width);
    image.height = static_cast<png_uint_32>(img.height);
    image.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // Row stride 0 tells libpng that rows follow each other without gaps. The byte order pushed
    // above has to match the format chosen here.
    const int ok = png_image_write_to_file(&image, file.c_str(), 0, bytes.data(), 0, nullptr);
    if (!ok) std::fprintf(stderr, "artwork: cannot write %s: %s\n", file.c_str(), image.message);
    return ok != 0;
}

// ---------------------------------------------------------------------------------------------------------
// The knob: one sample function gives colour, normal and material at an image point.

struct KnobSample {
    double coverage = 0; // 0 outside the knob
    Rgba albedo;         // straight colour
    // Image axes: x to the right, y down, z toward the viewer. knobAt() returns it at unit length.
    double nx = 0, ny = 0, nz = 1;
    double occlusion = 1;  // material blue
    double reflection = 0; // material green
};

// Unit normal from a tilt away from the viewer toward the horizontal direction (dx, dy).
void tilt(KnobSample& s, double dirX, double dirY, double radians) {
    const double len = std::hypot(dirX, dirY);
    // With no horizontal direction there is nothing to lean toward, so the normal faces the viewer
    // instead of dividing by zero.
    if (len < 1e-12) {
        s.nx = 0, s.ny = 0, s.nz = 1;
        return;
    }
    // Sine and cosine keep the length at 1: 30 degrees to the right gives (0.5, 0, 0.866).
    s.nx = dirX / len * std::sin(radians);
    s.ny = dirY / len * std::sin(radians);
    s.nz = std::cos(radians);
}

// Chooses the material band by the distance from the pivot. Coverage is either 0 or 1 here; the
// soft outer edge comes from paintKnob() averaging many samples.
KnobSample knobAt(double x, double y) {
    KnobSample s;
    const double dx = x - pivotX, dy = y - pivotY;
    const double r = std::hypot(dx, dy);
    if (r >= knobRadius) return s;
    s.coverage = 1;
    // At the very centre there is no outward direction. A zero vector there leaves the cap's
    // normal straight up.
    const double er = r > 1e-9 ? 1.0 / r : 0.0;
    const double ux = dx * er, uy = dy * er; // outward
    const double tx = -uy, ty = ux;          // clockwise on screen
    // Clockwise angle from 12 o'clock, in the painted pose.
    const double angle = std::atan2(dx, -dy);

    if (r < capRadius) {
        // Spun cap: faint concentric grooves, slightly dished toward the centre. The grooves are finer
        // than a pixel on screen; averaged they give the radial sheen of turned metal.
        const double groove = std::sin(r * 2.0 * pi / 2.3) * 0.07 + valueNoise(r * 0.9, 0.0, 7) * 0.04;
        const double dish = -0.05 * (r / capRadius);
        // The slope is along the radius: negative leans the normal toward the centre, positive
        // outward. The dish reaches -0.05 at the cap's edge, while the grooves swing about 0.07
        // either way every 2.3 pixels.
        const double slope = dish + groove;
        s.nx = slope * ux, s.ny = slope * uy;
        s.nz = 1;
        // The vector (slope * ux, slope * uy, 1) is longer than 1 and is brought back to unit
        // length.
        const double n = std::sqrt(s.nx * s.nx + s.ny * s.ny + 1);
        s.nx /= n, s.ny /= n, s.nz /= n;
        s.albedo = rgb(44, 48, 50);
        s.reflection = 0.55;
        // The last 5 pixels before the chamfer darken from 1.0 to 0.82.
        s.occlusion = 1.0 - 0.18 * smoothstep(capRadius - 5, capRadius, r);

        // Pointer: a filled engraving along the painted pose.
        const double pa = tovin::KnobAngles::paintedPointerDegrees * degrees;
        // With y down, an angle clockwise from 12 o'clock points along (sin, -cos), so 0 degrees
        // is straight up.
        const double px = std::sin(pa), py = -std::cos(pa);
        const double along = dx * px + dy * py;
        const double across = std::abs(-dx * py + dy * px);
        // Clamping the position along the pointer makes a bar with round ends. Its tips lie at 30
        // - 4.6 = 25.4 and 96 + 4.6 = 100.6 from the pivot, inside the cap's 106.
        const double t = std::clamp(along, pointerInner, pointerOuter);
        const double d = std::hypot(along - t, across) - pointerHalfWidth;
        const double c = cover(d * 1.0);
        if (c > 0) {
            s.albedo = mix(s.albedo, rgb(238, 224, 188), c);
            s.reflection = mix(s.reflection, 0.10, c);
            // The inlay sits a hair below the cap: its rim faces inward.
            const double rim = smoothstep(-1.6, 0.0, d) * (1 - smoothstep(0.0, 0.8, d));
            // The unit vector across the pointer, turned to the side on which this point lies.
            const double sideX = -py * ((-dx * py + dy * px) > 0 ? 1 : -1);
            const double sideY = px * ((-dx * py + dy * px) > 0 ? 1 : -1);
            if (rim > 0) {
                // The negated side leans the rim toward the pointer's centre line. The lean is
                // greatest on the outline, where rim is 1 and the angle is 0.5 radians, about 29
                // degrees. It replaces the grooved normal computed above.
                tilt(s, -sideX, -sideY, 0.5 * rim);
                s.occlusion = mix(s.occlusion, 0.8, rim * 0.6);
            }
        }
    } else if (r < chamferRadius) {
        // Polished chamfer, rounded: steeper toward the outside.
        const double t = (r - capRadius) / (chamferRadius - capRadius);
        // The curve in t starts slowly and reaches 1 at the outer edge. Halfway out it is 0.25 *
        // 1.2 = 0.3, so the surface leans 26.2 degrees on its way from 16 to 50.
        tilt(s, ux, uy, mix(16.0, 50.0, t * t * (1.4 - 0.4 * t)) * degrees);
        s.albedo = rgb(96, 98, 99);
        s.reflection = 1.0;
        s.occlusion = 0.86 + 0.14 * smoothstep(0.0, 0.25, t);
    } else if (r < skirtRadius) {
        // Knurled skirt: flutes across a steep shoulder; their flanks catch the lights as the knob turns.
        const double phase = angle * knurlCount;
        const double t = (r - chamferRadius) / (skirtRadius - chamferRadius);
        // The flute's height follows the cosine of the phase, so its sideways slope follows the
        // sine: none on ridge and valley, greatest on the flanks between them.
        const double flank = std::sin(phase);
        const double base = mix(54.0, 66.0, t) * degrees;
        const double nxy = std::sin(base);
        s.nx = nxy * ux + 0.42 * flank * tx;
        s.ny = nxy * uy + 0.42 * flank * ty;
        s.nz = std::cos(base);
        // The sideways part was added to a unit vector, so the length has to be restored.
        const double n = std::sqrt(s.nx * s.nx + s.ny * s.ny + s.nz * s.nz);
        s.nx /= n, s.ny /= n, s.nz /= n;
        s.albedo = rgb(74, 77, 78);
        s.reflection = 0.6;
        const double valley = 0.5 + 0.5 * std::cos(phase); // 1 on the ridges
        s.occlusion = 0.7 + 0.3 * valley;
        // A thin step where the chamfer meets the flutes.
        s.occlusion *= 0.75 + 0.25 * smoothstep(0.0, 0.12, t);
    } else {
        // Rounded lip down to the panel.
        const double t = (r - skirtRadius) / (knobRadius - skirtRadius);
        // Across these 4 pixels the surface turns from 70 to 86 degrees, almost edge-on to the
        // viewer.
        tilt(s, ux, uy, mix(70.0, 86.0, t) * degrees);
        s.albedo = rgb(92, 95, 96);
        s.reflection = 0.5;
        s.occlusion = 0.62;
    }
    return s;
}

// The three layers have the same size and get the same alpha at a pixel, so they can be combined
// pixel by pixel. Pixels off the knob stay transparent.
struct KnobLayers {
    Image albedo{imageWidth, imageHeight};
    Image normal{imageWidth, imageHeight};
    Image material{imageWidth, imageHeight};
};

KnobLayers paintKnob() {
    KnobLayers layers;
    constexpr int grid = 4;
    // A window with 2 pixels to spare around the knob: columns 339 to 643 and rows 326 to 630,
    // both ends included, which lies inside the image.
    const int x0 = static_cast<int>(pivotX - knobRadius - 2), x1 = static_cast<int>(pivotX + knobRadius + 2);
    const int y0 = static_cast<int>(pivotY - knobRadius - 2), y1 = static_cast<int>(pivotY + knobRadius + 2);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            double cov = 0, ar = 0, ag = 0, ab = 0, nx = 0, ny = 0, nz = 0, occ = 0, refl = 0;
            for (int sy = 0; sy < grid; ++sy)
                for (int sx = 0; sx < grid; ++sx) {
                    // The samples sit at the centres of a 4 x 4 subdivision, at offsets 0.125,
                    // 0.375, 0.625 and 0.875.
                    const KnobSample s = knobAt(x + (sx + 0.5) / grid, y + (sy + 0.5) / grid);
                    // Samples off the knob count toward alpha but not toward the averages, so edge
                    // pixels keep their full colour and do not darken.
                    if (s.coverage <= 0) continue;
                    cov += 1;
                    ar += s.albedo.r, ag += s.albedo.g, ab += s.albedo.b;
                    nx += s.nx, ny += s.ny, nz += s.nz;
                    occ += s.occlusion, refl += s.reflection;
                }
            if (cov == 0) continue;
            // A pixel with 4 of its 16 samples on the knob gets alpha 0.25.
            const double alpha = cov / (grid * grid);
            layers.albedo.at(x, y) = {ar / cov, ag / cov, ab / cov, alpha};
            // A sum of different directions is shorter than its count, so it is scaled to unit
            // length and not divided by cov. n cannot be 0, as the normals in all bands have a
            // positive z.
            const double n = std::sqrt(nx * nx + ny * ny + nz * nz);
            // Components from -1 to 1 are stored as 0 to 1: a normal facing the viewer becomes
            // (0.5, 0.5, 1).
            layers.normal.at(x, y) = {(nx / n + 1) / 2, (ny / n + 1) / 2, (nz / n + 1) / 2, alpha};
            layers.material.at(x, y) = {0.0, refl / cov, occ / cov, alpha};
        }
    return layers;
}

// ---------------------------------------------------------------------------------------------------------
// Environment: what a normal facing (X, Y) sees. RGB stores reflected light / 4 (sRGB encoded), alpha
// the diffuse level, so a soft box can be four times brighter than white.

double srgbEncode(double linear) {
    // Light above 1 is cut off here. With the division by 4 done by the caller, plain white is
    // 0.25 and encodes to about 0.537, or 137 of 255.
    linear = clamp01(linear);
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

Image paintEnvironment() {
    Image env(128, 128);
    for (int row = 0; row < 128; ++row)
        for (int col = 0; col < 128; ++col) {
            // Dividing by 127 puts the first and last pixels exactly on -1 and 1. Row 0 is the
            // normal that points up.
            double X = col / 127.0 * 2 - 1, Y = row / 127.0 * 2 - 1;
            const double len = std::hypot(X, Y);
            // The corners of the square match no normal, so they are drawn in to the rim and
            // repeat its colour. The corner (1, 1) has length 1.414 and becomes about (0.706,
            // 0.706).
            if (len > 0.999) X *= 0.999 / len, Y *= 0.999 / len;
            const double Z = std::sqrt(std::max(0.0, 1 - X * X - Y * Y));

            // Diffuse: a key from the upper left and in front, a little fill, and ambient.
            const double lx = -0.36, ly = -0.52, lz = 0.775;
            const double key = std::max(0.0, X * lx + Y * ly + Z * lz);
            const double fill = std::max(0.0, X * 0.5 + Y * 0.3 + Z * 0.81);
            // A surface facing the viewer gets 0.16 + 0.78 * 0.775 + 0.1 * 0.81, about 0.85.
            const double diffuse = clamp01(0.16 + 0.78 * key + 0.1 * fill);

            // Reflections (linear light).
            auto blob = [&](double cx, double cy, double radius, double softness) {
                // Gives 1 up to radius - softness and 0 from radius + softness on. Radius 0.2 with
                // softness 0.16 fades between 0.04 and 0.36.
                const double d = std::hypot(X - cx, Y - cy);
                return 1 - smoothstep(radius - softness, radius + softness, d);
            };
            // Large soft box up and left, with a brighter core.
            const double box = blob(-0.36, -0.48, 0.2, 0.16) * 3.4 + blob(-0.36, -0.48, 0.36, 0.22) * 0.5;
            // A strip light across the top.
            const double strip =
                (1 - smoothstep(0.05, 0.1, std::abs(Y + 0.8))) * (1 - smoothstep(0.45, 0.7, std::abs(X + 0.05))) * 0.5;
            // Warm kicker from behind, lower right.
            const double kick = blob(0.62, 0.6, 0.16, 0.14) * 1.3;
            // A dim room: brighter above than below.
            const double room = 0.03 + 0.03 * clamp01(-Y * 0.5 + 0.5) +
                                0.09 * clamp01(-(X + Y) * 2.2) * (1 - smoothstep(0.2, 0.45, len));

            // The peak is the middle of the soft box, 3.4 + 0.5 plus about 0.05 of room light.
            // That is just under 4, so the division by 4 below keeps it from being cut off.
            // Raising the box would need a larger divisor here and in whatever decodes it.
            const double r = room + box * 1.0 + strip * 0.92 + kick * 1.0;
            const double g = room + box * 0.98 + strip * 0.96 + kick * 0.72;
            const double b = room * 1.1 + box * 0.94 + strip * 1.0 + kick * 0.42;
            // Alpha carries the diffuse level and not an opacity, so these pixels must not be
            // premultiplied or blended as a picture.
            env.at(col, row) = {srgbEncode(r / 4), srgbEncode(g / 4), srgbEncode(b / 4), diffuse};
        }
    return env;
}

// ---------------------------------------------------------------------------------------------------------
// The ring: a warm light pipe in the well's groove, with a soft halo.

Image paintRing() {
    Image ring(imageWidth, imageHeight);
    // The full circle is painted; the part to show is chosen by whoever draws it, as preview()
    // does by angle.
    const Box box = clipBox(ring, pivotX - ringRadius - 30, pivotY - ringRadius - 30, pivotX + ringRadius + 30,
                            pivotY + ringRadius + 30);
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            // Distance from the ring's centre line, the same inward and outward, so a limit of 2.2
            // makes a band 4.4 pixels wide.
            const double d = std::abs(std::hypot(x + 0.5 - pivotX, y + 0.5 - pivotY) - ringRadius);
            const double core = cover(d - 2.2);
            const double band = cover(d - 4.6);
            // A bell curve with a spread of 7.5 pixels. At the box's 30-pixel margin it is down to
            // about 0.00014, which rounds to 0 in a byte, so the crop leaves no visible border.
            const double halo = std::exp(-d * d / (2 * 7.5 * 7.5)) * 0.42;
            Rgba p{};
            // From the widest and dimmest to the narrowest and brightest, each laid over the one
            // before.
            blend(p, rgb(233, 140, 40), halo);
            blend(p, rgb(255, 182, 70), band);
            blend(p, rgb(255, 228, 160), core * 0.95);
            ring.at(x, y) = p;
        }
    return ring;
}

// ---------------------------------------------------------------------------------------------------------
// The panel.

Image paintPanel() {
    // The panel is painted back to front, so the order of the steps below decides what covers
    // what. The base is opaque, and blending onto an opaque pixel keeps alpha at 1, which is why
    // main() can write the panel without an alpha channel.
    Image img(imageWidth, imageHeight, rgb(40, 45, 46));

    // Base: a slightly lighter face inside a darker frame, fine horizontal brushing, gentle vignette.
    const double inset = 14, radius = 30;
    for (int y = 0; y < imageHeight; ++y)
        for (int x = 0; x < imageWidth; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double face =
                cover(roundRectDistance(px, py, inset, inset, imageWidth - inset, imageHeight - inset, radius));
            // Stretching the noise makes the brushing: the first layer's streaks are about 100
            // pixels long and 1 high, the second's about 250 by 3.
            const double brush = valueNoise(px * 0.01, py * 0.9, 3) * 0.5 + valueNoise(px * 0.004, py * 0.35, 5) * 0.5;
            const double grain = hash(x, y, 11) * 0.5;
            const double vy = py / imageHeight;
            const double vx = (px / imageWidth - 0.5) * 2;
            // The top edge is 2.5 percent lighter and the bottom as much darker. The left and
            // right edges lose up to 5 percent.
            const double light = 1.0 + 0.05 * (0.5 - vy) - 0.05 * vx * vx;
            Rgba frame = rgb(31, 35, 36);
            Rgba faceColour = rgb(45, 51, 52);
            Rgba c = mix(frame, faceColour, face);
            // Brushing and grain together move a channel by at most 2.2 + 0.5 = 2.7 steps out of
            // 255.
            const double texture = (brush * 2.2 + grain) / 255.0;
            c.r = c.r * light + texture, c.g = c.g * light + texture, c.b = c.b * light + texture;
            img.at(x, y) = c;
        }
    // Bevel of the face: a light top edge, a dark bottom edge.
    paint(
        img, {0, 0, imageWidth, imageHeight},
        [&](double x, double y) {
            // The absolute distance to an outline, less half a width, turns a filled shape into a
            // line along its edge, here 1.8 pixels wide. The ring's groove below is drawn the same
            // way.
            return std::abs(roundRectDistance(x, y, inset, inset, imageWidth - inset, imageHeight - inset, radius)) -
                   0.9;
        },
        [&](double, double y) {
            return mix(rgb(96, 104, 104, 0.55), rgb(10, 12, 12, 0.6), smoothstep(0.2, 0.8, y / imageHeight));
        });

    // Screws in the corners.
    for (const auto& [sx, sy] : std::array<std::pair<double, double>, 4>{
             {{44, 44}, {imageWidth - 44.0, 44}, {44, imageHeight - 44.0}, {imageWidth - 44.0, imageHeight - 44.0}}}) {
        // One box serves the shadow, head and socket. The shadow reaches lowest, 1.5 + 11.5 = 13
        // pixels below the centre, which the 16-pixel margin covers.
        const Box b = clipBox(img, sx - 16, sy - 16, sx + 16, sy + 16);
        paint(
            img, b, [&](double x, double y) { return circleDistance(x, y, sx, sy + 1.5, 11.5); }, rgb(8, 10, 10, 0.55));
        paint(
            img, b, [&](double x, double y) { return circleDistance(x, y, sx, sy, 11); },
            [&](double x, double y) {
                // The gradient runs along the diagonal, so the light comes from the upper left.
                // The centre gives 0.5.
                const double t = clamp01(((x - sx) + (y - sy)) / 22 + 0.5);
                return mix(rgb(122, 128, 127), rgb(48, 52, 52), t);
            });
        // Hex socket.
        paint(
            img, b,
            [&](double x, double y) {
                double qx = std::abs(x - sx), qy = std::abs(y - sy);
                // Folding into one quadrant leaves two edge directions to test. 4.6 is the
                // distance from the centre to a flat; flats face up and down, and corners point
                // left and right.
                return std::max(qx * 0.866 + qy * 0.5, qy) - 4.6;
            },
            rgb(20, 22, 22));
    }

    // Product name and line.
    const Rgba cream = rgb(234, 217, 176);
    const Shape title = lettering("VARNEL", imageWidth / 2.0, 78, 4.1, 5.2, 5.4);
    // The shadow goes first, 2 pixels lower, so that the letters cover most of it.
    paintShape(img, title, rgb(0, 0, 0, 0.35), 0, 2);
    paintShape(img, title, cream);
    const Shape subtitle = lettering("RESONANCE REDUCER", imageWidth / 2.0, 128, 1.45, 3.4, 2.1);
    paintShape(img, subtitle, rgb(150, 160, 158));
    for (double side : {-1.0, 1.0}) {
        // On the left side x0 is 287 and x1 is 183, so the box below has to sort them.
        const double x0 = imageWidth / 2.0 + side * 196, x1 = imageWidth / 2.0 + side * 300;
        paint(
            img, clipBox(img, std::min(x0, x1) - 3, 124, std::max(x0, x1) + 3, 132),
            [&](double x, double y) {
                return segmentDistance(x, y, {x0, 128}, {x1, 128}) - 0.8;
            },
            rgb(110, 118, 117, 0.8));
    }

    // Knob well: a recess with its upper wall in shadow and its lower lip catching light.
    {
        // Shared by all the steps in the well. Its 20-pixel margin holds the rim, 6 pixels outside
        // the well, and gives the blur room to run out.
        const Box b = clipBox(img, pivotX - wellRadius - 20, pivotY - wellRadius - 20, pivotX + wellRadius + 20,
                              pivotY + wellRadius + 20);
        paint(
            img, b, [&](double x, double y) { return circleDistance(x, y, pivotX, pivotY, wellRadius + 6); },
            [&](double x, double y) {
                const double t = clamp01((y - (pivotY - wellRadius)) / (2 * wellRadius));
                (void)x;
                // Squaring t keeps the wall dark for most of its height and brightens it near the
                // bottom: halfway down the mix is 0.25. The floor painted next covers all but a
                // 6-pixel rim.
                return mix(rgb(14, 16, 16), rgb(92, 100, 99), t * t);
            });
        paint(
            img, b, [&](double x, double y) { return circleDistance(x, y, pivotX, pivotY, wellRadius); },
            [&](double x, double y) {
                const double r = std::hypot(x - pivotX, y - pivotY) / wellRadius;
                const double t = clamp01((y - pivotY) / wellRadius * 0.5 + 0.5);
                const double n = valueNoise(x * 0.02, y * 0.02, 9) * 0.006;
                // The floor gets lighter from top to bottom and loses up to 0.02 toward the wall,
                // with faint noise against visible banding.
                const double v = mix(0.085, 0.115, t) - 0.02 * r * r + n;
                return Rgba{v, v * 1.06, v * 1.08, 1};
            });
        // Inner shadow along the upper wall.
        std::vector<double> mask(static_cast<std::size_t>(imageWidth) * imageHeight, 0.0);
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) {
                // Measures against the well's circle moved 9 pixels down. What lies outside that
                // circle but inside the well is a crescent along the upper wall.
                const double d = circleDistance(x + 0.5, y + 0.5 - 9, pivotX, pivotY, wellRadius);
                mask[y * imageWidth + x] = d > 0 ? 1.0 : 0.0;
            }
        // Three passes of radius 6 reach 18 pixels, less than the margin of 20, so the zeros
        // outside the box do not thin the shadow inside the well.
        blurMask(mask, imageWidth, imageHeight, 6);
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) {
                // Keeps the shadow off the panel around the well, with a soft edge that matches
                // the floor's.
                const double inside = cover(circleDistance(x + 0.5, y + 0.5, pivotX, pivotY, wellRadius));
                blend(img.at(x, y), rgb(0, 0, 0), 0.75 * mask[y * imageWidth + x] * inside);
            }

        // The ring's groove: a dark channel with the unlit light pipe in it.
        paint(
            img, b, [&](double x, double y) { return std::abs(std::hypot(x - pivotX, y - pivotY) - ringRadius) - 7.5; },
            rgb(9, 10, 10, 0.9));
        // Shares ringRadius with paintRing(). The lit band there is 4.6 pixels to each side and so
        // hides this unlit pipe of 4.0.
        paint(
            img, b, [&](double x, double y) { return std::abs(std::hypot(x - pivotX, y - pivotY) - ringRadius) - 4.0; },
            rgb(44, 37, 28));
        paint(
            img, b,
            [&](double x, double y) { return std::abs(std::hypot(x - pivotX, y - pivotY) - (ringRadius + 7.5)) - 0.6; },
            [&](double, double y) { return y > pivotY ? rgb(80, 88, 88, 0.5) : rgb(0, 0, 0, 0.3); });

        // The knob's shadow on the well floor, cast down and right.
        std::fill(mask.begin(), mask.end(), 0.0);
        // The mask is used a second time, so it was zeroed first; the earlier blur had spread
        // values beyond this box.
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x)
                mask[y * imageWidth + x] =
                    cover(circleDistance(x + 0.5, y + 0.5, pivotX + 5, pivotY + 11, knobRadius - 1));
        blurMask(mask, imageWidth, imageHeight, 7);
        // No clipping is needed here. The shadow's circle reaches about 162 pixels from the pivot
        // and the blur adds at most 30, which still ends inside the 194-pixel well.
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) blend(img.at(x, y), rgb(0, 0, 0), 0.8 * mask[y * imageWidth + x]);
    }

    // Scale: 21 ticks on the ring's 270 degrees, longer at the ends, the centre and the halves.
    for (int i = 0; i <= 20; ++i) {
        // s runs from -1 to 1 in steps of 0.1, so ticks are 13.5 degrees apart: i = 0 is at -135
        // degrees, i = 10 at the top, i = 15 at 67.5.
        const double s = i / 10.0 - 1.0;
        const double a = 135.0 * s * degrees;
        const bool major = i % 5 == 0;
        const double r0 = tickInner, r1 = tickInner + (major ? 17.0 : 10.0);
        const PointF p0{pivotX + r0 * std::sin(a), pivotY - r0 * std::cos(a)};
        const PointF p1{pivotX + r1 * std::sin(a), pivotY - r1 * std::cos(a)};
        // Half the tick's width, since it is subtracted from the distance: long ticks are 3.8
        // pixels wide, short ones 2.6.
        const double w = major ? 1.9 : 1.3;
        paint(
            img,
            clipBox(img, std::min(p0.x, p1.x) - 4, std::min(p0.y, p1.y) - 4, std::max(p0.x, p1.x) + 4,
                    std::max(p0.y, p1.y) + 4),
            [&](double x, double y) { return segmentDistance(x, y, p0, p1) - w; },
            major ? rgb(234, 217, 176, 0.9) : rgb(170, 176, 172, 0.55));
    }
    // s uses the same -1 to 1 scale as the ticks, so each label lands on its long tick.
    struct Mark {
        std::string_view text;
        double s;
    };
    for (const Mark& m :
         {Mark{"-100", -1.0}, Mark{"-50", -0.5}, Mark{"Auto", 0.0}, Mark{"+50", 0.5}, Mark{"+100", 1.0}}) {
        const double a = 135.0 * m.s * degrees;
        // Labels keep one gap from the tick ends whichever way they sit: wide ones move out further.
        const Shape measure = lettering(m.text, 0, 0, 1.75, 0.9, 2.3);
        // The first lettering is done at the origin just to be measured. Its size arguments must
        // match those of the one painted below, or the gap would change.
        const double halfWidth = (measure.maxX - measure.minX) / 2, halfHeight = (measure.maxY - measure.minY) / 2;
        // Adds the part of the label's half-size that points back at the knob: just its
        // half-height at the top, and 0.707 of each half at 135 degrees. The rest, 240 pixels, is
        // 13 past the end of a long tick.
        const double r = tickInner + 30 + halfWidth * std::abs(std::sin(a)) + halfHeight * std::abs(std::cos(a));
        const Shape label = lettering(m.text, pivotX + r * std::sin(a), pivotY - r * std::cos(a), 1.75, 0.9, 2.3);
        paintShape(img, label, m.s == 0.0 ? cream : rgb(178, 184, 180));
    }

    // Readout window: recessed, a shade darker than the well.
    {
        // The factors convert panel units, 262 x 221, to image pixels. The window runs from about
        // x 367 to 613 and y 672 to 746, after drawing the edges in by 6 and 5 pixels.
        const double left = 98 * 966.0 / 262 + 6, right = 168 * 966.0 / 262 - 6;
        const double top = 181 * 814.0 / 221 + 5, bottom = 204 * 814.0 / 221 - 5;
        const Box b = clipBox(img, left - 6, top - 6, right + 6, bottom + 6);
        paint(
            img, b,
            [&](double x, double y) {
                // The rim is 1.5 pixels larger than the window but 2.5 at the bottom, so more of
                // the light lower lip shows once the window is painted over it.
                return roundRectDistance(x, y, left - 1.5, top - 1.5, right + 1.5, bottom + 2.5, 15);
            },
            [&](double, double y) { return y > (top + bottom) / 2 ? rgb(100, 108, 107, 0.7) : rgb(0, 0, 0, 0.6); });
        paint(
            img, b, [&](double x, double y) { return roundRectDistance(x, y, left, top, right, bottom, 14); },
            [&](double, double y) {
                const double t = clamp01((y - top) / (bottom - top));
                return mix(rgb(10, 11, 11), rgb(22, 25, 25), t);
            });
    }

    // Lamp seat: a shallow recess around where the bezel sits.
    {
        // The lamp's centre in panel units. It has to agree with preview(), which puts a 24-unit
        // lamp at (205, 155.5), so its centre is also (217, 167.5).
        const double cx = 217 * 966.0 / 262, cy = 167.5 * 814.0 / 221;
        const Box b = clipBox(img, cx - 70, cy - 70, cx + 70, cy + 70);
        paint(
            img, b, [&](double x, double y) { return circleDistance(x, y, cx, cy, 58); },
            [&](double, double y) { return y > cy ? rgb(98, 106, 105, 0.6) : rgb(0, 0, 0, 0.55); });
        paint(
            img, b, [&](double x, double y) { return circleDistance(x, y, cx, cy, 56.5); },
            [&](double, double y) {
                const double t = clamp01((y - cy) / 113 + 0.5);
                return mix(rgb(24, 27, 27), rgb(36, 40, 41), t);
            });
        // Sits 82 pixels above the centre, outside the recess of radius 58.
        const Shape label = lettering("POWER", cx, cy - 82, 1.45, 2.6, 2.0);
        paintShape(img, label, rgb(150, 160, 158));
    }

    // Maker's plate, balancing the lamp on the left.
    {
        // Mirrors the lamp's centre about the knob's pivot, which is 133.3 panel units across: 2 *
        // 133.3 - 217 = 49.6 units, about pixel 183.
        const double cx = 2 * 133.3 * 966.0 / 262 - 217 * 966.0 / 262, cy = 167.5 * 814.0 / 221;
        const Shape maker = lettering("TOVIN", cx, cy, 1.7, 3.2, 2.2);
        paintShape(img, maker, rgb(0, 0, 0, 0.5), 0, 1.5);
        paintShape(img, maker, rgb(128, 136, 134));
        paint(
            img, clipBox(img, cx - 60, cy + 18, cx + 60, cy + 30),
            [&](double x, double y) {
                return segmentDistance(x, y, {cx - 30, cy + 24}, {cx + 30, cy + 24}) - 1.3;
            },
            rgb(233, 160, 48, 0.85));
    }
    return img;
}

// ---------------------------------------------------------------------------------------------------------
// Lamps: an amber glass dome, dark or lit.

Image paintLamp(bool on) {
    Image img(64, 64);
    // The radius leaves a transparent margin of 1.5 pixels around the dome, enough for its soft
    // edge.
    const double c = 32, r = 30.5;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double cov = cover(circleDistance(px, py, c, c, r));
            // Pixels outside the dome stay as the image began, fully transparent.
            if (cov <= 0) continue;
            const double d = std::hypot(px - c, py - c) / r;
            Rgba p;
            if (on) {
                p = mix(rgb(255, 244, 205), rgb(255, 184, 64), smoothstep(0.0, 0.62, d));
                // The second mix starts at 0.55, before the first ends at 0.62, so no ring shows
                // where the colours change over.
                p = mix(p, rgb(214, 112, 18), smoothstep(0.55, 1.0, d));
            } else {
                p = mix(rgb(92, 62, 28), rgb(58, 38, 18), smoothstep(0.0, 0.7, d));
                p = mix(p, rgb(26, 18, 10), smoothstep(0.65, 1.0, d));
            }
            // Glass highlight up and left.
            const double h = 1 - smoothstep(0.0, 1.0, std::hypot((px - (c - 9)) / 11, (py - (c - 11)) / 7));
            // h comes from an ellipse 11 wide and 7 high to each side, centred 9 left of and 11
            // above the middle. The dark lamp gets a weaker glint.
            blend(p, rgb(255, 255, 255), h * (on ? 0.55 : 0.3));
            // A dark rim where the glass meets the bezel.
            blend(p, rgb(0, 0, 0), smoothstep(0.86, 1.0, d) * 0.45);
            // Alpha is set last: the colours were blended as opaque, and coverage then cuts the
            // round edge without tinting it.
            p.a = cov;
            img.at(x, y) = p;
        }
    return img;
}

// ---------------------------------------------------------------------------------------------------------
// Preview: the panel with the knob lit in its painted pose and the ring swept to +50.

std::uint32_t packPremultiplied(const Rgba& p) {
    const auto a = static_cast<std::uint32_t>(std::lround(clamp01(p.a) * 255));
    // Multiplies by alpha in whole bytes; adding 127 rounds the division to nearest. 0.5 at alpha
    // 0.5 is 128 * 128 / 255, which gives 64.
    auto ch = [&](double v) { return (static_cast<std::uint32_t>(std::lround(clamp01(v) * 255)) * a + 127) / 255; };
    return (a << 24) | (ch(p.r) << 16) | (ch(p.g) << 8) | ch(p.b);
}

Image preview(const Image& panel, const Image& ring, const KnobLayers& knob, const Image& env, const Image& lamp) {
    Image out = panel;
    for (int y = 0; y < imageHeight; ++y)
        for (int x = 0; x < imageWidth; ++x) {
            const double a = std::atan2(x + 0.5 - pivotX, -(y + 0.5 - pivotY)) / degrees;
            // The angle runs clockwise from the top, so 0 to 67.5 degrees is half of the
            // 135-degree sweep, the +50 mark.
            if (a >= 0 && a <= 67.5) blend(out.at(x, y), ring.at(x, y), 1.0);
        }
    tovin::KnobLighting lighting;
    std::vector<std::uint32_t> envPixels(128 * 128);
    for (int i = 0; i < 128 * 128; ++i) {
        const Rgba& p = env.pixels[i];
        auto ch = [](double v) { return static_cast<std::uint32_t>(std::lround(clamp01(v) * 255)); };
        // Packed without premultiplying, unlike the knob layers, because alpha here is the diffuse
        // level and has to leave the colours alone.
        envPixels[i] = (ch(p.a) << 24) | (ch(p.r) << 16) | (ch(p.g) << 8) | ch(p.b);
    }
    // envPixels lives to the end of the function, so the pointer stays valid through light()
    // below.
    lighting.setEnvironment({reinterpret_cast<std::uint8_t*>(envPixels.data()), 128, 128, 128 * 4});
    std::vector<std::uint32_t> albedo(imageWidth * imageHeight), normal(albedo.size()), material(albedo.size());
    for (std::size_t i = 0; i < albedo.size(); ++i) {
        albedo[i] = packPremultiplied(knob.albedo.pixels[i]);
        normal[i] = packPremultiplied(knob.normal.pixels[i]);
        material[i] = packPremultiplied(knob.material.pixels[i]);
    }
    auto locked = [](std::vector<std::uint32_t>& v) {
        return tovin::LockedPixels{reinterpret_cast<std::uint8_t*>(v.data()), imageWidth, imageHeight, imageWidth * 4};
    };
    // The lit knob is read back from the albedo buffer, so that vector no longer holds the painted
    // colours after this call.
    lighting.light(locked(albedo), locked(normal), locked(material), 0.0);
    for (std::size_t i = 0; i < albedo.size(); ++i) {
        const std::uint32_t p = albedo[i];
        const double a = (p >> 24) / 255.0;
        // Skips pixels off the knob, where the next line would divide by zero.
        if (a <= 0) continue;
        // blend() expects straight alpha, so the premultiplied channels are divided by alpha: 64
        // at alpha 128 goes back to 0.5.
        Rgba s{((p >> 16) & 255) / 255.0 / a, ((p >> 8) & 255) / 255.0 / a, (p & 255) / 255.0 / a, a};
        blend(out.pixels[i], s, 1.0);
    }
    // Lamp, lit, at its place (24 panel units wide).
    const double lx = 205 * 966.0 / 262, ly = 155.5 * 814.0 / 221, size = 24 * 966.0 / 262;
    for (int y = static_cast<int>(ly); y < static_cast<int>(ly + size); ++y)
        for (int x = static_cast<int>(lx); x < static_cast<int>(lx + size); ++x) {
            // Picks the nearest lamp pixel, so the 64-pixel image is stretched over about 88. The
            // loop starts at the truncated position, slightly left of lx, and the clamp keeps such
            // indexes in the image.
            const int sx = std::clamp(static_cast<int>((x - lx) / size * 64), 0, 63);
            const int sy = std::clamp(static_cast<int>((y - ly) / size * 64), 0, 63);
            blend(out.at(x, y), lamp.at(sx, sy), 1.0);
        }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [--preview]\n", argv[0]);
        return 1;
    }
    // The folder is used as given and is not created here; a path that cannot be opened shows up
    // as a failed write.
    const std::string folder = argv[1];
    // The option is recognised just in second place, after the folder, and ignored elsewhere.
    const bool withPreview = argc > 2 && std::string_view(argv[2]) == "--preview";

    // Everything is painted before the first file is written.
    const Image panel = paintPanel();
    const KnobLayers knob = paintKnob();
    const Image ring = paintRing();
    const Image env = paintEnvironment();
    const Image lampOff = paintLamp(false);
    const Image lampOn = paintLamp(true);

    bool ok = writePng(folder + "/panel.png", panel, false);
    // The write stands on the left of &&, so an earlier failure does not skip the files after it,
    // yet ok stays false once one has failed.
    ok = writePng(folder + "/knob-albedo.png", knob.albedo, true) && ok;
    ok = writePng(folder + "/knob-normal.png", knob.normal, true) && ok;
    ok = writePng(folder + "/ring.png", ring, true) && ok;
    ok = writePng(folder + "/lamp-off.png", lampOff, true) && ok;
    ok = writePng(folder + "/lamp-on.png", lampOn, true) && ok;
    ok = writePng(folder + "/knob-material.png", knob.material, true) && ok;
    ok = writePng(folder + "/environment.png", env, true) && ok;
    if (withPreview) ok = writePng(folder + "/preview.png", preview(panel, ring, knob, env, lampOn), false) && ok;
    // The exit status is 0 only if all the requested files were written, so a script can tell an
    // incomplete set.
    return ok ? 0 : 1;
}
