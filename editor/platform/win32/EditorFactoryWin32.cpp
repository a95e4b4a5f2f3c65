#include "editor/EditorFactory.h"

#include "editor/SessionUpdateCheck.h"
#include "editor/platform/win32/KnobView.h"

#include <memory>
#include <new>

namespace tovin {

Steinberg::IPlugView* createEditorView(KnobClient& client) noexcept {
    try {
        std::unique_ptr<win32::ViewDrawing> drawing = win32::ViewDrawing::create();
        auto* view =
            new (std::nothrow) win32::KnobView(client, std::move(drawing), std::make_unique<SessionUpdateCheck>());
        if (view == nullptr) return nullptr;
        if (!view->canAttach()) {
            // Without GDI+, its module or its artwork the view could never attach: no editor.
            view->release();
            return nullptr;
        }
        return view;
    } catch (...) {
        return nullptr;
    }
}

} // namespace tovin
