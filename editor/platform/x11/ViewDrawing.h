#pragma once

#include <memory>

#include "editor/Canvas.h"
#include "editor/ViewPaintState.h"

namespace tovin::x11 {

// The editor's drawing over the cairo canvas: the bitmap services, the knob renderer with its images
// and the painter, made once per view. `ready` is false when the images did not load, and the view
// then refuses to attach.
class ViewDrawing {
public:
    static std::unique_ptr<ViewDrawing> create() noexcept;
    virtual ~ViewDrawing() = default;

    virtual bool ready() const noexcept = 0;
    virtual CanvasFactory& canvases() noexcept = 0;
    // One frame of the view into `target` (its size is the view's size).
    virtual void paint(Bitmap& target, const ViewPaintState& state) noexcept = 0;
};

} // namespace tovin::x11
