/*
 * Maps points between window pixels and the overlay, panel and image spaces, finds the control
 * under a point, and checks and derives view sizes. The overlay scales by the view's width alone,
 * while the panel fills the height left below the header with a separate factor per axis. A
 * pointer position therefore goes through pixelToOverlay before hitTestOverlay, and through
 * pixelToPanel before inKnobArea.
 */
#include "editor/Geometry.h"

#include <algorithm>
#include <cmath>

namespace tovin {

namespace {

using updates::UpdateStatus;

constexpr UnitRect helpButton{278.0, 13.0, 306.0, 39.0};
constexpr UnitRect undoButton{214.0, 13.0, 242.0, 39.0};
constexpr UnitRect redoButton{246.0, 13.0, 274.0, 39.0};
// Overlay units. Each menu row starts at the y where the one above ends, so moving one edge means
// moving its neighbour too.
constexpr UnitRect userGuideRow{84.0, 115.0, 307.0, 151.0};
constexpr UnitRect reportRow{84.0, 151.0, 307.0, 185.0};
constexpr UnitRect checkRow{89.0, 185.0, 300.0, 217.0};
constexpr UnitRect statusRow{89.0, 217.0, 300.0, 246.0};
constexpr UnitRect downloadRow{89.0, 246.0, 300.0, 278.0};

bool hasStatusBox(UpdateStatus status) noexcept {
    return status == UpdateStatus::available || status == UpdateStatus::upToDate || status == UpdateStatus::failed;
}

int nearest(double v) noexcept { return static_cast<int>(std::lround(v)); }

} // namespace

double headerPixels(ViewSize size) noexcept { return headerHeight * size.width / overlayWidth; }

Point pixelToOverlay(Point pixel, ViewSize size) noexcept {
    const double unit = size.width / overlayWidth;
    return {pixel.x / unit, pixel.y / unit};
}

Point overlayToPixel(Point overlay, ViewSize size) noexcept {
    const double unit = size.width / overlayWidth;
    return {overlay.x * unit, overlay.y * unit};
}

// Takes the header off before scaling y, so points in the header get a negative panel y. The
// height must differ from the header's, or this divides by zero.
Point pixelToPanel(Point pixel, ViewSize size) noexcept {
    const double header = headerPixels(size);
    return {pixel.x / (size.width / panelWidth), (pixel.y - header) / ((size.height - header) / panelHeight)};
}

Point panelToPixel(Point panel, ViewSize size) noexcept {
    const double header = headerPixels(size);
    return {panel.x * (size.width / panelWidth), header + panel.y * ((size.height - header) / panelHeight)};
}

Point panelToImage(Point panel) noexcept {
    return {panel.x * (imageWidth / panelWidth), panel.y * (imageHeight / panelHeight)};
}

HitCode hitTestOverlay(Point p, bool menuOpen, UpdateStatus status) noexcept {
    // Tested before the menu state, so help responds whether the menu is open or closed; undo and
    // redo respond only while it is closed.
    if (helpButton.contains(p)) return HitCode::help;
    if (!menuOpen) {
        if (undoButton.contains(p)) return HitCode::undo;
        if (redoButton.contains(p)) return HitCode::redo;
        return HitCode::none;
    }
    if (userGuideRow.contains(p)) return HitCode::userGuide;
    if (reportRow.contains(p)) return HitCode::reportIssue;
    // During a check this row reports statusRow, so a click on it does not yield checkUpdates
    // again.
    if (checkRow.contains(p)) return status == UpdateStatus::checking ? HitCode::statusRow : HitCode::checkUpdates;
    if (hasStatusBox(status) && statusRow.contains(p)) return HitCode::statusRow;
    if (status == UpdateStatus::available && downloadRow.contains(p)) return HitCode::download;
    return HitCode::none;
}

bool inKnobDisc(Point p) noexcept {
    const double dx = p.x - knobCentre.x;
    const double dy = p.y - knobCentre.y;
    return dx * dx + dy * dy <= knobRadius * knobRadius;
}

bool inReadout(Point p) noexcept { return readoutBox.contains(p); }
bool inKnobArea(Point p) noexcept { return inKnobDisc(p) || inReadout(p); }
bool inPowerArea(Point p) noexcept { return powerBox.contains(p); }

// Has to agree with the rows hitTestOverlay accepts: 278 for available, 246 for upToDate or
// failed, otherwise 217.
double updateSectionBottom(UpdateStatus status) noexcept {
    if (status == UpdateStatus::available) return downloadRow.bottom;
    if (hasStatusBox(status)) return statusRow.bottom;
    return checkRow.bottom;
}

SizeVerdict checkViewSize(int width, int height) noexcept {
    if (width < minViewWidth || width > maxViewWidth || height < minViewHeight || height > maxViewHeight)
        return SizeVerdict::invalidArgument;
    // The cast keeps the fraction, so the tolerance is measured from the exact height.
    const double expectedHeight = width * static_cast<double>(designHeight) / designWidth;
    if (std::fabs(height - expectedHeight) > aspectTolerancePx) return SizeVerdict::refused;
    return SizeVerdict::accepted;
}

bool validContentScale(double factor) noexcept {
    return std::isfinite(factor) && factor >= minContentScale && factor <= maxContentScale;
}

ViewSize scaledViewSize(double factor) noexcept {
    return {nearest(designWidth * factor), nearest(designHeight * factor)};
}

ValueEntryLayout valueEntryLayout(ViewSize size) noexcept {
    const double header = headerPixels(size);
    const double horizontal = size.width / panelWidth;
    const double vertical = (size.height - header) / panelHeight;
    ValueEntryLayout layout;
    // Rounds each edge after scaling, not a width and height, so rounding errors do not add up.
    layout.bounds = {nearest(readoutBox.left * horizontal), nearest(header + readoutBox.top * vertical),
                     nearest(readoutBox.right * horizontal), nearest(header + readoutBox.bottom * vertical)};
    // At a vertical factor of 1.5 the font is 18 px; the floor of 1 keeps tiny views from rounding
    // to zero.
    layout.fontHeightPx = std::max(1, nearest(12.0 * vertical));
    layout.marginPx = std::max(1, nearest(2.0 * horizontal));
    return layout;
}

} // namespace tovin
