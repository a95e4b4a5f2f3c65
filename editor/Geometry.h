#pragma once
// Where things are in the editor: its three coordinate spaces, the hit areas of header, menu and
// panel, and the sizing rules of the view. Pure functions of the view size; no state.
//
//   overlay space  314 units wide, header band 52 units high; pixels / (w / 314)
//   panel space    262 x 221 units below the header
//   image space    966 x 814, the artwork's native resolution

#include <cstdint>

#include "editor/HitCode.h"
#include "update/UpdateStatus.h"

namespace tovin {

inline constexpr int designWidth = 314;
inline constexpr int designHeight = 317;
inline constexpr double overlayWidth = 314.0;
inline constexpr double headerHeight = 52.0; // overlay units
inline constexpr double panelWidth = 262.0;
inline constexpr double panelHeight = 221.0;
inline constexpr double imageWidth = 966.0;
inline constexpr double imageHeight = 814.0;

inline constexpr int minViewWidth = 157; // half the design size
inline constexpr int maxViewWidth = 1256;
inline constexpr int minViewHeight = 158;
inline constexpr int maxViewHeight = 1268;
// The size must keep the design's aspect within this many pixels of height.
inline constexpr double aspectTolerancePx = 1.1;
inline constexpr double minContentScale = 0.5;
inline constexpr double maxContentScale = 4.0;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

struct ViewSize {
    int width = designWidth;
    int height = designHeight;
    friend bool operator==(const ViewSize&, const ViewSize&) = default;
};

// Pixel rectangle, right and bottom exclusive (the host's ViewRect layout).
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const noexcept { return right - left; }
    int height() const noexcept { return bottom - top; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A rectangle in a design space (overlay or panel units), right and bottom exclusive.
struct UnitRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    bool contains(Point p) const noexcept { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

// Header height in pixels for a view w pixels wide.
double headerPixels(ViewSize size) noexcept;
Point pixelToOverlay(Point pixel, ViewSize size) noexcept;
Point pixelToPanel(Point pixel, ViewSize size) noexcept;
Point panelToPixel(Point panel, ViewSize size) noexcept;
Point overlayToPixel(Point overlay, ViewSize size) noexcept;
Point panelToImage(Point panel) noexcept;

// Overlay hit test: Help first; Undo and Redo only with the menu closed; rows only with it open.
HitCode hitTestOverlay(Point overlay, bool menuOpen, updates::UpdateStatus status) noexcept;

// Panel areas (panel space).
bool inKnobDisc(Point panel) noexcept;
bool inReadout(Point panel) noexcept;
bool inKnobArea(Point panel) noexcept; // disc or readout
bool inPowerArea(Point panel) noexcept;

inline constexpr UnitRect readoutBox{98.0, 181.0, 168.0, 204.0};
inline constexpr UnitRect powerBox{194.0, 151.0, 240.0, 197.0};
inline constexpr Point knobCentre{133.0, 129.0};
inline constexpr double knobRadius = 48.0;

// Bottom of the menu's update section in overlay units, by status (185 + 32, + 61 or + 93).
double updateSectionBottom(updates::UpdateStatus status) noexcept;

enum class SizeVerdict : std::uint8_t {
    accepted,
    invalidArgument, // outside 157..1256 x 158..1268
    refused,         // the aspect rule fails: the host gets false
};
SizeVerdict checkViewSize(int width, int height) noexcept;

bool validContentScale(double factor) noexcept;
// 314 x factor and 317 x factor, each to the nearest integer.
ViewSize scaledViewSize(double factor) noexcept;

// Placement and font of the value-entry box over the readout, in pixels.
struct ValueEntryLayout {
    PixelRect bounds;
    int fontHeightPx = 12; // character height; the box's font is bold
    int marginPx = 2;      // left and right text margins
};
ValueEntryLayout valueEntryLayout(ViewSize size) noexcept;

} // namespace tovin
