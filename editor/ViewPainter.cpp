/*
 * Draws one editor frame in layers: the clear colour, the panel below the header band, the header
 * and menu over it, then the strips beyond the view. ViewBackBuffer::paint checks the size, keeps
 * or remakes its bitmap, and hands paintView a canvas that lives for that one frame. Both the
 * bitmap and the strips take their extent from paintedSize, so they agree. Allocation failures are
 * caught layer by layer, because an exception leaving the noexcept paintView would end the
 * process.
 */
#include "editor/ViewPainter.h"

#include "editor/OverlayPainter.h"

#include <algorithm>
#include <new>

namespace tovin {

namespace {

constexpr Argb clearColor = 0xff24292a;

constexpr Argb focusRingColor = 0x8cbccbb3;
constexpr double focusRingWidth = 0.6;
// In panel units, because the ring is drawn while the panel's transform is in force; this one is
// centred at (133, 129).
constexpr RectF knobFocusRing{85.0, 81.0, 96.0, 96.0};
constexpr RectF powerFocusRing{197.0, 154.0, 40.0, 40.0};

void drawFocusRing(Canvas& canvas, ViewPaintState::PanelFocusRing ring) {
    if (ring == ViewPaintState::PanelFocusRing::none) return;
    Pen pen{focusRingColor, focusRingWidth};
    pen.dash = DashStyle::dot;
    canvas.strokeEllipse(ring == ViewPaintState::PanelFocusRing::knob ? knobFocusRing : powerFocusRing, pen);
}

void fillBeyondView(Canvas& canvas, const ViewPaintState& state) {
    const ViewSize painted = paintedSize(state);
    const double w = state.widthPx, h = state.heightPx;
    const double windowW = painted.width, windowH = painted.height;
    try {
        Path beyond;
        // A 314 x 317 view in a 400 x 350 window gives 86 x 350 at x = 314 here, then 314 x 33 at
        // y = 317. The lower strip stops at the view's width, so the corner is covered once.
        if (windowW > w) beyond.addRectangle({w, 0.0, windowW - w, windowH});
        if (windowH > h) beyond.addRectangle({0.0, h, w, windowH - h});
        // Whole pixels: no edge blended with the view's last row or column.
        canvas.setAntialias(false);
        if (!beyond.empty()) canvas.fill(beyond, beyondViewColor);
    } catch (const std::bad_alloc&) {
        // The strip keeps the clear colour for this frame: painted still, only a shade off.
    }
}

} // namespace

ViewSize paintedSize(const ViewPaintState& state) noexcept {
    return {std::max(state.widthPx, state.windowWidthPx), std::max(state.heightPx, state.windowHeightPx)};
}

void paintView(Canvas& canvas, const ViewPaintState& state, KnobRenderer& renderer) noexcept {
    const double w = state.widthPx, h = state.heightPx;
    if (!(w > 0) || !(h > 0)) return;
    // The band scales with the width alone; the panel takes the height that remains, so its two
    // scale factors can differ.
    const double header = headerHeight * w / overlayWidth;

    canvas.clear(clearColor);

    canvas.save();
    canvas.translate(0.0, header);
    canvas.scale(w / KnobRenderer::panelWidth, (h - header) / KnobRenderer::panelHeight);
    renderer.drawPanel(canvas,
                       {state.amount, state.lampOn, state.showValueText, state.lampPressed, state.automaticAmount});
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
    // Last, over whatever of the view's edges spilled past its last pixel.
    fillBeyondView(canvas, state);
}

Bitmap* ViewBackBuffer::paint(CanvasFactory& factory, const ViewPaintState& state, KnobRenderer& renderer) noexcept {
    if (state.widthPx <= 0 || state.heightPx <= 0) return nullptr;
    const ViewSize size = paintedSize(state);
    // The old bitmap goes before the new one is made, so two are not held at once. If creation
    // then fails, the next paint tries again.
    if (bitmap_ && (bitmap_->width() != size.width || bitmap_->height() != size.height)) bitmap_.reset();
    if (!bitmap_) bitmap_ = factory.createBitmap(size.width, size.height);
    if (!bitmap_) return nullptr;
    std::unique_ptr<Canvas> canvas = factory.createCanvas(*bitmap_);
    if (!canvas) return nullptr;
    paintView(*canvas, state, renderer);
    return bitmap_.get();
}

} // namespace tovin
