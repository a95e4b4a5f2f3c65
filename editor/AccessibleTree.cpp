/*
 * Answers accessibility queries and commands about the view, addressed by integer child ids.
 * Results are worked out at the moment of the call from the view, menu, power, history and timer
 * state, so the range of children changes as the help menu opens, closes or gets an update result.
 * childCount sets that range, and childValid, built on it, gates selection, location, navigation
 * and default actions; names, roles and values have no such gate. Commands are handed to the
 * objects that carry out the editor's own edits, so an amount set by an assistive tool runs as a
 * complete AmountGesture and reaches the undo history.
 */
#include "editor/AccessibleTree.h"

#include <algorithm>
#include <cmath>

#include "editor/AmountGesture.h"
#include "editor/HelpMenu.h"
#include "editor/HitCode.h"
#include "editor/PowerSwitch.h"
#include "editor/UndoRedo.h"
#include "editor/ValueEntry.h"
#include "editor/ViewContext.h"
#include "editor/ViewTimers.h"
#include "params/KnobClient.h"

namespace tovin {

namespace {

using updates::UpdateStatus;

// Accessible locations: the knob includes its readout; header and menu in overlay units.
constexpr UnitRect knobLocation{73.0, 69.0, 193.0, 204.0};
// Also in panel units. Its left edge at 194 lies one unit right of the knob box's edge at 193, so
// the two boxes do not overlap.
constexpr UnitRect powerLocation{194.0, 151.0, 240.0, 197.0};
// With left edges 214, 246 and 278 in location, buttons 28 wide leave gaps of 4 units between
// neighbours.
constexpr double buttonTop = 13.0;
constexpr double buttonHeight = 26.0;
constexpr double buttonWidth = 28.0;
constexpr double rowLeft = 89.0;
constexpr double rowWidth = 211.0;
constexpr double rowHeight = 32.0;
// Shorter than the other rows: the status text starts at 217 and ends at 246, exactly where the
// download row begins.
constexpr double statusRowHeight = 29.0;

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
int nearest(double v) noexcept { return static_cast<int>(std::lround(v)); }

// Rounds position and size separately, so an element keeps the same pixel size wherever it lies.
// The right edge can therefore differ by a pixel from the rounded true edge: left 10.5 and width
// 5.5 give 11 + 6 = 17, not 16.
PixelRect rectFrom(double left, double top, double width, double height) noexcept {
    const int x = nearest(left);
    const int y = nearest(top);
    return {x, y, x + nearest(width), y + nearest(height)};
}

// The panel fills what the header leaves of the window, so y is scaled by the remaining height and
// then shifted down by the header. The two axes have independent scales.
PixelRect panelRect(const UnitRect& r, ViewSize size) noexcept {
    const double header = headerPixels(size);
    const double sx = size.width / panelWidth;
    const double sy = (size.height - header) / panelHeight;
    return rectFrom(r.left * sx, header + r.top * sy, (r.right - r.left) * sx, (r.bottom - r.top) * sy);
}

// Overlay units use one scale, taken from the width, for both axes, and start at the top of the
// window with no header offset.
PixelRect overlayRect(double left, double top, double width, double height, ViewSize size) noexcept {
    const double unit = size.width / overlayWidth;
    return rectFrom(left * unit, top * unit, width * unit, height * unit);
}

} // namespace

// Returns the id of the last child as the count. This works only while ids run from 1 without gaps
// in the order shown: a new child must be placed accordingly, or childValid and navigate will
// admit or drop the wrong ones. With the menu open, an available update extends the range to the
// download row, a finished check without one stops at the status text, and otherwise the check row
// is last.
int AccessibleTree::childCount() const noexcept {
    if (!menu.isOpen()) return accessible::help;
    switch (menu.status()) {
    case UpdateStatus::available: return accessible::download;
    case UpdateStatus::upToDate:
    case UpdateStatus::failed: return accessible::updateStatus;
    case UpdateStatus::idle:
    case UpdateStatus::checking: break;
    }
    return accessible::checkUpdates;
}

std::string_view AccessibleTree::name(int child) const noexcept {
    switch (child) {
    case accessible::self:
    case accessible::knob: return "Varnel";
    case accessible::power: return "Power";
    case accessible::undo: return "Undo";
    case accessible::redo: return "Redo";
    case accessible::help: return "Help";
    case accessible::userGuide: return "User guide";
    case accessible::reportIssue: return "Report an issue";
    case accessible::checkUpdates: return menu.status() == UpdateStatus::checking ? "Checking..." : "Check for updates";
    case accessible::updateStatus:
        if (menu.status() == UpdateStatus::available) return "A new version is available.";
        if (menu.status() == UpdateStatus::upToDate) return "You're up to date.";
        // Stands for a failed check. In the idle and checking states childCount ends before this
        // child, so a valid id does not get here.
        return "Could not check for updates.";
    case accessible::download: return "Download";
    default: return {};
    }
}

AccessibleRole AccessibleTree::role(int child) const noexcept {
    switch (child) {
    case accessible::knob: return AccessibleRole::slider;
    case accessible::power: return AccessibleRole::checkButton;
    case accessible::undo:
    case accessible::redo:
    case accessible::help: return AccessibleRole::pushButton;
    case accessible::userGuide:
    case accessible::reportIssue:
    case accessible::checkUpdates:
    case accessible::download: return AccessibleRole::menuItem;
    case accessible::updateStatus: return AccessibleRole::staticText;
    default: return AccessibleRole::pane;
    }
}

AmountText AccessibleTree::value(int child) const noexcept {
    if (child == accessible::knob) {
        const double value = view.client.amount();
        // std::clamp would pass NaN through, because every comparison with it is false, so NaN is
        // replaced by 0 first; infinities clamp to the ends.
        return formatAmount(std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0));
    }
    AmountText text;
    if (child == accessible::self) {
        const ProcessingMonitor::Text automatic = timers.processing().automaticAmountText();
        // The length is capped one below the capacity, so a long automatic amount text is cut
        // short instead of overrunning the buffer.
        text.length = std::min(automatic.length, amountTextCapacity - 1);
        std::copy_n(automatic.text, text.length, text.text);
    }
    if (child == accessible::power) {
        const std::string_view word = view.client.bypassed() ? "Off" : "On";
        std::copy(word.begin(), word.end(), text.text);
        text.length = word.size();
    }
    return text;
}

ProcessingMonitor::Text AccessibleTree::description(int child) const noexcept {
    return child == accessible::self ? timers.processing().warningText() : ProcessingMonitor::Text{};
}

std::string_view AccessibleTree::defaultAction(int child) const noexcept {
    switch (child) {
    case accessible::knob: return "Edit signed amount";
    case accessible::power: return "Toggle power";
    case accessible::undo: return "Undo";
    case accessible::redo: return "Redo";
    case accessible::help:
    case accessible::userGuide:
    case accessible::reportIssue:
    case accessible::checkUpdates:
    case accessible::download: return "Press";
    default: return {};
    }
}

// Builds a bit mask. A missing window marks every child unavailable, while undo, redo and the
// check row can also be unavailable on their own account; such a child still keeps its focusable
// bit.
std::uint32_t AccessibleTree::state(int child) noexcept {
    std::uint32_t state = 0;
    if (!view.windowExists) state |= accessiblestate::unavailable;
    // The client object and the status text take no focus, matching select, which refuses both.
    if (child == accessible::self || child == accessible::updateStatus) return state;
    state |= accessiblestate::focusable;
    if (view.windowExists && view.host.viewHasFocus()) {
        // FocusTarget values sit one below the child ids, hence the + 1; select applies the
        // reverse. An open menu takes over the focus, and its keyboard row is already a child id.
        const int focused = menu.isOpen() ? menu.keyboardRow() : static_cast<int>(view.target) + 1;
        if (child == focused) state |= accessiblestate::focused;
    }
    switch (child) {
    case accessible::power:
        if (!view.client.bypassed()) state |= accessiblestate::checked;
        if (power.lampPressed()) state |= accessiblestate::pressed;
        break;
    case accessible::undo:
        if (!history.history().undoAvailable()) state |= accessiblestate::unavailable;
        break;
    case accessible::redo:
        if (!history.history().redoAvailable()) state |= accessiblestate::unavailable;
        break;
    case accessible::checkUpdates:
        if (menu.status() == UpdateStatus::checking) state |= accessiblestate::unavailable;
        break;
    default: break;
    }
    return state;
}

AccessibleFocus AccessibleTree::focus() noexcept {
    // The value entry is asked first because it is a separate input with its own focus, reported
    // as its own kind and not as a child. Being open is not enough: it must also be alive and hold
    // the focus.
    if (entry.isOpen() && view.host.valueEntryAlive() && view.host.valueEntryHasFocus())
        return {AccessibleFocus::Kind::valueEntry, 0};
    if (view.windowExists && view.host.viewHasFocus() && view.target != FocusTarget::none)
        return {AccessibleFocus::Kind::child, menu.isOpen() ? menu.keyboardRow() : static_cast<int>(view.target) + 1};
    return {};
}

// An id out of range is an invalid argument, whereas a valid child that cannot be focused, or a
// call that does not ask for focus, yields nothing and changes no state.
AccessibleResult AccessibleTree::select(int child, bool takeFocus) noexcept {
    if (!childValid(child)) return AccessibleResult::invalidArgument;
    if (child == accessible::self || !view.windowExists) return AccessibleResult::nothing;
    if (!takeFocus || child == accessible::updateStatus) return AccessibleResult::nothing;
    // Ids up to redo map onto the view's focus targets; help and the menu rows go through the
    // menu, which keeps its own selection.
    if (child <= accessible::redo) {
        history.endPress();
        view.target = static_cast<FocusTarget>(child - 1);
    } else {
        menu.selectRow(child);
    }
    view.focusFlag = true;
    // Taking the focus can run host code that changes or closes the window, so the generation is
    // noted first and the repaint is skipped if it moved.
    const std::uint64_t gen = view.generation;
    view.host.takeFocus();
    if (view.unchanged(gen)) view.repaint();
    return AccessibleResult::ok;
}

// On false, out is left as it was, so the caller must not read it.
bool AccessibleTree::location(int child, PixelRect& out) const noexcept {
    if (!view.windowExists || !childValid(child)) return false;
    const ViewSize s = view.viewSize;
    switch (child) {
    case accessible::self: out = {0, 0, s.width, s.height}; return true;
    case accessible::knob: out = panelRect(knobLocation, s); return true;
    case accessible::power: out = panelRect(powerLocation, s); return true;
    case accessible::undo: out = overlayRect(214.0, buttonTop, buttonWidth, buttonHeight, s); return true;
    case accessible::redo: out = overlayRect(246.0, buttonTop, buttonWidth, buttonHeight, s); return true;
    case accessible::help: out = overlayRect(278.0, buttonTop, buttonWidth, buttonHeight, s); return true;
    case accessible::userGuide: out = overlayRect(rowLeft, 115.0, rowWidth, rowHeight, s); return true;
    case accessible::reportIssue: out = overlayRect(rowLeft, 151.0, rowWidth, rowHeight, s); return true;
    case accessible::checkUpdates: out = overlayRect(rowLeft, 185.0, rowWidth, rowHeight, s); return true;
    case accessible::updateStatus: out = overlayRect(rowLeft, 217.0, rowWidth, statusRowHeight, s); return true;
    case accessible::download: out = overlayRect(rowLeft, 246.0, rowWidth, rowHeight, s); return true;
    default: return false;
    }
}

int AccessibleTree::navigate(int start, NavigateDirection direction) const noexcept {
    if (!childValid(start)) return -1;
    const int count = childCount();
    int result = -1;
    switch (direction) {
    case NavigateDirection::firstChild:
        if (start == accessible::self) result = accessible::knob;
        break;
    case NavigateDirection::lastChild:
        if (start == accessible::self) result = menu.isOpen() ? count : accessible::help;
        break;
    case NavigateDirection::next: result = start + 1; break;
    case NavigateDirection::previous: result = start - 1; break;
    case NavigateDirection::other: break;
    }
    // One range check covers both ends: next from the last child gives count + 1 and previous from
    // child 1 gives 0, and both become -1. Asking a child for its own children leaves the initial
    // -1, since they are all leaves.
    return result >= 1 && result <= count ? result : -1;
}

int AccessibleTree::hitTest(Point pixel) const noexcept {
    if (!view.windowExists) return -1;
    // The whole window answers, header included, so every button can be found by pointing at it.
    if (pixel.x < 0.0 || pixel.y < 0.0 || pixel.x >= view.viewSize.width || pixel.y >= view.viewSize.height) return -1;
    const Point overlay = pixelToOverlay(pixel, view.viewSize);
    // The overlay is tested before the panel because an open menu lies over the panel's controls.
    switch (hitTestOverlay(overlay, menu.isOpen(), menu.status())) {
    case HitCode::help: return accessible::help;
    case HitCode::userGuide: return accessible::userGuide;
    case HitCode::reportIssue: return accessible::reportIssue;
    case HitCode::undo: return accessible::undo;
    case HitCode::redo: return accessible::redo;
    case HitCode::checkUpdates: return accessible::checkUpdates;
    case HitCode::download: return accessible::download;
    // This one hit code covers two children. The split at 217 is where location ends the check row
    // (185 + 32) and starts the status text, so these numbers must change together.
    case HitCode::statusRow: return overlay.y < 217.0 ? accessible::checkUpdates : accessible::updateStatus;
    case HitCode::none:
    case HitCode::unset: break;
    }
    const Point panel = pixelToPanel(pixel, view.viewSize);
    // Above the panel's top edge is the header; a point there that missed the buttons belongs to
    // the view itself.
    if (panel.y < 0.0) return accessible::self;
    if (inKnobArea(panel)) return accessible::knob;
    if (inPowerArea(panel)) return accessible::power;
    return accessible::self;
}

// The result ok means the action was passed on, not that it had an effect: undo with nothing to
// undo also returns ok. The client object and the status text have no action.
AccessibleResult AccessibleTree::doDefaultAction(int child) noexcept {
    if (!childValid(child) || !view.windowExists) return AccessibleResult::nothing;
    switch (child) {
    case accessible::knob: entry.open(); break;
    case accessible::power:
        power.cancelPress();
        power.toggle();
        break;
    case accessible::undo: history.undo(); break;
    case accessible::redo: history.redo(); break;
    case accessible::help: menu.toggle(); break;
    case accessible::userGuide:
        // The menu is closed before these two actions run; the check and download rows run without
        // closing it here.
        menu.close();
        menu.run(HelpMenu::Action::userGuide);
        break;
    case accessible::reportIssue:
        menu.close();
        menu.run(HelpMenu::Action::reportIssue);
        break;
    case accessible::checkUpdates: menu.run(HelpMenu::Action::checkUpdates); break;
    case accessible::download: menu.run(HelpMenu::Action::download); break;
    default: return AccessibleResult::nothing;
    }
    return AccessibleResult::ok;
}

AccessibleResult AccessibleTree::setValue(int child, const char* text) noexcept {
    if (child != accessible::knob || text == nullptr || !view.windowExists) return AccessibleResult::invalidArgument;
    double value = 0.0;
    if (!parseAmount(text, value)) return AccessibleResult::invalidArgument;
    // begin can return false with the gesture already open, when the host changed the window
    // during the call, so end must run on this path too or the host's edit would stay open.
    // setInGesture clamps the parsed value to 0 to 1.
    if (!gesture.begin()) {
        gesture.end();
        return AccessibleResult::nothing;
    }
    gesture.setInGesture(value);
    gesture.end();
    view.repaint();
    return AccessibleResult::ok;
}

} // namespace tovin
