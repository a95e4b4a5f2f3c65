#pragma once

#include "editor/Canvas.h"

#include <cairo.h>

#include <vector>

namespace tovin {

// The Canvas over a cairo context. Image draws use cairo's good filter (box-filtered when shrinking,
// bilinear when enlarging) for the high-quality mode; path gradients are radial gradients over the
// ellipse inscribed in the outline's bounds; a pen's end cap is used for both ends.
class CairoCanvas final : public Canvas {
public:
    // Draws into `target`, which must outlive the canvas.
    explicit CairoCanvas(cairo_surface_t* target) noexcept;
    ~CairoCanvas() override;
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    bool valid() const noexcept { return cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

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
    std::int32_t lastStatus() const noexcept override { return lastStatus_; }

private:
    void replay(const Path& path) noexcept;
    void fillWith(const Path& path, cairo_pattern_t* pattern) noexcept;
    void note() noexcept;

    cairo_t* cr_;
    Interpolation interpolation_ = Interpolation::highQualityBicubic;
    std::vector<Interpolation> saved_;
    std::int32_t lastStatus_ = 0;
};

} // namespace tovin
