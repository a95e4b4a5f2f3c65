#pragma once

#include "editor/Canvas.h"
#include "editor/ViewPaintState.h"

#include <string_view>

namespace tovin {

// Draws the overlay in its own space (314 units wide, header band 52 high): the header with the maker's
// mark and the Undo, Redo and Help buttons, and the help menu card while it is open. Vector shapes and
// system text only; every colour and position is fixed here so the hit areas of the logic match them.
class OverlayPainter {
public:
    static constexpr std::string_view productLabel = "Tovin Varnel";
    static constexpr std::string_view version = "2.0.0";

    // Height of the open menu card for an update status (it grows with what the update section shows).
    static double menuHeight(updates::UpdateStatus status) noexcept;

    static void paintHeader(Canvas& canvas, const ViewPaintState& state);
    static void paintMenu(Canvas& canvas, const ViewPaintState& state);
};

} // namespace tovin
