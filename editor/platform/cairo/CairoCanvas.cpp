/*
 * Carries out the canvas's drawing calls on a cairo context. Shapes go through replay(), which
 * turns a Path into cairo's current path, and are then filled, stroked or used as a clip;
 * gradients become cairo patterns that fillWith() consumes. Transform, clip, antialiasing and
 * operator live in cairo's own state, while the interpolation mode is kept here on a stack that
 * must move in step with cairo's. Failures do not reach the caller as exceptions but end up in
 * lastStatus_.
 */
#include "editor/platform/cairo/CairoCanvas.h"

#include "editor/platform/cairo/CairoBitmap.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <string>

namespace tovin {

namespace {

constexpr double radiansPerDegree = std::numbers::pi / 180.0;

// Argb is 0xAARRGGBB with straight alpha, which is what cairo expects here: 0x8cbccbb3 has alpha
// 140 / 255, about 0.55, and its colour is not multiplied by it.
void setColor(cairo_t* cr, Argb c) {
    cairo_set_source_rgba(cr, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0,
                          (c >> 24) / 255.0);
}

void addStop(cairo_pattern_t* pattern, double offset, Argb c) {
    cairo_pattern_add_color_stop_rgba(pattern, offset, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0,
                                      (c & 0xff) / 255.0, (c >> 24) / 255.0);
}

cairo_line_cap_t capOf(LineCap cap) {
    switch (cap) {
    case LineCap::round: return CAIRO_LINE_CAP_ROUND;
    case LineCap::square: return CAIRO_LINE_CAP_SQUARE;
    default: return CAIRO_LINE_CAP_BUTT;
    }
}

cairo_line_join_t joinOf(LineJoin join) {
    switch (join) {
    case LineJoin::round: return CAIRO_LINE_JOIN_ROUND;
    case LineJoin::bevel: return CAIRO_LINE_JOIN_BEVEL;
    default: return CAIRO_LINE_JOIN_MITER;
    }
}

cairo_filter_t filterOf(Interpolation mode) {
    switch (mode) {
    case Interpolation::nearest: return CAIRO_FILTER_NEAREST;
    case Interpolation::bilinear: return CAIRO_FILTER_BILINEAR;
    default: return CAIRO_FILTER_GOOD;
    }
}

// Number of bytes of the UTF-8 sequence that ends the text.
std::size_t lastCharacterLength(std::string_view text) {
    // The text must not be empty. Steps back over continuation bytes (10xxxxxx) to the lead byte:
    // for a three-byte character such as the ellipsis, n goes 1, 2, 3.
    std::size_t n = 1;
    while (n < text.size() && (static_cast<unsigned char>(text[text.size() - n]) & 0xc0) == 0x80) ++n;
    return n;
}

} // namespace

// cairo_create() returns a context even for a bad target, but one in an error state, which note()
// picks up.
CairoCanvas::CairoCanvas(cairo_surface_t* target) noexcept : cr_(cairo_create(target)) {
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GOOD);
    note();
}

CairoCanvas::~CairoCanvas() { cairo_destroy(cr_); }

// Success leaves lastStatus_ alone, so a later good call does not wipe out an earlier failure.
// cairo's own error is sticky too: a context that has failed ignores further drawing.
void CairoCanvas::note() noexcept {
    const cairo_status_t status = cairo_status(cr_);
    if (status != CAIRO_STATUS_SUCCESS) lastStatus_ = static_cast<std::int32_t>(status);
}

void CairoCanvas::save() noexcept {
    try {
        // Pushed before cairo_save(), so a failed allocation returns with both stacks still at the
        // same depth.
        saved_.push_back(interpolation_);
    } catch (const std::bad_alloc&) {
        lastStatus_ = CAIRO_STATUS_NO_MEMORY;
        return;
    }
    cairo_save(cr_);
}

void CairoCanvas::restore() noexcept {
    // An unmatched cairo_restore() would put the context into a permanent error state, so an extra
    // call is ignored.
    if (saved_.empty()) return;
    interpolation_ = saved_.back();
    saved_.pop_back();
    cairo_restore(cr_);
    note();
}

void CairoCanvas::translate(double dx, double dy) noexcept { cairo_translate(cr_, dx, dy); }
void CairoCanvas::scale(double sx, double sy) noexcept {
    // A zero factor makes the matrix non-invertible, which cairo records as an error.
    cairo_scale(cr_, sx, sy);
    note();
}
// With y pointing down, positive angles turn clockwise.
void CairoCanvas::rotate(double degrees) noexcept { cairo_rotate(cr_, degrees * radiansPerDegree); }

void CairoCanvas::transform(const Matrix& m) noexcept {
    // cairo's field order is xx, yx, xy, yy, x0, y0, so m12 lands in yx and m21 in xy;
    // currentTransform() reads them back in the same order. The new matrix applies to coordinates
    // before the existing one.
    const cairo_matrix_t matrix{m.m11, m.m12, m.m21, m.m22, m.dx, m.dy};
    cairo_transform(cr_, &matrix);
    note();
}

void CairoCanvas::setTransform(const Matrix& m) noexcept {
    const cairo_matrix_t matrix{m.m11, m.m12, m.m21, m.m22, m.dx, m.dy};
    // Replaces the whole matrix, including translations and scales set by enclosing calls, until
    // the matching restore().
    cairo_set_matrix(cr_, &matrix);
    note();
}

Matrix CairoCanvas::currentTransform() const noexcept {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void CairoCanvas::setAntialias(bool on) noexcept {
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_GOOD : CAIRO_ANTIALIAS_NONE);
}

void CairoCanvas::setCompositing(Compositing mode) noexcept {
    cairo_set_operator(cr_, mode == Compositing::sourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
}

// cairo keeps the filter on the source pattern, not in the context, so the mode is only remembered
// here and applied in drawImage().
void CairoCanvas::setInterpolation(Interpolation mode) noexcept { interpolation_ = mode; }

void CairoCanvas::clear(Argb color) noexcept {
    cairo_save(cr_);
    // SOURCE overwrites alpha as well, so a translucent colour replaces what was there. An active
    // clip still limits the area. The save and restore keep the operator and source out of later
    // drawing.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    setColor(cr_, color);
    cairo_paint(cr_);
    cairo_restore(cr_);
    note();
}

// p walks the point list separately from the verbs: a move, a cubic, a line and a close use point
// 0, points 1 to 3, point 4 and none. Coordinates are transformed as they are added, so the matrix
// must be set beforehand. The fill rule set at the end governs both filling and clipping.
void CairoCanvas::replay(const Path& path) noexcept {
    cairo_new_path(cr_);
    const auto points = path.points();
    std::size_t p = 0;
    for (Path::Verb verb : path.verbs()) {
        switch (verb) {
        case Path::Verb::moveTo:
            cairo_move_to(cr_, points[p].x, points[p].y);
            p += 1;
            break;
        case Path::Verb::lineTo:
            cairo_line_to(cr_, points[p].x, points[p].y);
            p += 1;
            break;
        case Path::Verb::cubicTo:
            cairo_curve_to(cr_, points[p].x, points[p].y, points[p + 1].x, points[p + 1].y, points[p + 2].x,
                           points[p + 2].y);
            p += 3;
            break;
        case Path::Verb::close: cairo_close_path(cr_); break;
        }
    }
    cairo_set_fill_rule(cr_, path.fillRule() == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
}

void CairoCanvas::fill(const Path& path, Argb color) noexcept {
    replay(path);
    setColor(cr_, color);
    cairo_fill(cr_);
    note();
}

// Takes over the caller's reference to the pattern and releases it on both branches. A failed
// pattern is kept away from the context, because setting it as source would leave the context in
// error for good.
void CairoCanvas::fillWith(const Path& path, cairo_pattern_t* pattern) noexcept {
    if (cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS) {
        replay(path);
        cairo_set_source(cr_, pattern);
        cairo_fill(cr_);
        note();
    } else {
        lastStatus_ = static_cast<std::int32_t>(cairo_pattern_status(pattern));
    }
    cairo_pattern_destroy(pattern);
}

void CairoCanvas::fill(const Path& path, const LinearGradient& gradient) noexcept {
    // The axis runs from the rectangle corner that projects lowest onto the direction to the highest.
    const double dx = std::cos(gradient.angleDegrees * radiansPerDegree);
    const double dy = std::sin(gradient.angleDegrees * radiansPerDegree);
    const RectF& r = gradient.rect;
    const double corners[4][2] = {
        {r.x, r.y}, {r.x + r.width, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}};
    // Example: a 10 x 10 rectangle at the origin and 45 degrees project to 0, 7.07, 7.07 and
    // 14.14, so the axis runs from (0, 0) to (10, 10). The axis may lie outside the rectangle,
    // since a linear gradient depends only on the projection along it.
    double low = corners[0][0] * dx + corners[0][1] * dy, high = low;
    for (const auto& c : corners) {
        const double p = c[0] * dx + c[1] * dy;
        low = std::min(low, p);
        high = std::max(high, p);
    }
    cairo_pattern_t* pattern = cairo_pattern_create_linear(low * dx, low * dy, high * dx, high * dy);
    for (const GradientStop& stop : gradient.blend) addStop(pattern, stop.position, stop.color);
    fillWith(path, pattern);
}

void CairoCanvas::fill(const Path& path, const PathGradient& gradient) noexcept {
    const RectF b = path.bounds();
    const double rx = b.width / 2, ry = b.height / 2;
    // Written as a negation so that NaN is turned away along with zero; either would spoil the
    // divisions below.
    if (!(rx > 0) || !(ry > 0)) return;
    const double cx = b.x + rx, cy = b.y + ry;
    // A unit circle in pattern space; the matrix maps user space onto it, so the circle becomes the ellipse.
    cairo_pattern_t* pattern =
        cairo_pattern_create_radial((gradient.center.x - cx) / rx, (gradient.center.y - cy) / ry, 0.0, 0.0, 0.0, 1.0);
    cairo_matrix_t m;
    // The translation is applied first, then the scale. For bounds of 100 x 50 at the origin, user
    // point (100, 25) becomes (50, 0) and then (1, 0), on the rim of the unit circle. Parts of the
    // path beyond the ellipse take the outermost colour.
    cairo_matrix_init_scale(&m, 1.0 / rx, 1.0 / ry);
    cairo_matrix_translate(&m, -cx, -cy);
    cairo_pattern_set_matrix(pattern, &m);
    // Without a blend the two plain colours are used. With ascending positions 0, 0.3 and 1,
    // walking backwards yields offsets 0, 0.7 and 1, again ascending.
    if (gradient.blend.empty()) {
        addStop(pattern, 0.0, gradient.centerColor);
        addStop(pattern, 1.0, gradient.surroundColor);
    } else {
        // Blend positions run from the outline (0) to the centre (1); cairo's offsets the other way.
        for (auto it = gradient.blend.rbegin(); it != gradient.blend.rend(); ++it)
            addStop(pattern, 1.0 - it->position, it->color);
    }
    fillWith(path, pattern);
}

void CairoCanvas::stroke(const Path& path, const Pen& pen) noexcept {
    replay(path);
    setColor(cr_, pen.color);
    cairo_set_line_width(cr_, pen.width);
    cairo_set_line_cap(cr_, capOf(pen.endCap));
    cairo_set_line_join(cr_, joinOf(pen.join));
    // Dash lengths are multiples of the pen width: a dash pen of width 2 draws 6 on, 2 off. Width
    // and dashes are in user units, so they scale with the current transform.
    const double w = pen.width;
    switch (pen.dash) {
    case DashStyle::dash: {
        const double d[] = {3 * w, w};
        cairo_set_dash(cr_, d, 2, 0);
        break;
    }
    case DashStyle::dot: {
        const double d[] = {w, w};
        cairo_set_dash(cr_, d, 2, 0);
        break;
    }
    case DashStyle::dashDot: {
        const double d[] = {3 * w, w, w, w};
        cairo_set_dash(cr_, d, 4, 0);
        break;
    }
    default: cairo_set_dash(cr_, nullptr, 0, 0); break;
    }
    cairo_stroke(cr_);
    // The dash pattern is context state and would otherwise outlast this stroke.
    cairo_set_dash(cr_, nullptr, 0, 0);
    note();
}

// Intersects with the clip already in force, so it can only shrink the area; restore() widens it
// again.
void CairoCanvas::clip(const Path& path) noexcept {
    replay(path);
    cairo_clip(cr_);
    note();
}

void CairoCanvas::drawImage(const Bitmap& image, const RectF& dest) noexcept {
    const auto* bitmap = dynamic_cast<const CairoBitmap*>(&image);
    if (!bitmap || image.width() <= 0 || image.height() <= 0) {
        lastStatus_ = CAIRO_STATUS_SURFACE_TYPE_MISMATCH;
        return;
    }
    cairo_save(cr_);
    // cairo_save() does not cover the current path, so leftovers, such as the point a text call
    // leaves behind, would otherwise join the clip.
    cairo_new_path(cr_);
    cairo_rectangle(cr_, dest.x, dest.y, dest.width, dest.height);
    cairo_clip(cr_);
    cairo_translate(cr_, dest.x, dest.y);

    // Shrinking without turning: draw a copy filtered once to the device size, nearly 1:1.
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    const double deviceWidth = dest.width * m.xx, deviceHeight = dest.height * m.yy;
    // Rotation, shear and mirroring are excluded, because the cached copy is an upright image of a
    // plain pixel size.
    const bool axisAligned = m.xy == 0.0 && m.yx == 0.0 && deviceWidth > 0 && deviceHeight > 0;
    cairo_surface_t* source = bitmap->surface();
    int sourceWidth = image.width(), sourceHeight = image.height();
    cairo_filter_t filter = filterOf(interpolation_);
    // Applies only to the high-quality mode and only when both sides shrink by more than a tenth.
    // A 400-pixel-wide image drawn 100 units wide at scale 1.5 covers 150 device pixels, under the
    // limit of 360, so a 150-pixel copy is used.
    if (interpolation_ == Interpolation::highQualityBicubic && axisAligned && deviceWidth < sourceWidth * 0.9 &&
        deviceHeight < sourceHeight * 0.9) {
        // Rounding could give 0 for a very thin image, which shrunk() refuses.
        const int w = std::max(1, static_cast<int>(std::lround(deviceWidth)));
        const int h = std::max(1, static_cast<int>(std::lround(deviceHeight)));
        // If no copy can be made, the original is drawn with the filter chosen above.
        if (cairo_surface_t* small = bitmap->shrunk(w, h)) {
            source = small;
            sourceWidth = w;
            sourceHeight = h;
            filter = CAIRO_FILTER_BILINEAR;
        }
    }
    // Maps source pixels onto dest whichever surface was picked; with the 150-pixel copy, 100 /
    // 150 times the scale of 1.5 comes to 1:1.
    cairo_scale(cr_, dest.width / sourceWidth, dest.height / sourceHeight);
    cairo_set_source_surface(cr_, source, 0, 0);
    // Setting the source creates a new pattern, so filter and extend have to be set on it after
    // that call.
    cairo_pattern_t* pattern = cairo_get_source(cr_);
    cairo_pattern_set_filter(pattern, filter);
    // Edge pixels repeat instead of fading into transparency; the clip keeps them inside `dest`.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_paint(cr_);
    cairo_restore(cr_);
    note();
}

void CairoCanvas::drawText(std::string_view utf8, const RectF& box, const TextStyle& style) noexcept {
    try {
        // cairo wants zero-terminated strings, which a string_view does not promise.
        const std::string family(style.family);
        std::string text(utf8);
        cairo_save(cr_);
        cairo_select_font_face(cr_, family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                               style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, style.sizePx);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        // Set before measuring, since hinting changes the advances the ellipsis test relies on.
        cairo_set_font_options(cr_, options);
        cairo_font_options_destroy(options);

        cairo_text_extents_t extents;
        cairo_text_extents(cr_, text.c_str(), &extents);
        // Drops whole characters from the end until the rest plus the ellipsis fits. If nothing
        // fits, the text runs empty and the ellipsis alone is drawn, cut by the clip. The advance
        // is compared, not the ink width, so trailing blanks count.
        if (style.ellipsis && extents.x_advance > box.width) {
            const std::string ellipsis = "\u2026";
            while (!text.empty()) {
                text.erase(text.size() - lastCharacterLength(text));
                const std::string candidate = text + ellipsis;
                cairo_text_extents(cr_, candidate.c_str(), &extents);
                if (extents.x_advance <= box.width) break;
            }
            text += ellipsis;
        }
        cairo_font_extents_t font;
        cairo_font_extents(cr_, &font);
        cairo_new_path(cr_);
        cairo_rectangle(cr_, box.x, box.y, box.width, box.height);
        cairo_clip(cr_);
        setColor(cr_, style.color);
        // Centres the font's ascent and descent, not the ink of this text, so the baseline stays
        // put as the characters change. A box from 0 to 20 with ascent 12 and descent 4 gives 10 +
        // 4 = 14, so the line spans 2 to 18.
        const double baseline = box.y + box.height / 2 + (font.ascent - font.descent) / 2;
        cairo_move_to(cr_, box.x, baseline);
        cairo_show_text(cr_, text.c_str());
        cairo_restore(cr_);
        note();
    } catch (const std::bad_alloc&) {
        lastStatus_ = CAIRO_STATUS_NO_MEMORY;
    }
}

} // namespace tovin
