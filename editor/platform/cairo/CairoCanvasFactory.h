#pragma once

#include "editor/Canvas.h"

namespace tovin {

// Bitmaps, PNG decoding and canvases from cairo image surfaces.
class CairoCanvasFactory final : public CanvasFactory {
public:
    std::unique_ptr<Bitmap> createBitmap(int width, int height) noexcept override;
    std::unique_ptr<Bitmap> decodeImage(std::span<const std::uint8_t> encoded) noexcept override;
    std::unique_ptr<Canvas> createCanvas(Bitmap& target) noexcept override;
};

} // namespace tovin
