/*
 * Builds outlines as a list of verbs beside a list of points. A move or line owns one point, a
 * cubic three and a close none, so both lists must grow together for a reader to pair them.
 * Rectangles, ellipses, pies and arcs are all reduced to these verbs, and figureOpen_ decides
 * whether a new piece continues the current figure or starts another.
 */
#include "editor/Canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovin {

namespace {

constexpr double degreesToRadians = std::numbers::pi / 180.0;
constexpr double maxSegmentDegrees = 90.0; // one cubic per quarter keeps the radial error under 0.03 %

// Angle 0 is the right-hand point; with y growing downwards, angles run clockwise.
PointF onEllipse(const RectF& bounds, double radians) noexcept {
    const double rx = bounds.width / 2.0;
    const double ry = bounds.height / 2.0;
    return {bounds.x + rx + rx * std::cos(radians), bounds.y + ry + ry * std::sin(radians)};
}

} // namespace

void Path::moveTo(double x, double y) {
    verbs_.push_back(Verb::moveTo);
    points_.push_back({x, y});
    current_ = {x, y};
    figureStart_ = current_;
    figureOpen_ = true;
}

void Path::lineTo(double x, double y) {
    // With no open figure the point only becomes a start; no line is drawn to it.
    if (!figureOpen_) {
        moveTo(x, y);
        return;
    }
    verbs_.push_back(Verb::lineTo);
    points_.push_back({x, y});
    current_ = {x, y};
}

void Path::cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    // Without an open figure the curve starts at its own first control point.
    if (!figureOpen_) moveTo(c1x, c1y);
    verbs_.push_back(Verb::cubicTo);
    points_.push_back({c1x, c1y});
    points_.push_back({c2x, c2y});
    points_.push_back({x, y});
    current_ = {x, y};
}

void Path::arcTo(const RectF& bounds, double startDegrees, double sweepDegrees) {
    const double rx = bounds.width / 2.0;
    const double ry = bounds.height / 2.0;
    const double cx = bounds.x + rx;
    const double cy = bounds.y + ry;
    const PointF start = onEllipse(bounds, startDegrees * degreesToRadians);
    if (figureOpen_)
        lineTo(start.x, start.y);
    else
        moveTo(start.x, start.y);
    // Such a sweep leaves just the start point, already joined or moved to above.
    if (sweepDegrees == 0.0 || !std::isfinite(sweepDegrees)) return;
    // 360 degrees gives four segments and 100 gives two of 50. The small subtraction stops
    // rounding noise from adding a segment. The sign stays in step, so negative sweeps run
    // backwards.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(sweepDegrees) / maxSegmentDegrees - 1e-9)));
    const double step = sweepDegrees / segments * degreesToRadians;
    // Control distance of a cubic that follows a circular arc of `step` radians.
    const double k = 4.0 / 3.0 * std::tan(step / 4.0);
    double a0 = startDegrees * degreesToRadians;
    for (int i = 0; i < segments; ++i) {
        const double a1 = a0 + step;
        const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        // Control points lie on the tangents at both ends, k radii away; for a quarter turn k is
        // about 0.552.
        cubicTo(cx + rx * (c0 - k * s0), cy + ry * (s0 + k * c0), cx + rx * (c1 + k * s1), cy + ry * (s1 - k * c1),
                cx + rx * c1, cy + ry * s1);
        a0 = a1;
    }
}

void Path::addEllipse(const RectF& bounds) {
    // Makes arcTo start a new figure instead of drawing a line from the previous one.
    figureOpen_ = false;
    arcTo(bounds, 0.0, 360.0);
    close();
}

void Path::addPie(const RectF& bounds, double startDegrees, double sweepDegrees) {
    // Starting at the centre makes arcTo draw the first radius and close the second.
    moveTo(bounds.x + bounds.width / 2.0, bounds.y + bounds.height / 2.0);
    arcTo(bounds, startDegrees, sweepDegrees);
    close();
}

void Path::addRectangle(const RectF& rect) {
    moveTo(rect.x, rect.y);
    lineTo(rect.x + rect.width, rect.y);
    lineTo(rect.x + rect.width, rect.y + rect.height);
    lineTo(rect.x, rect.y + rect.height);
    close();
}

void Path::close() {
    if (!figureOpen_) return;
    verbs_.push_back(Verb::close);
    current_ = figureStart_;
    figureOpen_ = false;
}

void Path::clear() noexcept {
    verbs_.clear();
    points_.clear();
    figureOpen_ = false;
    current_ = {};
    figureStart_ = {};
}

// Control points count too, so the box can be larger than the curve; pen width is not included. An
// empty path gives a zero rectangle.
RectF Path::bounds() const noexcept {
    if (points_.empty()) return {};
    double left = points_.front().x, right = left, top = points_.front().y, bottom = top;
    for (const PointF& p : points_) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return {left, top, right - left, bottom - top};
}

Path Path::transformed(const Matrix& m) const {
    Path copy = *this;
    // Moving the points is enough, because an affine map of a cubic's control points gives the
    // mapped cubic.
    for (PointF& p : copy.points_) p = m.apply(p);
    copy.current_ = m.apply(current_);
    copy.figureStart_ = m.apply(figureStart_);
    return copy;
}

} // namespace tovin
