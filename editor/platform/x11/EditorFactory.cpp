#include "editor/EditorFactory.h"

#include <memory>

#include "editor/SessionUpdateCheck.h"
#include "editor/platform/x11/KnobView.h"
#include "report/platform/x11/DesktopShell.h"

namespace tovin {

namespace {

// The view's update check: the real session, owned by the view.
class SessionUpdates final : public x11::OwnedUpdateCheck {
public:
    bool start() noexcept override { return check.start(); }
    updates::UpdateStatus poll() noexcept override { return check.poll(); }
    void cancel() noexcept override { check.cancel(); }
    bool acceptsDownloadAddress(std::string_view address) const noexcept override {
        return check.acceptsDownloadAddress(address);
    }

private:
    SessionUpdateCheck check;
};

} // namespace

Steinberg::IPlugView* createEditorView(KnobClient& client) noexcept {
    try {
        std::unique_ptr<x11::ViewDrawing> painter = x11::ViewDrawing::create();
        // Without its artwork the editor could show nothing; the host then offers its generic one.
        if (!painter || !painter->ready()) return nullptr;
        return new x11::KnobView(client, std::move(painter), std::make_unique<SessionUpdates>(),
                                 std::make_unique<x11::DesktopShell>());
    } catch (...) {
        return nullptr;
    }
}

} // namespace tovin
