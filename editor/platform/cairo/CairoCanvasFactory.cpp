/*
 * Passes bitmap requests on to CairoBitmap and opens canvases on the surfaces of bitmaps that
 * prove to be CairoBitmaps.
 */
#include "editor/platform/cairo/CairoCanvasFactory.h"

#include "editor/platform/cairo/CairoBitmap.h"
#include "editor/platform/cairo/CairoCanvas.h"

#include <new>

namespace tovin {

std::unique_ptr<Bitmap> CairoCanvasFactory::createBitmap(int width, int height) noexcept {
    return CairoBitmap::create(width, height);
}

std::unique_ptr<Bitmap> CairoCanvasFactory::decodeImage(std::span<const std::uint8_t> encoded) noexcept {
    return CairoBitmap::decodePng(encoded);
}

std::unique_ptr<Canvas> CairoCanvasFactory::createCanvas(Bitmap& target) noexcept {
    // Any other Bitmap type makes the cast yield null, and the caller gets no canvas.
    auto* bitmap = dynamic_cast<CairoBitmap*>(&target);
    if (!bitmap) return nullptr;
    std::unique_ptr<CairoCanvas> canvas(new (std::nothrow) CairoCanvas(bitmap->surface()));
    // A cairo context can be created in an error state, so valid() is checked too.
    if (!canvas || !canvas->valid()) return nullptr;
    return canvas;
}

} // namespace tovin
