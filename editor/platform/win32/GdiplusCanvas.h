#pragma once

#include "editor/Canvas.h"
#include "editor/platform/win32/Gdiplus.h"

#include <map>
#include <string>
#include <vector>

namespace tovin::win32 {

// A GDI+ bitmap; decoded images keep the stream they were decoded from, because GDI+ reads from it
// for as long as the bitmap lives.
class GdiplusBitmap final : public Bitmap {
public:
    GdiplusBitmap(Gdiplus::GpBitmap* bitmap, IStream* source) noexcept;
    ~GdiplusBitmap() override;
    GdiplusBitmap(const GdiplusBitmap&) = delete;
    GdiplusBitmap& operator=(const GdiplusBitmap&) = delete;

    // A premultiplied ARGB bitmap of the given size, all transparent; null when GDI+ refuses.
    static std::unique_ptr<GdiplusBitmap> create(int width, int height) noexcept;
    // Copies the bytes into movable global memory owned by a stream and decodes them.
    static std::unique_ptr<GdiplusBitmap> decode(std::span<const std::uint8_t> encoded) noexcept;

    int width() const noexcept override;
    int height() const noexcept override;
    bool lock(LockAccess access, PixelLayout layout, LockedPixels& out) noexcept override;
    void unlock(LockedPixels& pixels) noexcept override;

    Gdiplus::GpBitmap* native() const noexcept { return bitmap; }

    // The picture shrunk once to width x height with the high-quality filter, kept until the next
    // shrink to another size or the next change of the picture: artwork drawn at one scale frame
    // after frame is filtered once instead of every frame. Null while the picture is being changed
    // or when the copy cannot be made.
    GdiplusBitmap* shrunk(int width, int height) const noexcept;
    // A canvas draws into the picture (from its creation to its destruction), or it was written.
    void beginChange() const noexcept;
    void endChange() const noexcept;

private:
    Gdiplus::GpBitmap* bitmap;
    IStream* source;
    Gdiplus::BitmapData lockData{};
    bool locked = false;
    LockAccess lockAccess = LockAccess::read;
    mutable int changing = 0;
    mutable std::unique_ptr<GdiplusBitmap> shrunkCopy;
};

// Font families by the name the painter asks for, resolved once through the fallback list.
class FontFamilies {
public:
    FontFamilies() = default;
    ~FontFamilies();
    FontFamilies(const FontFamilies&) = delete;
    FontFamilies& operator=(const FontFamilies&) = delete;

    // Null when neither the name nor any fallback face exists.
    Gdiplus::GpFontFamily* family(std::string_view name);

private:
    std::map<std::string, Gdiplus::GpFontFamily*, std::less<>> families;
};

// Drawing into a GDI+ graphics context (of a bitmap or a window's device context).
class GdiplusCanvas final : public Canvas {
public:
    // Takes ownership of `graphics`; sets the initial state Canvas promises. `target` is the bitmap
    // drawn into, if any (told of the change when the canvas goes).
    GdiplusCanvas(Gdiplus::GpGraphics* graphics, FontFamilies& fonts, const GdiplusBitmap* target = nullptr) noexcept;
    ~GdiplusCanvas() override;
    GdiplusCanvas(const GdiplusCanvas&) = delete;
    GdiplusCanvas& operator=(const GdiplusCanvas&) = delete;

    void save() noexcept override;
    void restore() noexcept override;
    void translate(double dx, double dy) noexcept override;
    void scale(double sx, double sy) noexcept override;
    void rotate(double degrees) noexcept override;
    void transform(const Matrix& m) noexcept override;
    void setTransform(const Matrix& m) noexcept override;
    Matrix currentTransform() const noexcept override;
    void setAntialias(bool on) noexcept override;
    void setCompositing(Compositing mode) noexcept override;
    void setInterpolation(Interpolation mode) noexcept override;
    void clear(Argb color) noexcept override;
    void fill(const Path& path, Argb color) noexcept override;
    void fill(const Path& path, const LinearGradient& gradient) noexcept override;
    void fill(const Path& path, const PathGradient& gradient) noexcept override;
    void stroke(const Path& path, const Pen& pen) noexcept override;
    void clip(const Path& path) noexcept override;
    void drawImage(const Bitmap& image, const RectF& dest) noexcept override;
    void drawText(std::string_view utf8, const RectF& box, const TextStyle& style) noexcept override;
    std::int32_t lastStatus() const noexcept override { return status; }

    Gdiplus::GpGraphics* native() const noexcept { return graphics; }

private:
    // Records a failure; successes leave the last failure in place.
    void note(Gdiplus::GpStatus result) const noexcept;
    // The core's path as a GDI+ path (null on failure, with the failure noted).
    Gdiplus::GpPath* build(const Path& path) const noexcept;
    void fillWith(const Path& path, Gdiplus::GpBrush* brush) noexcept;

    Gdiplus::GpGraphics* graphics;
    FontFamilies& fonts;
    const GdiplusBitmap* target;
    std::vector<Gdiplus::GraphicsState> saved;
    mutable std::int32_t status = 0;
};

// Bitmaps and canvases over GDI+; one per editor, living inside its GDI+ session.
class GdiplusCanvasFactory final : public CanvasFactory {
public:
    std::unique_ptr<Bitmap> createBitmap(int width, int height) noexcept override;
    std::unique_ptr<Bitmap> decodeImage(std::span<const std::uint8_t> encoded) noexcept override;
    std::unique_ptr<Canvas> createCanvas(Bitmap& target) noexcept override;
    // A canvas over a device context (a window being painted); null when GDI+ refuses.
    std::unique_ptr<GdiplusCanvas> createCanvas(HDC dc) noexcept;

private:
    FontFamilies fonts;
};

} // namespace tovin::win32
