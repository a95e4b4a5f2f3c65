#include "editor/EditorFactory.h"

#include "editor/SessionUpdateCheck.h"
#include "editor/platform/win32/KnobView.h"
#include "report/platform/win32/Win32Shell.h"

#include <memory>
#include <new>

namespace tovin {

Steinberg::IPlugView* createEditorView(KnobClient& client) noexcept {
    try {
        std::unique_ptr<win32::ViewDrawing> drawing = win32::ViewDrawing::create();
        // The view makes its window its shell's owner before each link it opens.
        auto* view = new (std::nothrow) win32::KnobView(
            client, std::move(drawing), std::make_unique<SessionUpdateCheck>(), std::make_unique<Win32Shell>(nullptr));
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
