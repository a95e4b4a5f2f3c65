/*
 * Replaces a window's content with a picture in one paint.
 */
#include "toolkit/platform/x11/WindowCopy.h"

namespace tovin::x11 {

void copyToWindow(cairo_surface_t* window, cairo_surface_t* picture) noexcept {
    cairo_t* cr = cairo_create(window);
    // SOURCE copies alpha too; the default OVER would blend translucent pixels with the old
    // content.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(window);
}

} // namespace tovin::x11
