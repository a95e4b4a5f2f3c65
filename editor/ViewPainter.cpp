/*
 * Draws one editor frame in two coordinate spaces: the panel below the header band, then the
 * header and menu in a 314-unit-wide space laid over it. paintView() sets up each space inside its
 * own save and restore. ViewBackBuffer::paint() makes or reuses the bitmap, paints into it and
 * keeps ownership of what it returns.
 */
#include "editor/ViewPainter.h"

#include "editor/OverlayPainter.h"

#include <new>

namespace tovin {

namespace {

constexpr double overlayWidth = 314.0;
constexpr double headerHeight = 52.0;
constexpr Argb clearColor = 0xff24292a;

constexpr Argb focusRingColor = 0x8cbccbb3;
constexpr double focusRingWidth = 0.6;
// Panel coordinates, valid only under the panel transform in paintView().
constexpr RectF knobFocusRing{85.0, 81.0, 96.0, 96.0};
constexpr RectF powerFocusRing{197.0, 154.0, 40.0, 40.0};

void drawFocusRing(Canvas& canvas, ViewPaintState::PanelFocusRing ring) {
    if (ring == ViewPaintState::PanelFocusRing::none) return;
    Pen pen{focusRingColor, focusRingWidth};
    pen.dash = DashStyle::dot;
    canvas.strokeEllipse(ring == ViewPaintState::PanelFocusRing::knob ? knobFocusRing : powerFocusRing, pen);
}

} // namespace

void paintView(Canvas& canvas, const ViewPaintState& state, KnobRenderer& renderer) noexcept {
    const double w = state.widthPx, h = state.heightPx;
    if (!(w > 0) || !(h > 0)) return;
    // The band follows the width alone: 628 pixels wide gives 52 * 628 / 314 = 104, and the panel
    // is stretched over the height that remains.
    const double header = headerHeight * w / overlayWidth;

    canvas.clear(clearColor);

    canvas.save();
    canvas.translate(0.0, header);
    canvas.scale(w / KnobRenderer::panelWidth, (h - header) / KnobRenderer::panelHeight);
    renderer.drawPanel(canvas, {state.amount, state.lampOn, state.showValueText, state.lampPressed});
    // Caught here because paintView() is noexcept and the restore below must still undo the panel
    // transform.
    try {
        drawFocusRing(canvas, state.panelFocusRing);
    } catch (const std::bad_alloc&) {}
    canvas.restore();

    canvas.save();
    canvas.scale(w / overlayWidth, w / overlayWidth);
    try {
        OverlayPainter::paintHeader(canvas, state);
        OverlayPainter::paintMenu(canvas, state);
    } catch (const std::bad_alloc&) {
        // Text and paths could not be built: the overlay is incomplete for this frame only.
    }
    canvas.restore();
}

Bitmap* ViewBackBuffer::paint(CanvasFactory& factory, const ViewPaintState& state, KnobRenderer& renderer) noexcept {
    if (state.widthPx <= 0 || state.heightPx <= 0) return nullptr;
    // The old bitmap is freed before its successor is made; if creation fails the pointer stays
    // null and the next paint tries again.
    if (bitmap_ && (bitmap_->width() != state.widthPx || bitmap_->height() != state.heightPx)) bitmap_.reset();
    if (!bitmap_) bitmap_ = factory.createBitmap(state.widthPx, state.heightPx);
    if (!bitmap_) return nullptr;
    std::unique_ptr<Canvas> canvas = factory.createCanvas(*bitmap_);
    if (!canvas) return nullptr;
    paintView(*canvas, state, renderer);
    return bitmap_.get();
}

} // namespace tovin
