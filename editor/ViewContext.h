#pragma once
// What every part of the editor's behaviour shares for one view: the client and the window system,
// the window's life (generation, guards), the view's size and scale, the keyboard focus target and
// the knob's animation deadline. The parts read and write these fields directly; the helpers carry
// the guards every part applies around calls that may run host code. User-interface thread only.

#include <cstdint>

#include "editor/Geometry.h"
#include "editor/HitCode.h"
#include "editor/ViewHost.h"

namespace tovin {

class KnobClient;

struct ViewContext {
    ViewContext(KnobClient& client_, ViewHost& host_) noexcept : client(client_), host(host_) {}

    // Whether new work may start: a window exists and no removal or destruction is under way.
    bool live() const noexcept { return windowExists && !destroying && !insideRemoved; }
    // After a call that may run host code: the window is the one `gen` was taken with.
    bool unchanged(std::uint64_t gen) const noexcept { return windowExists && gen == generation; }
    // The client's amount in [0, 1]; NaN reads as 0.
    double clampedAmount() noexcept;
    void repaint() noexcept;
    void raise(AccessibleEventKind kind, int child) noexcept;
    // Keeps the ring animating for a while after a change.
    void animate() noexcept;

    KnobClient& client;
    ViewHost& host;

    // Counts attaches, removals and outside window destruction.
    std::uint64_t generation = 0;
    bool windowExists = false;
    bool destroying = false;
    bool insideRemoved = false;
    // A value change into the client is running (a drag step or an undo): no other may start.
    bool valueChangeRunning = false;

    ViewSize viewSize{};
    double scale = 1.0;

    FocusTarget target = FocusTarget::none;
    bool focusFlag = false;
    double animateUntil = 0.0;
};

} // namespace tovin
