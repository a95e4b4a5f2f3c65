#pragma once

#include <cstdint>

namespace tovin {

// What the overlay (header and help menu) has under a point; the values are those the header and
// menu drawing use for hover and pressed looks.
enum class HitCode : std::int32_t {
    unset = -1, // hover only: nothing hovered yet
    none = 0,
    help = 1,
    userGuide = 2,    // menu open
    reportIssue = 3,  // menu open
    undo = 4,         // menu closed
    redo = 5,         // menu closed
    checkUpdates = 6, // menu open, not checking
    download = 7,     // menu open, a new version is available
    statusRow = 8,    // the status row, or the check row while checking (inert)
};

// Which control keyboard input goes to.
enum class FocusTarget : std::int32_t {
    none = -1,
    knob = 0,
    power = 1,
    undo = 2,
    redo = 3,
};

} // namespace tovin
