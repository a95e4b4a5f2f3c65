// KnobViewLogic's way to the painter: every frame is drawn from paintState() alone.

#include "editor/KnobViewLogic.h"
#include "editor/ViewPainter.h"

namespace tovin {

Bitmap* KnobViewLogic::paintFrame(ViewBackBuffer& buffer, CanvasFactory& factory,
                                  KnobRenderer& renderer) const noexcept {
    return buffer.paint(factory, paintState(), renderer);
}

void KnobViewLogic::paint(Canvas& canvas, KnobRenderer& renderer) const noexcept {
    paintView(canvas, paintState(), renderer);
}

} // namespace tovin
