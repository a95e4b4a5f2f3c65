/*
 * Lays out and paints the entry field with cairo. Painting and hit testing share one path: set the
 * font, then measure, which centres text that fits or updates the sideways scroll kept between
 * calls, then turn character counts into pixels by measuring the text before them. Both thus use
 * the same arithmetic for character boundaries. Drawing does not look at the visible flag; the
 * host checks it first.
 */
#include "editor/platform/x11/ValueEntryBox.h"

#include <algorithm>
#include <cmath>

#include "text/Utf8.h"

namespace tovin::x11 {

namespace {

constexpr double borderPx = 1.0;

void setColour(cairo_t* cr, unsigned rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

constexpr unsigned textColour = 0xf1f4f5;       // RGB(241, 244, 245)
constexpr unsigned backgroundColour = 0x000000; // black
constexpr unsigned borderColour = 0x646464;     // the thin frame of a bordered child field
constexpr unsigned highlightColour = 0x0078d7;  // selected text: white on the highlight blue
constexpr unsigned highlightTextColour = 0xffffff;

} // namespace

// Splits the time since the last reset into 530 ms phases and shows the caret in the even ones: at
// 0.6 s, 600 / 530 rounds down to 1, so it is hidden. A clock reading before the reset counts as
// zero.
bool ValueEntryBox::caretOn(double nowSeconds) const noexcept {
    const double elapsed = std::max(0.0, nowSeconds - blinkStart);
    return static_cast<long long>(std::floor(elapsed * 1000.0 / blinkMs)) % 2 == 0;
}

void ValueEntryBox::setFont(cairo_t* cr) const {
    cairo_select_font_face(cr, family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    // The layout gives the character height; cairo's size is the em size, which is that height.
    cairo_set_font_size(cr, std::max(1, layout.fontHeightPx));
}

double ValueEntryBox::advance(cairo_t* cr, std::size_t characters) const {
    if (characters == 0) return 0.0;
    const std::string prefix = text::encodeUtf8(std::u32string_view(field.text()).substr(0, characters));
    cairo_text_extents_t extents;
    cairo_text_extents(cr, prefix.c_str(), &extents);
    // The advance, unlike the ink width, counts trailing spaces, so the caret moves after a typed
    // space.
    return extents.x_advance;
}

ValueEntryBox::Metrics ValueEntryBox::measure(cairo_t* cr) {
    Metrics m;
    const PixelRect& b = layout.bounds;
    m.innerLeft = b.left + borderPx + layout.marginPx;
    m.innerRight = b.right - borderPx - layout.marginPx;
    const double room = std::max(0.0, m.innerRight - m.innerLeft);
    const double width = advance(cr, field.text().size());
    if (width <= room) {
        scrollPx = 0.0;
        m.textLeft = m.innerLeft + (room - width) / 2.0;
        return m;
    }
    // Wider than the box: shift just enough to keep the caret inside.
    const double caretX = advance(cr, field.caret());
    // The lower bound keeps the caret from passing the right edge; the upper one keeps it from
    // passing the left edge and leaves no gap after the text. With room 100, width 150 and the
    // caret at 130, the range is 30 to 50, so a scroll of 0 becomes 30.
    scrollPx = std::clamp(scrollPx, std::max(0.0, caretX - room), std::min(caretX, width - room));
    m.textLeft = m.innerLeft - scrollPx;
    return m;
}

std::size_t ValueEntryBox::positionAt(cairo_surface_t* target, double x) {
    cairo_t* cr = cairo_create(target);
    setFont(cr);
    const Metrics m = measure(cr);
    std::size_t best = 0;
    double bestDistance = INFINITY;
    for (std::size_t i = 0; i <= field.text().size(); ++i) {
        const double distance = std::fabs(m.textLeft + advance(cr, i) - x);
        if (distance < bestDistance) bestDistance = distance, best = i;
    }
    cairo_destroy(cr);
    return best;
}

void ValueEntryBox::draw(cairo_surface_t* target, double nowSeconds) {
    const PixelRect& b = layout.bounds;
    if (b.width() <= 0 || b.height() <= 0) return;
    cairo_t* cr = cairo_create(target);
    cairo_rectangle(cr, b.left, b.top, b.width(), b.height());
    setColour(cr, borderColour);
    cairo_fill(cr);
    cairo_rectangle(cr, b.left + borderPx, b.top + borderPx, b.width() - 2 * borderPx, b.height() - 2 * borderPx);
    setColour(cr, backgroundColour);
    cairo_fill(cr);

    setFont(cr);
    const Metrics m = measure(cr);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    // Centres the font's line height: in a 20 px box at top 100, with ascent 12 and descent 4, the
    // baseline is 100 + 2 + 12 = 114.
    const double baseline = std::round(b.top + (b.height() - (font.ascent + font.descent)) / 2.0 + font.ascent);
    const std::string all = field.utf8();

    cairo_save(cr);
    cairo_rectangle(cr, m.innerLeft, b.top + borderPx, m.innerRight - m.innerLeft, b.height() - 2 * borderPx);
    cairo_clip(cr);
    setColour(cr, textColour);
    cairo_move_to(cr, m.textLeft, baseline);
    cairo_show_text(cr, all.c_str());

    // Paints the text a second time from the same origin, clipped to the selection, so the letters
    // line up and only their colours change. This clip narrows the one above; the restore drops
    // both.
    if (field.hasSelection() && focused) {
        const double from = m.textLeft + advance(cr, field.selectionStart());
        const double to = m.textLeft + advance(cr, field.selectionEnd());
        cairo_rectangle(cr, from, b.top + borderPx + 1, to - from, b.height() - 2 * borderPx - 2);
        cairo_clip(cr);
        setColour(cr, highlightColour);
        cairo_paint(cr);
        setColour(cr, highlightTextColour);
        cairo_move_to(cr, m.textLeft, baseline);
        cairo_show_text(cr, all.c_str());
    }
    cairo_restore(cr);

    if (focused && caretOn(nowSeconds)) {
        const double x = std::round(m.textLeft + advance(cr, field.caret()));
        const double top = std::round(baseline - font.ascent);
        const double bottom = std::round(baseline + font.descent);
        // Drawn after the clip is lifted, so a caret at either end of the text stays visible.
        cairo_rectangle(cr, std::clamp(x, m.innerLeft - 1, m.innerRight), top, 1.0, bottom - top);
        setColour(cr, textColour);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(target);
}

} // namespace tovin::x11
