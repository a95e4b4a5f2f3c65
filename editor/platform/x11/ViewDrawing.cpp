/*
 * Joins the cairo canvas factory, the embedded images and the knob renderer behind the ViewDrawing
 * interface. The constructor builds the renderer once and `paint` reuses it; a null renderer makes
 * `ready` false and `paint` do nothing.
 */
#include "editor/platform/x11/ViewDrawing.h"

#include "editor/KnobRenderer.h"
#include "editor/ViewPainter.h"
#include "editor/platform/cairo/CairoCanvasFactory.h"
#include "resources/EmbeddedResourceSource.h"

namespace tovin::x11 {

namespace {

// The cairo canvas, the images built into the module and the core's painter.
class CairoViewDrawing final : public ViewDrawing {
public:
    CairoViewDrawing() {
        EmbeddedResourceSource images;
        renderer = KnobRenderer::create(factory, images).renderer;
    }
    bool ready() const noexcept override { return renderer != nullptr; }
    CanvasFactory& canvases() noexcept override { return factory; }
    void paint(Bitmap& target, const ViewPaintState& state) noexcept override {
        if (!renderer) return;
        std::unique_ptr<Canvas> canvas = factory.createCanvas(target);
        if (canvas) paintView(*canvas, state, *renderer);
    }

private:
    // Declared before `renderer`, which is created with it: members are destroyed in reverse
    // order, so the factory goes last.
    CairoCanvasFactory factory;
    std::unique_ptr<KnobRenderer> renderer;
};

} // namespace

std::unique_ptr<ViewDrawing> ViewDrawing::create() noexcept {
    try {
        return std::make_unique<CairoViewDrawing>();
    } catch (...) {
        // `create` is noexcept, so an exception leaving it would end the process; callers get null
        // instead.
        return nullptr;
    }
}

} // namespace tovin::x11
