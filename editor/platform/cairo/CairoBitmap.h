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

    // The image shrunk to width x height with cairo's box-filtered good quality, kept until the next
    // shrink to another size or the next write: artwork drawn at one scale frame after frame is
    // filtered once instead of every time. Null when it cannot be made.
    cairo_surface_t* shrunk(int width, int height) const noexcept;

private:
    void dropShrunk() const noexcept;

    cairo_surface_t* surface_;
    bool locked_ = false;
    LockAccess lockAccess_ = LockAccess::read;
    PixelLayout lockLayout_ = PixelLayout::premultiplied;
    std::vector<std::uint32_t> straightCopy_;
    mutable cairo_surface_t* shrunk_ = nullptr;
    mutable int shrunkWidth_ = 0;
    mutable int shrunkHeight_ = 0;
};

} // namespace tovin
