#pragma once

#include <memory>

#include "editor/KnobRenderer.h"
#include "editor/platform/win32/Gdiplus.h"
#include "editor/platform/win32/GdiplusCanvas.h"

namespace tovin::win32 {

// The editor's drawing over GDI+: the library's start-up, the canvas services and the knob renderer
// with the images of this module, made once per view. `ready` is false when any of them could not be
// had, and the view then refuses to attach.
class ViewDrawing {
public:
    static std::unique_ptr<ViewDrawing> create() noexcept;
    ViewDrawing(const ViewDrawing&) = delete;
    ViewDrawing& operator=(const ViewDrawing&) = delete;

    bool ready() const noexcept { return knobRenderer != nullptr; }
    // Only while ready.
    GdiplusCanvasFactory& canvases() noexcept { return *factory; }
    KnobRenderer& renderer() noexcept { return *knobRenderer; }

private:
    ViewDrawing() noexcept;

    // Declared first: GDI+ stays up until the renderer's and the factory's objects are gone.
    GdiplusSession session;
    std::unique_ptr<GdiplusCanvasFactory> factory;
    std::unique_ptr<KnobRenderer> knobRenderer;
};

} // namespace tovin::win32
