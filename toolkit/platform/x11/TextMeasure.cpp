/*
 * Measures a line of text with cairo's own text calls, on a throwaway surface.
 */
#include "toolkit/platform/x11/TextMeasure.h"

#include <cairo.h>

#include <string>

namespace tovin::x11 {

double textWidth(std::string_view utf8, std::string_view family, double sizePx, bool bold) {
    // One pixel is enough: the context is needed only to hold the font, and nothing is drawn.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    const std::string name(family);
    const std::string text(utf8);
    cairo_select_font_face(cr, name.c_str(), CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, sizePx);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    // The advance, unlike the ink width, counts trailing spaces, so a caret after them moves.
    return extents.x_advance;
}

} // namespace tovin::x11
