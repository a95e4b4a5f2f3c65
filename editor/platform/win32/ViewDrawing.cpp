/*
 * Builds one view's GDI+ objects in order of dependence, leaving the renderer null when a step it
 * needs has failed.
 */
#include "editor/platform/win32/ViewDrawing.h"

#include <new>

#include "editor/platform/win32/ModuleResources.h"
#include "editor/platform/win32/WindowClass.h"

namespace tovin::win32 {

ViewDrawing::ViewDrawing() noexcept {
    HINSTANCE module = moduleOfThisCode();
    if (!session.started() || module == nullptr) return;
    factory.reset(new (std::nothrow) GdiplusCanvasFactory());
    ModuleResources images(module);
    if (factory) knobRenderer = KnobRenderer::create(*factory, images).renderer;
}

// Null means the allocation failed; a drawing whose start-up failed is still returned, so callers
// must check ready() too.
std::unique_ptr<ViewDrawing> ViewDrawing::create() noexcept {
    return std::unique_ptr<ViewDrawing>(new (std::nothrow) ViewDrawing());
}

} // namespace tovin::win32
