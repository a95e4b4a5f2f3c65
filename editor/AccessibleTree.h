#pragma once
// The accessibility tree of the view: the client object and its simple children (Accessibility.h),
// read live from the view's state, and the operations assistive tools may run on them. A shell maps
// it onto its platform's accessibility interface. User-interface thread only.

#include <cstdint>
#include <string_view>

#include "editor/Accessibility.h"
#include "editor/Geometry.h"
#include "editor/ProcessingMonitor.h"
#include "editor/ValueText.h"
#include "editor/ViewParts.h"

namespace tovin {

class AccessibleTree {
public:
    AccessibleTree(ViewContext& context, ValueEntry& entry, HelpMenu& menu, PowerSwitch& power, UndoRedo& history,
                   AmountGesture& gesture, const ViewTimers& timers) noexcept
        : view(context), entry(entry), menu(menu), power(power), history(history), gesture(gesture), timers(timers) {}

    int childCount() const noexcept;
    bool childValid(int child) const noexcept { return child >= 0 && child <= childCount(); }
    // Name, role, value and default action of a valid child; empty views mean "none".
    std::string_view name(int child) const noexcept;
    AccessibleRole role(int child) const noexcept;
    AmountText value(int child) const noexcept;
    // The editor's own description: what went wrong on the audio path lately; empty when nothing did.
    ProcessingMonitor::Text description(int child) const noexcept;
    std::string_view defaultAction(int child) const noexcept;
    std::uint32_t state(int child) noexcept;
    AccessibleFocus focus() noexcept;
    AccessibleResult select(int child, bool takeFocus) noexcept;
    // Client pixels (the shell maps them to the screen); false when there is nothing to report.
    bool location(int child, PixelRect& out) const noexcept;
    // The child reached, or -1 for nothing.
    int navigate(int start, NavigateDirection direction) const noexcept;
    // Client pixel point to a child; -1 for nothing.
    int hitTest(Point pixel) const noexcept;
    AccessibleResult doDefaultAction(int child) noexcept;
    AccessibleResult setValue(int child, const char* text) noexcept;

private:
    ViewContext& view;
    ValueEntry& entry;
    HelpMenu& menu;
    PowerSwitch& power;
    UndoRedo& history;
    AmountGesture& gesture;
    const ViewTimers& timers;
};

} // namespace tovin
