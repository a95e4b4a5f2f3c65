#pragma once

#include <cairo.h>

namespace tovin::x11 {

// Puts a finished off-screen picture on a window's surface as it is (no blending with what the
// window showed), then flushes it, so the server shows every pixel the picture has.
void copyToWindow(cairo_surface_t* window, cairo_surface_t* picture) noexcept;

} // namespace tovin::x11
