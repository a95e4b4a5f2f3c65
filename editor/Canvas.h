#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tovin {

// The editor's drawing interface: everything the painter, the knob renderer and the glyph text need, and
// nothing a platform could not supply. Each shell implements it over its native 2-D library; the core never
// sees those libraries.
//
// Conventions every implementation keeps:
// - Coordinates are y-down. Angles are in degrees and positive angles turn clockwise on screen; 0 degrees
//   points along +x.
// - Transform calls apply in the current local space (they prepend to the world transform), so
//   `translate(10, 0); scale(2, 2)` maps local (1, 0) to device (12, 0).
// - Colours are 32-bit 0xAARRGGBB, not premultiplied.
// - Pixels of locked bitmaps are native 32-bit words 0xAARRGGBB (little-endian memory order B, G, R, A).
// - Drawing errors never throw; an implementation remembers the last failure (lastStatus) and goes on.

using Argb = std::uint32_t;

struct PointF {
    double x = 0.0;
    double y = 0.0;
};

struct RectF {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// An affine map: x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
struct Matrix {
    double m11 = 1.0;
    double m12 = 0.0;
    double m21 = 0.0;
    double m22 = 1.0;
    double dx = 0.0;
    double dy = 0.0;

    PointF apply(PointF p) const noexcept { return {m11 * p.x + m21 * p.y + dx, m12 * p.x + m22 * p.y + dy}; }
};

enum class FillRule : std::uint8_t {
    evenOdd, // a point is inside when a ray from it crosses the outline an odd number of times
    nonZero,
};

// A resolution-free outline made of figures of straight lines and cubic curves. Arcs, ellipses and pies
// are stored as cubic segments of at most 90 degrees each, so every implementation only ever has to
// replay four verbs and the curves look the same everywhere. Building a path allocates (UI thread only).
class Path {
public:
    enum class Verb : std::uint8_t {
        moveTo,  // one point: starts a figure
        lineTo,  // one point
        cubicTo, // three points: two controls, then the end
        close,   // no point: closes the current figure back to its start
    };

    // Starts a new figure at (x, y).
    void moveTo(double x, double y);
    // Straight line from the current point; without an open figure it starts one at (x, y).
    void lineTo(double x, double y);
    // Cubic curve from the current point; without an open figure it starts one at the first control.
    void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    // Elliptical arc on the ellipse inscribed in `bounds`, from `startDegrees` sweeping `sweepDegrees`
    // (clockwise when positive). With an open figure a line joins the current point to the arc's start,
    // otherwise the arc starts a figure. Angles are parametric, which for circles is the geometric angle.
    void arcTo(const RectF& bounds, double startDegrees, double sweepDegrees);
    // A closed figure: the ellipse inscribed in `bounds`, starting at its rightmost point, clockwise.
    void addEllipse(const RectF& bounds);
    // A closed figure: centre of the ellipse, line to the arc's start, the arc, back to the centre.
    void addPie(const RectF& bounds, double startDegrees, double sweepDegrees);
    // A closed figure: the rectangle, clockwise from its top-left corner.
    void addRectangle(const RectF& rect);
    // Closes the current figure; the current point returns to the figure's start.
    void close();
    void clear() noexcept;

    bool empty() const noexcept { return verbs_.empty(); }
    bool hasCurrentPoint() const noexcept { return figureOpen_; }
    PointF currentPoint() const noexcept { return current_; }
    std::span<const Verb> verbs() const noexcept { return verbs_; }
    std::span<const PointF> points() const noexcept { return points_; }
    // Smallest rectangle around every stored point (controls included); empty rect for an empty path.
    RectF bounds() const noexcept;

    FillRule fillRule() const noexcept { return fillRule_; }
    void setFillRule(FillRule rule) noexcept { fillRule_ = rule; }

    // A copy with every point mapped through `m` (used to place parsed glyphs without a canvas).
    Path transformed(const Matrix& m) const;

private:
    std::vector<Verb> verbs_;
    std::vector<PointF> points_;
    PointF current_;
    PointF figureStart_;
    bool figureOpen_ = false;
    FillRule fillRule_ = FillRule::evenOdd;
};

// One colour of a preset blend at a position in [0, 1]; positions rise through the list.
struct GradientStop {
    double position = 0.0;
    Argb color = 0;
};

// Colours along a direction across a rectangle: the line at `angleDegrees` (clockwise from +x) is the
// gradient's axis, position 0 lies on the rectangle corner that projects lowest onto it and position 1 on
// the corner that projects highest. Outside that band the end colours continue.
struct LinearGradient {
    RectF rect;
    double angleDegrees = 0.0;
    std::span<const GradientStop> blend; // at least two stops
};

// Colours from a closed outline inward: position 0 of the blend lies on the outline, position 1 on the
// centre point. With an empty blend the colours run from `surroundColor` on the outline to `centerColor`
// in the middle. Outlines the core fills this way are ellipses; an implementation may treat any outline
// as the ellipse inscribed in its bounds.
struct PathGradient {
    PointF center;
    Argb centerColor = 0;
    Argb surroundColor = 0;
    std::span<const GradientStop> blend; // empty, or at least two stops
};

enum class LineCap : std::uint8_t { flat, square, round };
enum class LineJoin : std::uint8_t { miter, bevel, round };
// Dash patterns in multiples of the pen width: dash = 3 on 1 off, dot = 1 on 1 off, dashDot = 3 1 1 1.
enum class DashStyle : std::uint8_t { solid, dash, dot, dashDot };

struct Pen {
    Argb color = 0xff000000;
    double width = 1.0; // in the current local units, so it scales with the transform
    LineCap startCap = LineCap::flat;
    LineCap endCap = LineCap::flat;
    LineJoin join = LineJoin::miter;
    DashStyle dash = DashStyle::solid;
};

// System text: one line, left-aligned in the box, vertically centred on it, never wrapped; anti-aliased
// and fitted to the pixel grid. With `ellipsis` a line too long for the box ends in "…".
struct TextStyle {
    std::string_view family = "Segoe UI";
    double sizePx = 12.0; // em size in local units of the current transform
    bool bold = false;
    bool ellipsis = false;
    Argb color = 0xff000000;
};

enum class Compositing : std::uint8_t {
    sourceOver, // blend onto what is there
    sourceCopy, // replace what is there, alpha included
};

enum class Interpolation : std::uint8_t {
    nearest,
    bilinear,
    highQualityBicubic, // the default for image draws
};

enum class PixelLayout : std::uint8_t {
    premultiplied, // colour channels already multiplied by alpha (the native form of off-screen bitmaps)
    straight,      // colour channels independent of alpha (how the PNG files store them)
};

enum class LockAccess : std::uint8_t { read, write, readWrite };

// Direct access to a locked bitmap's pixels; valid until the matching unlock.
struct LockedPixels {
    std::uint8_t* scan0 = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t strideBytes = 0; // distance from one row to the next

    std::uint32_t* row(int y) const noexcept {
        return reinterpret_cast<std::uint32_t*>(scan0 + static_cast<std::ptrdiff_t>(y) * strideBytes);
    }
};

// A 32-bit ARGB image owned by the platform: a decoded resource or an off-screen target.
class Bitmap {
public:
    virtual ~Bitmap() = default;
    virtual int width() const noexcept = 0;
    virtual int height() const noexcept = 0;
    // Locks the whole bitmap in the asked layout; an implementation converts to and from its native
    // layout when they differ (written back at unlock for write access). False when it cannot; nothing
    // is then locked. At most one lock at a time, and no canvas may draw into a locked bitmap.
    virtual bool lock(LockAccess access, PixelLayout layout, LockedPixels& out) noexcept = 0;
    virtual void unlock(LockedPixels& pixels) noexcept = 0;
};

// A drawing context over a target (a window's back buffer or an off-screen bitmap). Initial state:
// identity transform, no clip, anti-aliasing on, source-over compositing, high-quality bicubic
// interpolation.
class Canvas {
public:
    virtual ~Canvas() = default;

    // Saves transform, clip, anti-aliasing, compositing and interpolation; restore pops them. Saves
    // nest; a restore without a save does nothing.
    virtual void save() noexcept = 0;
    virtual void restore() noexcept = 0;

    virtual void translate(double dx, double dy) noexcept = 0;
    virtual void scale(double sx, double sy) noexcept = 0;
    virtual void rotate(double degrees) noexcept = 0;
    virtual void transform(const Matrix& m) noexcept = 0; // prepends, like the three calls above
    virtual void setTransform(const Matrix& m) noexcept = 0;
    virtual Matrix currentTransform() const noexcept = 0;

    virtual void setAntialias(bool on) noexcept = 0;
    virtual void setCompositing(Compositing mode) noexcept = 0;
    virtual void setInterpolation(Interpolation mode) noexcept = 0;

    // Sets every pixel inside the clip to `color`, ignoring transform and compositing.
    virtual void clear(Argb color) noexcept = 0;

    virtual void fill(const Path& path, Argb color) noexcept = 0;
    virtual void fill(const Path& path, const LinearGradient& gradient) noexcept = 0;
    virtual void fill(const Path& path, const PathGradient& gradient) noexcept = 0;
    virtual void stroke(const Path& path, const Pen& pen) noexcept = 0;

    // Intersects the clip with the path's inside (in the current transform); restore removes it.
    virtual void clip(const Path& path) noexcept = 0;

    // Draws the whole image scaled into `dest` with the current interpolation and compositing.
    virtual void drawImage(const Bitmap& image, const RectF& dest) noexcept = 0;

    // System text, for the header and the help menu only (the panel uses glyph paths).
    virtual void drawText(std::string_view utf8, const RectF& box, const TextStyle& style) noexcept = 0;

    // 0 when every call since creation succeeded; otherwise the implementation's code of the last failure.
    virtual std::int32_t lastStatus() const noexcept = 0;

    // Conveniences over fill and stroke.
    void fillEllipse(const RectF& bounds, Argb color);
    void strokeEllipse(const RectF& bounds, const Pen& pen);
    void fillRect(const RectF& rect, Argb color);
    void strokeRect(const RectF& rect, const Pen& pen);
    void strokeLine(PointF from, PointF to, const Pen& pen);
};

// The platform's bitmap services: made once per editor and shared by everything that draws.
class CanvasFactory {
public:
    virtual ~CanvasFactory() = default;
    // An off-screen premultiplied ARGB bitmap, all transparent; null when it cannot be made.
    virtual std::unique_ptr<Bitmap> createBitmap(int width, int height) noexcept = 0;
    // Decodes an encoded image (PNG at least) held in memory; null for data that does not decode.
    virtual std::unique_ptr<Bitmap> decodeImage(std::span<const std::uint8_t> encoded) noexcept = 0;
    // A canvas drawing into `target`, which must outlive it; null when it cannot be made.
    virtual std::unique_ptr<Canvas> createCanvas(Bitmap& target) noexcept = 0;
};

} // namespace tovin
