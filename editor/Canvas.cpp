/*
 * Each helper builds a temporary Path and passes it to the virtual fill or stroke, so an
 * implementation gets all five for free, at the cost of an allocation per call.
 */
#include "editor/Canvas.h"

namespace tovin {

void Canvas::fillEllipse(const RectF& bounds, Argb color) {
    Path path;
    path.addEllipse(bounds);
    fill(path, color);
}

void Canvas::strokeEllipse(const RectF& bounds, const Pen& pen) {
    Path path;
    path.addEllipse(bounds);
    stroke(path, pen);
}

void Canvas::fillRect(const RectF& rect, Argb color) {
    Path path;
    path.addRectangle(rect);
    fill(path, color);
}

void Canvas::strokeRect(const RectF& rect, const Pen& pen) {
    Path path;
    path.addRectangle(rect);
    stroke(path, pen);
}

// The figure stays open, so the pen's caps apply.
void Canvas::strokeLine(PointF from, PointF to, const Pen& pen) {
    Path path;
    path.moveTo(from.x, from.y);
    path.lineTo(to.x, to.y);
    stroke(path, pen);
}

} // namespace tovin
