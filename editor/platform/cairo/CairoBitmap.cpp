/*
 * Holds pixels in a cairo ARGB32 image surface, made blank or decoded from a PNG, and lends them
 * out through lock() and unlock(). A premultiplied lock points straight into the surface, while a
 * straight one works on a converted copy that unlock() writes back unless the access was read. A
 * reduced copy of the image is cached beside the surface and dropped when a writing lock ends.
 */
#include "editor/platform/cairo/CairoBitmap.h"

#include <cstring>
#include <new>

namespace tovin {

namespace {

struct PngReader {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

// cairo calls this repeatedly for successive chunks, and a chunk is delivered whole or refused.
// position never passes the end, so the subtraction cannot wrap.
cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    if (reader->bytes.size() - reader->position < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->position, length);
    reader->position += length;
    return CAIRO_STATUS_SUCCESS;
}

// Divides each channel by alpha, rounding to nearest: alpha 128 with channel 50 gives (12750 + 64)
// / 128 = 100. Zero alpha holds no colour to recover and would divide by zero. A channel larger
// than its alpha would exceed 255, so it is capped before it can spill into the neighbouring
// channel.
std::uint32_t unpremultiplied(std::uint32_t p) noexcept {
    const std::uint32_t a = p >> 24;
    if (a == 0) return 0;
    if (a == 255) return p;
    auto ch = [a](std::uint32_t c) {
        const std::uint32_t v = (c * 255 + a / 2) / a;
        return v > 255 ? 255u : v;
    };
    return (a << 24) | (ch((p >> 16) & 0xff) << 16) | (ch((p >> 8) & 0xff) << 8) | ch(p & 0xff);
}

// The way back for unlock(): alpha 128 with channel 100 gives (12800 + 127) / 255 = 50. Zero alpha
// needs no special case, since each channel then becomes 127 / 255 = 0.
std::uint32_t premultiplied(std::uint32_t p) noexcept {
    const std::uint32_t a = p >> 24;
    if (a == 255) return p;
    auto ch = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (ch((p >> 16) & 0xff) << 16) | (ch((p >> 8) & 0xff) << 8) | ch(p & 0xff);
}

} // namespace

CairoBitmap::~CairoBitmap() {
    dropShrunk();
    if (surface_) cairo_surface_destroy(surface_);
}

void CairoBitmap::dropShrunk() const noexcept {
    if (shrunk_) cairo_surface_destroy(shrunk_);
    shrunk_ = nullptr;
    shrunkWidth_ = shrunkHeight_ = 0;
}

// The bitmap keeps ownership of the result, so callers must not destroy it, and a later call with
// another size replaces it.
cairo_surface_t* CairoBitmap::shrunk(int width, int height) const noexcept {
    if (shrunk_ && shrunkWidth_ == width && shrunkHeight_ == height) return shrunk_;
    dropShrunk();
    if (width <= 0 || height <= 0) return nullptr;
    cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Errors are not checked step by step: a failed surface gives a context in the same error
    // state, which the single status check after painting catches.
    cairo_t* cr = cairo_create(small);
    cairo_scale(cr, static_cast<double>(width) / this->width(), static_cast<double>(height) / this->height());
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Without padding, filtering at the border would mix in transparent pixels from outside the
    // image and fade its edges.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!ok) {
        cairo_surface_destroy(small);
        return nullptr;
    }
    shrunk_ = small;
    shrunkWidth_ = width;
    shrunkHeight_ = height;
    return shrunk_;
}

std::unique_ptr<CairoBitmap> CairoBitmap::create(int width, int height) noexcept {
    if (width <= 0 || height <= 0) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // cairo reports failure through an error surface, not a null pointer, so the status has to be
    // asked.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // The bitmap owns the surface only once it exists; if the allocation fails, the surface is
    // released here.
    auto* bitmap = new (std::nothrow) CairoBitmap(surface);
    if (!bitmap) cairo_surface_destroy(surface);
    return std::unique_ptr<CairoBitmap>(bitmap);
}

std::unique_ptr<CairoBitmap> CairoBitmap::decodePng(std::span<const std::uint8_t> encoded) noexcept {
    PngReader reader{encoded};
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(readPng, &reader);
    if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(decoded);
        return nullptr;
    }
    // RGB files decode to a surface without alpha; every bitmap here is ARGB32 with real alpha.
    const int width = cairo_image_surface_get_width(decoded);
    const int height = cairo_image_surface_get_height(decoded);
    std::unique_ptr<CairoBitmap> bitmap = create(width, height);
    if (bitmap) {
        cairo_t* cr = cairo_create(bitmap->surface_);
        // SOURCE copies the pixels with their alpha instead of blending them over the new bitmap.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, decoded, 0, 0);
        cairo_paint(cr);
        const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        if (!ok) bitmap.reset();
    }
    cairo_surface_destroy(decoded);
    return bitmap;
}

int CairoBitmap::width() const noexcept { return cairo_image_surface_get_width(surface_); }
int CairoBitmap::height() const noexcept { return cairo_image_surface_get_height(surface_); }

// One lock at a time: a second call fails until unlock(). Failure leaves the bitmap unlocked and
// out unchanged.
bool CairoBitmap::lock(LockAccess access, PixelLayout layout, LockedPixels& out) noexcept {
    if (locked_) return false;
    // Finishes pending cairo drawing so that the memory read below is current.
    cairo_surface_flush(surface_);
    unsigned char* data = cairo_image_surface_get_data(surface_);
    if (!data) return false;
    const int w = width(), h = height();
    const int stride = cairo_image_surface_get_stride(surface_);
    if (layout == PixelLayout::premultiplied) {
        out = {data, w, h, stride};
    } else {
        try {
            straightCopy_.resize(static_cast<std::size_t>(w) * h);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (int y = 0; y < h; ++y) {
            // Rows are stepped by cairo's stride in bytes, whereas the straight copy is packed at
            // width * 4. ARGB32 pixels are native-endian 32-bit words, so alpha is in the top byte
            // on any machine.
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < w; ++x) straightCopy_[static_cast<std::size_t>(y) * w + x] = unpremultiplied(row[x]);
        }
        out = {reinterpret_cast<std::uint8_t*>(straightCopy_.data()), w, h, static_cast<std::ptrdiff_t>(w) * 4};
    }
    locked_ = true;
    lockAccess_ = access;
    lockLayout_ = layout;
    return true;
}

// Expects the LockedPixels that lock() filled, since its width and height drive the conversion
// back; it is emptied at the end.
void CairoBitmap::unlock(LockedPixels& pixels) noexcept {
    if (!locked_) return;
    locked_ = false;
    if (lockAccess_ != LockAccess::read) {
        dropShrunk();
        if (lockLayout_ == PixelLayout::straight) {
            unsigned char* data = cairo_image_surface_get_data(surface_);
            const int stride = cairo_image_surface_get_stride(surface_);
            for (int y = 0; y < pixels.height; ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
                for (int x = 0; x < pixels.width; ++x)
                    row[x] = premultiplied(straightCopy_[static_cast<std::size_t>(y) * pixels.width + x]);
            }
        }
        // Tells cairo the memory was changed behind its back, so that it discards anything it
        // cached from the old pixels.
        cairo_surface_mark_dirty(surface_);
    }
    straightCopy_.clear();
    // clear() alone would keep the memory, a full image's worth, between locks.
    straightCopy_.shrink_to_fit();
    pixels = {};
}

} // namespace tovin
