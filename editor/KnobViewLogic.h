#pragma once
// The editor's behaviour without a window system, put together from one part per concern: sizing,
// pointer, keys and focus, the amount's gestures, the power switch, undo and redo with their
// buttons, the help menu with the update status, the value-entry model, the timers and the
// accessibility tree. It drives the effect only through KnobClient, every change inside a host edit
// gesture, one history record per closed gesture. A shell owns one of these per view, feeds each
// part its events and implements ViewHost; paintState() is all the painter needs.
//
// Host code may run inside any KnobClient or ViewHost call and may destroy the window meanwhile;
// the parts therefore record the generation and the window before such calls and abandon the rest
// of an operation when either changed. User-interface thread only. A frame tick with nothing to do
// allocates nothing.

#include <cstdint>
#include <string_view>

#include "editor/AccessibleTree.h"
#include "editor/AmountGesture.h"
#include "editor/HelpMenu.h"
#include "editor/KeyInput.h"
#include "editor/PointerInput.h"
#include "editor/PowerSwitch.h"
#include "editor/UndoRedo.h"
#include "editor/ValueEntry.h"
#include "editor/ViewContext.h"
#include "editor/ViewHost.h"
#include "editor/ViewPaintState.h"
#include "editor/ViewSizing.h"
#include "editor/ViewTimers.h"

namespace tovin {

class Bitmap;
class Canvas;
class CanvasFactory;
class KnobClient;
class KnobRenderer;
class ViewBackBuffer;
class UpdateCheck;

class KnobViewLogic {
public:
    // `updates` may be null: update checks then fail at once. `productPage` is the maker's product
    // page ("<site>/#/plugins/varnel"); the user guide and Download open it.
    KnobViewLogic(KnobClient& client, ViewHost& host, UpdateCheck* updates, std::string_view productPage) noexcept;
    // Closes a gesture still open (a shell that never ran removed), so the host's edit ends.
    ~KnobViewLogic();
    KnobViewLogic(const KnobViewLogic&) = delete;
    KnobViewLogic& operator=(const KnobViewLogic&) = delete;

    // --- Window lifecycle (the shell's attached / removed / window destruction) ---
    // Counts attaches, removals and outside window destruction.
    std::uint64_t generation() const noexcept { return view.generation; }
    bool hasWindow() const noexcept { return view.windowExists; }
    // First step of attached: advances generation and returns it. The shell then creates its
    // window and, if generation is unchanged, calls finishAttach.
    std::uint64_t beginAttach() noexcept { return ++view.generation; }
    // The window exists: starts the frame timer, caches the power state, repaints. False when the
    // timer could not start (the shell then runs removed and refuses the attach).
    bool finishAttach() noexcept;
    // Removal: closes a value-entry box without committing, cancels a power press, ends a drag,
    // stops both timers and cancels an update check. The shell destroys its window afterwards.
    void removed() noexcept;
    // The window went away underneath the view (its final destroy message).
    void windowDestroyed() noexcept;
    // Set before the final removal when the view itself is being destroyed; refuses new work.
    void beginDestroy() noexcept { view.destroying = true; }

    // --- State for shells and tests ---
    FocusTarget focusTarget() const noexcept { return view.target; }
    bool hasFocusFlag() const noexcept { return view.focusFlag; }
    double animateUntil() const noexcept { return view.animateUntil; }

    // --- Painting ---
    // Everything one paint reads, as plain values.
    ViewPaintState paintState() const noexcept;
    // One whole frame into the view's off-screen bitmap, returned for the shell to copy to the
    // window at (0, 0); null when it cannot be made. The shell drops the buffer on every size change.
    Bitmap* paintFrame(ViewBackBuffer& buffer, CanvasFactory& factory, KnobRenderer& renderer) const noexcept;
    // One whole frame onto a canvas covering the view's pixels (print requests, tests).
    void paint(Canvas& canvas, KnobRenderer& renderer) const noexcept;

private:
    ViewContext view;

public:
    // The parts, each the one owner of its concern; shells and tests reach the part they drive.
    // Declared after the context they all share; each holds references to the siblings it calls.
    AmountGesture gesture;
    PowerSwitch power;
    UndoRedo edits;
    ValueEntry valueEntry;
    HelpMenu menu;
    KeyInput keys;
    PointerInput pointer;
    ViewSizing sizing;
    ViewTimers timers;
    AccessibleTree accessibility;
};

} // namespace tovin
