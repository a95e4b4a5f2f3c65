/*
 * Applies sizes from the host and runs the scale negotiation. Each accepted size goes through
 * onSize, which stores it before the window, the value-entry box and the repaint follow.
 * setContentScaleFactor calls onSize too, both when no frame exists and to roll back.
 */
#include "editor/ViewSizing.h"

#include "editor/ValueEntry.h"
#include "editor/ViewContext.h"

namespace tovin {

ViewSize ViewSizing::size() const noexcept { return view.viewSize; }

double ViewSizing::contentScale() const noexcept { return view.scale; }

SizeResult ViewSizing::onSize(int width, int height) noexcept {
    switch (checkViewSize(width, height)) {
    case SizeVerdict::invalidArgument: return SizeResult::invalidArgument;
    case SizeVerdict::refused: return SizeResult::refused;
    case SizeVerdict::accepted: break;
    }
    view.viewSize = {width, height};
    if (view.windowExists) view.host.setWindowSize(width, height);
    entry.layout();
    view.repaint();
    return SizeResult::ok;
}

// Keeps the proposal's top left corner and ignores its width and height.
PixelRect ViewSizing::checkSizeConstraint(const PixelRect& proposed) const noexcept {
    const ViewSize wanted = scaledViewSize(view.scale);
    return {proposed.left, proposed.top, proposed.left + wanted.width, proposed.top + wanted.height};
}

SizeResult ViewSizing::setContentScaleFactor(double factor) noexcept {
    if (!validContentScale(factor)) return SizeResult::invalidArgument;
    if (insideScale) return SizeResult::refused;
    if (factor == view.scale) return SizeResult::ok;
    // Refuses a second scale change that the host makes from within requestResize, which would
    // overwrite the scale being tried.
    insideScale = true;
    const ViewSize oldSize = view.viewSize;
    const double oldScale = view.scale;
    // Set before the request, so a checkSizeConstraint call made during it answers for the new
    // scale.
    view.scale = factor;
    const ViewSize wanted = scaledViewSize(factor);
    SizeResult result = SizeResult::refused;
    switch (view.host.requestResize(wanted.width, wanted.height)) {
    case ResizeAnswer::noFrame: result = onSize(wanted.width, wanted.height); break;
    // The host answers yes and then may never deliver the size; only the arrived size counts.
    case ResizeAnswer::accepted: result = view.viewSize == wanted ? SizeResult::ok : SizeResult::refused; break;
    case ResizeAnswer::refused: result = SizeResult::refused; break;
    }
    // Scale and size go back together, the scale first.
    if (result != SizeResult::ok) {
        view.scale = oldScale;
        onSize(oldSize.width, oldSize.height);
    }
    insideScale = false;
    return result;
}

} // namespace tovin
