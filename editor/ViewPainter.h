#pragma once

#include "editor/Canvas.h"
#include "editor/Geometry.h"
#include "editor/KnobRenderer.h"
#include "editor/ViewPaintState.h"

#include <memory>

namespace tovin {

// Paints one whole editor frame onto `canvas`, which covers the window (paintedSize): the panel
// (artwork, ring, knob, readout, lamp, focus ring) below the header band, then the header and the
// help menu over everything, in state.widthPx x state.heightPx at the origin; any pixels beyond take
// the panel's edge colour. Draws from the state alone.
void paintView(Canvas& canvas, const ViewPaintState& state, KnobRenderer& renderer) noexcept;

// The pixels a frame covers: the view's size, or the window's where the host made it larger.
ViewSize paintedSize(const ViewPaintState& state) noexcept;

// What fills a window beyond the view: the colour of the panel's outer edge, so the panel reads as
// continuing into it rather than as a picture on a frame.
inline constexpr Argb beyondViewColor = 0xff1e2223;

// The view's off-screen frame: one premultiplied ARGB bitmap of the view's size, kept for every paint
// until the size changes, so a repaint never flickers and never allocates a bitmap.
class ViewBackBuffer {
public:
    // Paints a frame and returns the bitmap for the shell to copy to the window at (0, 0); null when
    // the size is not positive or the bitmap cannot be made.
    Bitmap* paint(CanvasFactory& factory, const ViewPaintState& state, KnobRenderer& renderer) noexcept;
    // Forgets the bitmap (on every size change; it is made again at the next paint).
    void drop() noexcept { bitmap_.reset(); }
    const Bitmap* bitmap() const noexcept { return bitmap_.get(); }

private:
    std::unique_ptr<Bitmap> bitmap_;
};

} // namespace tovin
