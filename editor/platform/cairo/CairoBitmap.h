#pragma once

#include "editor/Canvas.h"

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tovin {

// A Bitmap over a cairo image surface, always 32-bit premultiplied ARGB (cairo's native layout). Locks
// in the straight layout go through a converted copy.
class CairoBitmap final : public Bitmap {
public:
    // Takes ownership of an ARGB32 image surface.
    explicit CairoBitmap(cairo_surface_t* surface) noexcept : surface_(surface) {}
    ~CairoBitmap() override;
    CairoBitmap(const CairoBitmap&) = delete;
    CairoBitmap& operator=(const CairoBitmap&) = delete;

    // A transparent bitmap; null when cairo cannot make it.
    static std::unique_ptr<CairoBitmap> create(int width, int height) noexcept;
    // Decodes a PNG held in memory with cairo's reader; null when it does not decode.
    static std::unique_ptr<CairoBitmap> decodePng(std::span<const std::uint8_t> encoded) noexcept;

    int width() const noexcept override;
    int height() const noexcept override;
    bool lock(LockAccess access, PixelLayout layout, LockedPixels& out) noexcept override;
    void unlock(LockedPixels& pixels) noexcept override;

    cairo_surface_t* surface() const noexcept { return surface_; }

private:
    cairo_surface_t* surface_;
    bool locked_ = false;
    LockAccess lockAccess_ = LockAccess::read;
    PixelLayout lockLayout_ = PixelLayout::premultiplied;
    std::vector<std::uint32_t> straightCopy_;
};

} // namespace tovin
