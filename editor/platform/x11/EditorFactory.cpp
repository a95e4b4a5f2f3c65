#include "editor/EditorFactory.h"

#include <memory>

#include "editor/SessionUpdateCheck.h"
#include "editor/platform/x11/KnobView.h"
#include "report/platform/x11/DesktopShell.h"

namespace tovin {

Steinberg::IPlugView* createEditorView(KnobClient& client) noexcept {
    try {
        std::unique_ptr<x11::ViewDrawing> painter = x11::ViewDrawing::create();
        // Without its artwork the editor could show nothing; the host then offers its generic one.
        if (!painter || !painter->ready()) return nullptr;
        return new x11::KnobView(client, std::move(painter), std::make_unique<SessionUpdateCheck>(),
                                 std::make_unique<x11::DesktopShell>());
    } catch (...) {
        return nullptr;
    }
}

} // namespace tovin
