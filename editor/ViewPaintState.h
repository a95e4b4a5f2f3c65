#pragma once

#include "update/UpdateStatus.h"

#include <cstdint>

namespace tovin {

// Everything one paint of the editor reads, as plain values. The view's logic fills it (paintState()) and
// the painter draws from it alone, so a paint never calls back into the logic or the host.
struct ViewPaintState {
    // Which panel control carries the dotted keyboard-focus ring.
    enum class PanelFocusRing : std::int32_t { none = -1, knob = 0, power = 1 };

    // Size of the target in pixels; the painter maps its spaces onto it.
    int widthPx = 314;
    int heightPx = 317;
    double contentScale = 1.0; // the host's factor; informative only, the pixel size decides the drawing
    // The window's pixels when the host made it larger than the view (0: the view's size). The view
    // stays at the window's origin at its own size; the rest takes the panel's edge colour.
    int windowWidthPx = 0;
    int windowHeightPx = 0;

    // Panel.
    double amount = 0.5;       // normalised amount, clamped to [0, 1]; NaN is drawn as 0.5
    bool lampOn = true;        // power on, that is bypass off
    bool lampPressed = false;  // a press on the power switch is held with the pointer inside
    bool showValueText = true; // false while the value-entry box covers the readout
    PanelFocusRing panelFocusRing = PanelFocusRing::none;
    double automaticAmount = 0.0; // what Auto applies now, 0..1: a thin arc inside the ring, none at 0

    // Header. Codes are the overlay hit-test codes: 1 Help, 2 User guide row, 3 Report row, 4 Undo,
    // 5 Redo, 6 Check for updates row, 7 Download, 8 inert status row; -1 or 0 for nothing.
    std::int32_t hoverCode = -1;
    std::int32_t pressedLookCode = 0; // 0, or 4 / 5 while Undo / Redo is drawn pressed
    std::int32_t focusRingCode = 0;   // 0, or 4 / 5 when the keyboard focus is on Undo / Redo
    bool undoAvailable = false;
    bool redoAvailable = false;
    bool processingWarning = false; // the engine fell back to the dry signal lately

    // Help menu.
    bool menuOpen = false;
    updates::UpdateStatus updateStatus = updates::UpdateStatus::idle;
};

} // namespace tovin
