#pragma once

#include "editor/Canvas.h"
#include "editor/KnobRenderer.h"
#include "editor/ViewPaintState.h"

#include <memory>

namespace tovin {

// Paints one whole editor frame onto `canvas`, which covers state.widthPx x state.heightPx pixels: the
// panel (artwork, ring, knob, readout, lamp, focus ring) below the header band, then the header and the
// help menu over everything. Draws from the state alone.
void paintView(Canvas& canvas, const ViewPaintState& state, KnobRenderer& renderer) noexcept;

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
