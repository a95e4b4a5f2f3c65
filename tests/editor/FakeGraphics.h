/*
 * FakeFactory hands out FakeBitmap and RecordingCanvas objects through the interfaces the editor
 * code draws with. A RecordingCanvas tracks a current matrix and a stack of saved ones, and copies
 * that matrix into a Stroke when stroke() is called, so tests can check placement afterwards.
 * Image draws are logged too, while fills, clips and text leave no record. The refuse flags make
 * locking or bitmap creation fail on demand.
 */
#pragma once
// A platform-free stand-in for the canvas and its bitmaps: bitmaps are plain pixel arrays, "decoding"
// reads a tiny text header ("IMAGE w h"), and the canvas records what was stroked and under which
// transform. Enough to drive the loader, the glyph text and the overlay without a 2-D library.

#include "editor/Canvas.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tovin::testing {

class FakeBitmap final : public Bitmap {
public:
    // The width is widened before the multiplication so that the product is not computed in int.
    // Pixels start at zero.
    FakeBitmap(int w, int h) : width_(w), height_(h), pixels_(static_cast<std::size_t>(w) * h, 0u) {}
    int width() const noexcept override { return width_; }
    int height() const noexcept override { return height_; }
    // Hands out a direct view of the pixel array, so writes land at once and unlock() has nothing
    // to copy back. Access mode and layout are ignored; the stride is in bytes, so a width of 10
    // gives 40.
    bool lock(LockAccess, PixelLayout, LockedPixels& out) noexcept override {
        if (refuseLocks) return false;
        out = {reinterpret_cast<std::uint8_t*>(pixels_.data()), width_, height_,
               static_cast<std::ptrdiff_t>(width_) * 4};
        return true;
    }
    void unlock(LockedPixels& pixels) noexcept override { pixels = {}; }
    std::vector<std::uint32_t>& pixels() { return pixels_; }
    bool refuseLocks = false;

private:
    int width_, height_;
    std::vector<std::uint32_t> pixels_;
};

struct Stroke {
    Matrix transform;
    Pen pen;
    std::size_t verbs;
};

class RecordingCanvas final : public Canvas {
public:
    void save() noexcept override { stack_.push_back(matrix_); }
    void restore() noexcept override {
        // A restore without a matching save leaves the matrix as it is.
        if (stack_.empty()) return;
        matrix_ = stack_.back();
        stack_.pop_back();
    }
    void translate(double dx, double dy) noexcept override { transform({1, 0, 0, 1, dx, dy}); }
    void scale(double sx, double sy) noexcept override { transform({sx, 0, 0, sy, 0, 0}); }
    void rotate(double) noexcept override {}
    void transform(const Matrix& m) noexcept override {
        // Prepend: local points go through m first, then the current matrix.
        const Matrix& c = matrix_;
        // All six values are computed before the assignment, which matters because c refers to
        // matrix_ itself. After translate(10, 0), scale(2, 2) gives m11 = 2 and dx = 10, so local
        // x = 3 lands on 16.
        matrix_ = {m.m11 * c.m11 + m.m12 * c.m21,      m.m11 * c.m12 + m.m12 * c.m22,
                   m.m21 * c.m11 + m.m22 * c.m21,      m.m21 * c.m12 + m.m22 * c.m22,
                   m.dx * c.m11 + m.dy * c.m21 + c.dx, m.dx * c.m12 + m.dy * c.m22 + c.dy};
    }
    void setTransform(const Matrix& m) noexcept override { matrix_ = m; }
    Matrix currentTransform() const noexcept override { return matrix_; }
    void setAntialias(bool) noexcept override {}
    void setCompositing(Compositing) noexcept override {}
    void setInterpolation(Interpolation) noexcept override {}
    void clear(Argb) noexcept override {}
    void fill(const Path&, Argb) noexcept override {}
    void fill(const Path&, const LinearGradient&) noexcept override {}
    void fill(const Path&, const PathGradient&) noexcept override {}
    void stroke(const Path& path, const Pen& pen) noexcept override {
        strokes.push_back({matrix_, pen, path.verbs().size()});
    }
    void clip(const Path&) noexcept override {}
    void drawImage(const Bitmap& image, const RectF& dest) noexcept override { images.push_back({&image, dest}); }
    void drawText(std::string_view, const RectF&, const TextStyle&) noexcept override {}
    std::int32_t lastStatus() const noexcept override { return 0; }

    struct ImageDraw {
        // Not owned: the bitmap must still exist when a test follows this pointer.
        const Bitmap* image;
        RectF dest;
    };
    std::vector<Stroke> strokes;
    std::vector<ImageDraw> images;

private:
    Matrix matrix_;
    std::vector<Matrix> stack_;
};

// Encoded "images" are the text "IMAGE <width> <height>"; anything else does not decode.
inline std::string fakeImage(int w, int h) { return "IMAGE " + std::to_string(w) + " " + std::to_string(h); }

class FakeFactory final : public CanvasFactory {
public:
    std::unique_ptr<Bitmap> createBitmap(int w, int h) noexcept override {
        if (refuseBitmaps) return nullptr;
        auto bitmap = std::make_unique<FakeBitmap>(w, h);
        // The caller owns the bitmap, so this raw pointer is valid only while the caller keeps it.
        // Refused requests add no entry.
        created.push_back(bitmap.get());
        return bitmap;
    }
    // For "IMAGE 64 32" the first parse stops at the space and the second starts one character
    // later. The height must end exactly at the end of the data, so "IMAGE 64" and "IMAGE 64 32x"
    // both give null. Decoded bitmaps are not listed in created, and refuseBitmaps does not affect
    // them.
    std::unique_ptr<Bitmap> decodeImage(std::span<const std::uint8_t> encoded) noexcept override {
        const std::string_view text(reinterpret_cast<const char*>(encoded.data()), encoded.size());
        constexpr std::string_view prefix = "IMAGE ";
        if (!text.starts_with(prefix)) return nullptr;
        int w = 0, h = 0;
        const char* p = text.data() + prefix.size();
        const char* end = text.data() + text.size();
        auto [afterW, e1] = std::from_chars(p, end, w);
        if (e1 != std::errc{} || afterW == end) return nullptr;
        auto [afterH, e2] = std::from_chars(afterW + 1, end, h);
        if (e2 != std::errc{} || afterH != end) return nullptr;
        return std::make_unique<FakeBitmap>(w, h);
    }
    std::unique_ptr<Canvas> createCanvas(Bitmap&) noexcept override { return std::make_unique<RecordingCanvas>(); }
    bool refuseBitmaps = false;
    std::vector<FakeBitmap*> created; // off-screen bitmaps made so far, in order
};

} // namespace tovin::testing
