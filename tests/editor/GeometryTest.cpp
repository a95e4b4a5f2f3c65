/*
 * Checks the editor's geometry functions against fixed tables and a few worked values. Window
 * pixels are converted to overlay units, which cover the whole view, or to panel units, which
 * start below the header; the hit tests take points already in those units. Further tests cover
 * which view sizes and content scales are accepted and where the value entry box sits. The tests
 * share only constant tables, so they can run in any order.
 */
#include "editor/Geometry.h"

#include <cmath>

#include <gtest/gtest.h>

namespace tovin {
namespace {

using updates::UpdateStatus;

// The point is in overlay units. Menu state and update status are inputs as well, because the same
// point can change meaning: with the menu open, (150, 230) is nothing when idle but the status row
// once the status is upToDate.
struct HitCase {
    double x, y;
    bool menuOpen;
    UpdateStatus status;
    HitCode expected;
    const char* label;
};

// Both sides of every bound: lower bounds belong to an area, upper bounds do not.
const HitCase hitCases[] = {
    {278.0, 13.0, false, UpdateStatus::idle, HitCode::help, "help top-left corner"},
    {305.99, 38.99, false, UpdateStatus::idle, HitCode::help, "help bottom-right inside"},
    {306.0, 20.0, false, UpdateStatus::idle, HitCode::none, "help right edge excluded"},
    {280.0, 39.0, false, UpdateStatus::idle, HitCode::none, "help bottom edge excluded"},
    {277.99, 20.0, false, UpdateStatus::idle, HitCode::none, "left of help"},
    {290.0, 20.0, true, UpdateStatus::idle, HitCode::help, "help with the menu open"},
    {214.0, 13.0, false, UpdateStatus::idle, HitCode::undo, "undo top-left"},
    {241.99, 38.99, false, UpdateStatus::idle, HitCode::undo, "undo bottom-right"},
    {242.0, 20.0, false, UpdateStatus::idle, HitCode::none, "gap between undo and redo"},
    {246.0, 13.0, false, UpdateStatus::idle, HitCode::redo, "redo top-left"},
    {273.99, 38.99, false, UpdateStatus::idle, HitCode::redo, "redo bottom-right"},
    {274.0, 20.0, false, UpdateStatus::idle, HitCode::none, "gap between redo and help"},
    {220.0, 20.0, true, UpdateStatus::idle, HitCode::none, "undo hidden while the menu is open"},
    {250.0, 20.0, true, UpdateStatus::idle, HitCode::none, "redo hidden while the menu is open"},
    {84.0, 115.0, true, UpdateStatus::idle, HitCode::userGuide, "user guide top-left"},
    {306.99, 150.99, true, UpdateStatus::idle, HitCode::userGuide, "user guide bottom-right"},
    {307.0, 130.0, true, UpdateStatus::idle, HitCode::none, "right of user guide"},
    {83.99, 130.0, true, UpdateStatus::idle, HitCode::none, "left of user guide"},
    {100.0, 114.99, true, UpdateStatus::idle, HitCode::none, "above user guide"},
    {100.0, 151.0, true, UpdateStatus::idle, HitCode::reportIssue, "report top"},
    {100.0, 184.99, true, UpdateStatus::idle, HitCode::reportIssue, "report bottom"},
    {120.0, 130.0, false, UpdateStatus::idle, HitCode::none, "rows absent with the menu closed"},
    {89.0, 185.0, true, UpdateStatus::idle, HitCode::checkUpdates, "check row top-left"},
    {299.99, 216.99, true, UpdateStatus::idle, HitCode::checkUpdates, "check row bottom-right"},
    {88.99, 200.0, true, UpdateStatus::idle, HitCode::none, "left of the check row"},
    {300.0, 200.0, true, UpdateStatus::idle, HitCode::none, "right of the check row"},
    {150.0, 200.0, true, UpdateStatus::checking, HitCode::statusRow, "check row inert while checking"},
    {150.0, 230.0, true, UpdateStatus::idle, HitCode::none, "no status row when idle"},
    {150.0, 230.0, true, UpdateStatus::checking, HitCode::none, "no status row while checking"},
    {150.0, 217.0, true, UpdateStatus::upToDate, HitCode::statusRow, "status row top, up to date"},
    {150.0, 245.99, true, UpdateStatus::failed, HitCode::statusRow, "status row bottom, failed"},
    {150.0, 246.0, true, UpdateStatus::upToDate, HitCode::none, "no download row when up to date"},
    {150.0, 230.0, true, UpdateStatus::available, HitCode::statusRow, "status row, new version"},
    {89.0, 246.0, true, UpdateStatus::available, HitCode::download, "download top-left"},
    {299.99, 277.99, true, UpdateStatus::available, HitCode::download, "download bottom-right"},
    {150.0, 278.0, true, UpdateStatus::available, HitCode::none, "below download"},
};

TEST(GeometryTest, OverlayHitTestCoversEveryAreaAndBound) {
    for (const HitCase& c : hitCases)
        EXPECT_EQ(hitTestOverlay({c.x, c.y}, c.menuOpen, c.status), c.expected) << c.label;
}

// Three separate flags instead of one code, because the areas overlap: a point on the readout also
// counts as knob.
struct PanelCase {
    double x, y;
    bool knob, readout, power;
    const char* label;
};

// The disc includes its rim, unlike the rectangles, whose right and bottom edges are outside:
// (181, 129) is exactly 48 from the centre and hits. The diagonal point is 34 off on both axes, a
// distance of 48.08, so it just misses. The readout corner (98, 181) is about 62.7 from the
// centre, so it belongs to the knob only through the readout.
const PanelCase panelCases[] = {
    {133.0, 129.0, true, false, false, "knob centre"},
    {133.0, 81.0, true, false, false, "top of the disc (radius 48)"},
    {133.0, 80.9, false, false, false, "just outside the disc"},
    {181.0, 129.0, true, false, false, "right of the disc"},
    {167.0, 163.0, false, false, false, "outside the disc at the diagonal"},
    {98.0, 181.0, true, true, false, "readout top-left"},
    {167.99, 203.99, true, true, false, "readout bottom-right"},
    {168.0, 190.0, false, false, false, "right of the readout"},
    {120.0, 204.0, false, false, false, "below the readout"},
    {194.0, 151.0, false, false, true, "power top-left"},
    {239.99, 196.99, false, false, true, "power bottom-right"},
    {240.0, 170.0, false, false, false, "right of power"},
    {210.0, 197.0, false, false, false, "below power"},
    {20.0, 20.0, false, false, false, "panel corner"},
};

TEST(GeometryTest, PanelAreas) {
    for (const PanelCase& c : panelCases) {
        EXPECT_EQ(inKnobArea({c.x, c.y}), c.knob) << c.label;
        EXPECT_EQ(inReadout({c.x, c.y}), c.readout) << c.label;
        EXPECT_EQ(inPowerArea({c.x, c.y}), c.power) << c.label;
    }
}

// The pixel is the input, and overlay and panel are the two results expected for it at that view
// size. Points in the header have a negative panel y; they are not clamped to zero.
struct SpaceCase {
    ViewSize size;
    Point pixel;
    Point overlay;
    Point panel;
    const char* label;
};

// At the design size the header is 52 px and the panel's 221 units fill 265 px; at scale 2 all double.
const SpaceCase spaceCases[] = {
    {{314, 317}, {0.0, 0.0}, {0.0, 0.0}, {0.0, -52.0 * 221.0 / 265.0}, "design origin"},
    {{314, 317}, {0.0, 52.0}, {0.0, 52.0}, {0.0, 0.0}, "design panel top"},
    {{314, 317}, {314.0, 317.0}, {314.0, 317.0}, {262.0, 221.0}, "design bottom-right"},
    {{314, 317}, {157.0, 184.5}, {157.0, 184.5}, {131.0, 110.5}, "design middle of the panel"},
    {{628, 634}, {0.0, 104.0}, {0.0, 52.0}, {0.0, 0.0}, "scale 2 panel top"},
    {{628, 634}, {628.0, 634.0}, {314.0, 317.0}, {262.0, 221.0}, "scale 2 bottom-right"},
    {{628, 634}, {314.0, 369.0}, {157.0, 184.5}, {131.0, 110.5}, "scale 2 middle of the panel"},
};

TEST(GeometryTest, CoordinateSpaces) {
    for (const SpaceCase& c : spaceCases) {
        const Point overlay = pixelToOverlay(c.pixel, c.size);
        // The header is taken off before y is scaled: at 628 x 634, pixel (314, 369) gives x = 314
        // x 262/628 = 131 and y = (369 - 104) x 221/530 = 110.5. The axis factors differ slightly,
        // 262/314 against 221/265, so using one for both would miss the 1e-9 tolerance.
        const Point panel = pixelToPanel(c.pixel, c.size);
        EXPECT_NEAR(overlay.x, c.overlay.x, 1e-9) << c.label;
        EXPECT_NEAR(overlay.y, c.overlay.y, 1e-9) << c.label;
        EXPECT_NEAR(panel.x, c.panel.x, 1e-9) << c.label;
        EXPECT_NEAR(panel.y, c.panel.y, 1e-9) << c.label;
        // The inverse has to put the header offset back, also for points above the panel.
        const Point back = panelToPixel(panel, c.size);
        EXPECT_NEAR(back.x, c.pixel.x, 1e-9) << c.label;
        EXPECT_NEAR(back.y, c.pixel.y, 1e-9) << c.label;
    }
    // The panel's bottom-right corner fixes the image extent at 966 x 814, again with slightly
    // different factors per axis.
    const Point image = panelToImage({262.0, 221.0});
    EXPECT_NEAR(image.x, 966.0, 1e-9);
    EXPECT_NEAR(image.y, 814.0, 1e-9);
    // The knob's pivot in image space lands on its panel point.
    const Point pivot = panelToImage({133.3, 129.8});
    // The wider tolerance is needed because the pivot is only given to one decimal: 133.3 x
    // 966/262 = 491.48 and 129.8 x 814/221 = 478.09.
    EXPECT_NEAR(pivot.x, 491.5, 0.1);
    EXPECT_NEAR(pivot.y, 478.0, 0.1);
}

// Two different failures are told apart: invalidArgument for a width or height out of range,
// refused for a size in range with the wrong shape.
struct SizeCase {
    int width, height;
    SizeVerdict expected;
    const char* label;
};

// The range outranks the shape: 1256 x 1269 is 1 px too high for its width, a deviation that 314 x
// 318 is allowed, yet it gives invalidArgument because the height is over the limit.
const SizeCase sizeCases[] = {
    {314, 317, SizeVerdict::accepted, "design size"},
    {157, 158, SizeVerdict::accepted, "smallest"},
    {1256, 1268, SizeVerdict::accepted, "largest"},
    {156, 158, SizeVerdict::invalidArgument, "too narrow"},
    {1257, 1268, SizeVerdict::invalidArgument, "too wide"},
    {157, 157, SizeVerdict::invalidArgument, "too low"},
    {1256, 1269, SizeVerdict::invalidArgument, "too high"},
    {314, 320, SizeVerdict::refused, "aspect off by 3 px"},
    {314, 318, SizeVerdict::accepted, "aspect off by 1 px"},
    {628, 635, SizeVerdict::accepted, "scale 2 plus one (0.9 px off)"},
    {628, 636, SizeVerdict::refused, "scale 2 plus two (1.9 px off)"},
    {1000, 1009, SizeVerdict::accepted, "1009.55 wanted, 0.55 off"},
    {1000, 1010, SizeVerdict::accepted, "1009.55 wanted, 0.45 off"},
    {1000, 1008, SizeVerdict::refused, "1009.55 wanted, 1.55 off"},
};

TEST(GeometryTest, SizeAcceptance) {
    for (const SizeCase& c : sizeCases) EXPECT_EQ(checkViewSize(c.width, c.height), c.expected) << c.label;
}

// The size is read only when valid is true, so rejected factors leave it empty.
struct ScaleCase {
    double factor;
    bool valid;
    ViewSize size;
};

TEST(GeometryTest, ContentScaleValidationAndRounding) {
    // Each side is rounded to the nearest pixel, with halves going up: 1.5 x 317 = 475.5 gives
    // 476, and 1.25 x 314 = 392.5 gives 393. Both limits, 0.5 and 4, are themselves valid. NaN
    // needs its own row because it compares false with everything, so a test for too small or too
    // large alone would let it through.
    const ScaleCase cases[] = {
        {1.0, true, {314, 317}},   {2.0, true, {628, 634}},  {1.5, true, {471, 476}}, {0.5, true, {157, 159}},
        {4.0, true, {1256, 1268}}, {1.25, true, {393, 396}}, {0.49, false, {}},       {4.01, false, {}},
        {std::nan(""), false, {}}, {-1.0, false, {}},        {HUGE_VAL, false, {}},
    };
    for (const ScaleCase& c : cases) {
        EXPECT_EQ(validContentScale(c.factor), c.valid) << c.factor;
        if (c.valid) {
            EXPECT_EQ(scaledViewSize(c.factor), c.size) << c.factor;
            // Every valid scale's size passes the size rule.
            EXPECT_EQ(checkViewSize(c.size.width, c.size.height), SizeVerdict::accepted) << c.factor;
        }
    }
}

TEST(GeometryTest, ValueEntrySitsOnTheReadout) {
    const ValueEntryLayout design = valueEntryLayout({314, 317});
    // 98 x 314/262 = 117.45, 52 + 181 x 265/221 = 269.04, 168 x 314/262 = 201.34, 52 + 204 x 265/221 = 296.6
    EXPECT_EQ(design.bounds, (PixelRect{117, 269, 201, 297}));
    EXPECT_EQ(design.fontHeightPx, 14); // 12 x 265/221 = 14.39
    EXPECT_EQ(design.marginPx, 2);
    const ValueEntryLayout doubled = valueEntryLayout({628, 634});
    // Edges are scaled first and then rounded one by one, so this is not twice the design
    // rectangle: the left edge is 98 x 628/262 = 234.9, giving 235 and not 234.
    EXPECT_EQ(doubled.bounds, (PixelRect{235, 538, 403, 593}));
    // 12 x 530/221 = 28.78, again rounded only after scaling.
    EXPECT_EQ(doubled.fontHeightPx, 29);
    EXPECT_EQ(doubled.marginPx, 5);
    const ValueEntryLayout smallest = valueEntryLayout({157, 159});
    // Only a lower bound is checked here: however small the view, font and margin must not reach
    // zero.
    EXPECT_GE(smallest.fontHeightPx, 1);
    EXPECT_GE(smallest.marginPx, 1);
}

} // namespace
} // namespace tovin
