// The whole editor painted through the cairo canvas into image surfaces, without a display. Every
// picture is written into the build folder as a PNG for people to look at; the tests read back the
// pixels that tell whether a part was drawn.

#include "editor/ViewPainter.h"
#include "editor/OverlayPainter.h"
#include "editor/platform/cairo/CairoBitmap.h"
#include "editor/platform/cairo/CairoCanvasFactory.h"
#include "resources/EmbeddedResourceSource.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>
#include <algorithm>

namespace tovin {
namespace {

using updates::UpdateStatus;

struct Rgb {
    int r, g, b;
};

struct Size {
    int width, height;
};

// The layout's own size, at which one overlay unit is one pixel; doubleSize is exactly twice it,
// so the same probe points serve both.
constexpr Size designSize{314, 317};
constexpr Size doubleSize{628, 634};

// Each test builds a paint state, paints it, then probes the stored snapshot in one of several
// coordinate spaces that all end in pixel(). The renderer is created anew for each test, so its
// count of lighting passes starts over too.
class ViewPicture : public ::testing::TestWithParam<Size> {
protected:
    void SetUp() override {
        auto created = KnobRenderer::create(factory, resources);
        ASSERT_NE(created.renderer, nullptr);
        renderer = std::move(created.renderer);
    }

    // Sets only the size and the amount; the other fields keep their defaults until a test changes
    // them.
    ViewPaintState state(double amount) const {
        ViewPaintState s;
        s.widthPx = GetParam().width;
        s.heightPx = GetParam().height;
        s.amount = amount;
        return s;
    }

    // Paints through the off-screen frame and keeps the result for pixel reads.
    void paint(const ViewPaintState& s, const std::string& name) {
        // The ASSERTs here leave only this helper, not the test that called it. The test would
        // then go on with the previous snapshot, but it is already marked as failed.
        frame = backBuffer.paint(factory, s, *renderer);
        ASSERT_NE(frame, nullptr);
        // The size in the file name keeps the two instantiations from overwriting each other's
        // pictures.
        const std::string file = std::string(TOVIN_PICTURE_DIR) + "/" + name + "-" + std::to_string(s.widthPx) + "x" +
                                 std::to_string(s.heightPx) + ".png";
        // The cast holds because the frame was made by the CairoCanvasFactory passed to paint
        // above.
        EXPECT_EQ(cairo_surface_write_to_png(static_cast<CairoBitmap*>(frame)->surface(), file.c_str()),
                  CAIRO_STATUS_SUCCESS);
        LockedPixels pixels;
        ASSERT_TRUE(frame->lock(LockAccess::read, PixelLayout::straight, pixels));
        // The copy is packed without row padding, which is why it is filled row by row and why
        // pixel() can index it as y * width + x. That index takes the width from the test
        // parameter, so painted states must keep the size state() gave them.
        snapshot.assign(static_cast<std::size_t>(pixels.width) * pixels.height, 0u);
        for (int y = 0; y < pixels.height; ++y)
            std::copy_n(pixels.row(y), pixels.width, snapshot.begin() + static_cast<std::ptrdiff_t>(y) * pixels.width);
        frame->unlock(pixels);
    }

    Rgb pixel(double px, double py) const {
        const int w = GetParam().width, h = GetParam().height;
        // Truncates to the pixel that contains the point; the clamp keeps points on the right or
        // bottom edge inside the snapshot.
        const int x = std::clamp(static_cast<int>(px), 0, w - 1);
        const int y = std::clamp(static_cast<int>(py), 0, h - 1);
        const std::uint32_t p = snapshot[static_cast<std::size_t>(y) * w + x];
        return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
    }

    // Panel space to pixels of the current size.
    Rgb panelPixel(double x, double y) const {
        // The header takes 52 of 314 width units and the 262 x 221 panel fills the rest. At the
        // design size, panel point (217, 174) lands at x = 217 * 314 / 262 = 260.07 and y = 52 +
        // 174 * 265 / 221 = 260.64, so pixel (260, 260) is read.
        const double w = GetParam().width, h = GetParam().height, header = 52.0 * w / 314.0;
        return pixel(x * w / 262.0, header + y * (h - header) / 221.0);
    }
    // Image space (the artwork's 966 x 814) to pixels.
    Rgb imagePixel(double x, double y) const { return panelPixel(x * 262.0 / 966.0, y * 221.0 / 814.0); }
    Rgb overlayPixel(double x, double y) const {
        // One factor serves both axes, taken from the width; the overlay starts at the top of the
        // view, so no header offset is added.
        const double s = GetParam().width / 314.0;
        return pixel(x * s, y * s);
    }

    // A point on the ring at a clockwise angle from 12 o'clock.
    Rgb ringPixel(double degrees) const {
        // Sine goes to x and negated cosine to y because image y grows downward: 0 degrees is
        // straight above the centre, and 90 degrees gives (663.5, 478), to its right.
        const double a = degrees * std::numbers::pi / 180.0;
        return imagePixel(491.5 + 172.0 * std::sin(a), 478.0 - 172.0 * std::cos(a));
    }

    CairoCanvasFactory factory;
    EmbeddedResourceSource resources;
    std::unique_ptr<KnobRenderer> renderer;
    ViewBackBuffer backBuffer;
    Bitmap* frame = nullptr;
    std::vector<std::uint32_t> snapshot; // straight ARGB of the last paint
};

// Accepts a bright, warm colour. The red-over-blue margin turns down white and grey, which would
// pass on brightness alone.
bool lit(Rgb p) { return p.r > 200 && p.g > 120 && p.r > p.b + 60; }

TEST_P(ViewPicture, RingSweepFollowsTheAmount) {
    struct Case {
        double amount;
        const char* name;
        double litFrom, litTo; // degrees of the ring expected lit; empty range for none
    };
    // The ring spans 270 degrees over the whole range, so the end is (amount - 0.5) * 270: 0.75
    // gives 67.5 and 0.25 gives -67.5.
    const Case cases[] = {
        {0.75, "plus50", 0.0, 67.5},
        {0.5, "auto", 0.0, 0.0},
        {0.25, "minus50", -67.5, 0.0},
        {1.0, "plus100", 0.0, 135.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paint(state(c.amount), std::string("ring-") + c.name);
        for (double probe : {-120.0, -60.0, -20.0, 20.0, 60.0, 120.0}) {
            SCOPED_TRACE(probe);
            // Both bounds are strict, so the 0 to 0 range of "auto" expects every probe dark. For
            // 0.75 the probes at 20 and 60 are lit and the one at 120 is not.
            const bool expected = probe > c.litFrom && probe < c.litTo;
            EXPECT_EQ(lit(ringPixel(probe)), expected);
        }
    }
}

// What Auto applies: a thin cream arc inside the ring, spreading both ways from the "Auto" mark over
// the whole scale at 1; at 0 the picture is the one without it.
TEST_P(ViewPicture, AutomaticAmountArcSpreadsFromTheAutoMark) {
    auto arcPixel = [&](double degrees) {
        const double a = degrees * std::numbers::pi / 180.0;
        return imagePixel(491.5 + 158.5 * std::sin(a), 478.0 - 158.5 * std::cos(a));
    };
    paint(state(0.5), "auto-none");
    const std::vector<std::uint32_t> without = snapshot;
    std::vector<Rgb> dark;
    const double probes[] = {-130.0, -100.0, -60.0, -20.0, 0.0, 20.0, 60.0, 100.0, 130.0};
    for (double probe : probes) dark.push_back(arcPixel(probe));
    struct Case {
        double automatic;
        const char* name;
        double halfSweep; // degrees either side of 12 o'clock expected lit
    };
    const Case cases[] = {{0.0, "auto-0", 0.0}, {0.5, "auto-0.5", 67.5}, {1.0, "auto-1", 135.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPaintState s = state(0.5);
        s.automaticAmount = c.automatic;
        paint(s, c.name);
        if (c.automatic == 0.0) {
            EXPECT_EQ(snapshot, without);
        }
        for (std::size_t i = 0; i < std::size(probes); ++i) {
            SCOPED_TRACE(probes[i]);
            // The dark band brightened towards cream, where the arc runs.
            const bool brightened = arcPixel(probes[i]).g > dark[i].g + 50;
            EXPECT_EQ(brightened, std::abs(probes[i]) < c.halfSweep - 2.0 || (c.halfSweep > 0 && probes[i] == 0.0));
        }
        EXPECT_FALSE(lit(ringPixel(40.0))) << "the knob's own ring stays dark at Auto";
    }
}

TEST_P(ViewPicture, HeaderWarnsWhileTheEngineFellBack) {
    auto amberInHeader = [&] {
        int count = 0;
        for (double x = 66.0; x < 210.0; x += 0.5)
            for (double y = 12.0; y < 40.0; y += 0.5) {
                const Rgb p = overlayPixel(x, y);
                count += p.r > 150 && p.r > p.b + 60 ? 1 : 0;
            }
        return count;
    };
    ViewPaintState s = state(0.5);
    paint(s, "warning-off");
    EXPECT_EQ(amberInHeader(), 0);
    s.processingWarning = true;
    paint(s, "warning-on");
    EXPECT_GT(amberInHeader(), 100);
}

TEST_P(ViewPicture, LampShowsThePowerState) {
    ViewPaintState on = state(0.75);
    paint(on, "lamp-on");
    // Below the glass's highlight, where the lit dome is at its most orange.
    const Rgb lampOn = panelPixel(217.0, 174.0);

    ViewPaintState off = on;
    off.lampOn = false;
    // Replaces the snapshot, so the lit lamp's colour had to be copied out before this paint.
    paint(off, "lamp-off");
    const Rgb lampOff = panelPixel(217.0, 174.0);

    EXPECT_TRUE(lit(lampOn));
    EXPECT_LT(lampOff.r, 130);
    EXPECT_GT(lampOn.r, lampOff.r + 100);
}

TEST_P(ViewPicture, MenuCardHeightFollowsTheUpdateStatus) {
    struct Case {
        UpdateStatus status;
        const char* name;
        double height;
    };
    const Case cases[] = {
        {UpdateStatus::idle, "idle", 164.0},           {UpdateStatus::checking, "checking", 164.0},
        {UpdateStatus::available, "available", 225.0}, {UpdateStatus::upToDate, "up-to-date", 193.0},
        {UpdateStatus::failed, "failed", 193.0},
    };
    const double scale = GetParam().width / 314.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPaintState s = state(0.75);
        s.menuOpen = true;
        s.updateStatus = c.status;
        s.hoverCode = 2;
        paint(s, std::string("menu-") + c.name);
        // Checks the computed height apart from the painted one, which the scan below measures
        // from pixels.
        EXPECT_DOUBLE_EQ(OverlayPainter::menuHeight(c.status), c.height);
        // Left of the bottom-right corner, from just below the lowest row box downward, the card
        // colour runs until the bottom border (a 0.8-unit pen centred on the card's edge).
        const double cardBottom = 55.0 + c.height;
        // Stays 0 if the card colour never ends within the scan, and the final check then fails.
        double bottom = 0.0;
        // Steps half a device pixel at either size, so no pixel row is skipped. For the idle card
        // the scan runs from 215.5 to 239, around an edge at 219.
        for (double y = cardBottom - 3.5; y < cardBottom + 20.0; y += 0.5 / scale) {
            const Rgb p = overlayPixel(296.0, y);
            if (std::abs(p.r - 0x24) > 3 || std::abs(p.g - 0x29) > 3 || std::abs(p.b - 0x2a) > 3) {
                bottom = y;
                break;
            }
        }
        // The border's upper side lies half the pen width, 0.4 units, above the card's edge.
        EXPECT_NEAR(bottom, cardBottom - 0.4, 1.0);
    }
}

TEST_P(ViewPicture, WholeViewWithHeaderStatesAndFocus) {
    ViewPaintState s = state(0.6);
    s.undoAvailable = true;
    s.hoverCode = 4;
    s.focusRingCode = 5;
    s.panelFocusRing = ViewPaintState::PanelFocusRing::knob;
    paint(s, "view");
    const Rgb header = overlayPixel(150.0, 8.0);
    EXPECT_EQ(header.r, 0x24);
    EXPECT_EQ(header.g, 0x29);
    EXPECT_EQ(header.b, 0x2a);
    // Hovered Undo face against the idle Redo face, both away from their glyphs.
    const Rgb undoFace = overlayPixel(217.5, 20.0);
    const Rgb redoFace = overlayPixel(249.5, 20.0);
    EXPECT_GT(undoFace.r, redoFace.r + 10);
}

TEST_P(ViewPicture, PointerFollowsTheKnobAngle) {
    struct Case {
        double amount;
        double pointerDegrees;
        const char* name;
    };
    // Unlike the ring, the pointer does not turn in proportion to the amount: 0.6 would be 27
    // degrees on the ring's scale, but the pointer stands at 20.86. The two agree at the centre
    // and at the ends.
    const Case cases[] = {
        {0.5, 0.0, "auto"},        {0.7, 44.7673, "painted-pose"}, {1.0, 135.0, "plus100"},
        {0.0, -135.0, "minus100"}, {0.6, 20.86, "plus20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paint(state(c.amount), std::string("pointer-") + c.name);
        // Uses the ring's centre with radius 70 instead of 172, which puts the probe on the cap.
        auto onCap = [&](double degrees) {
            const double a = degrees * std::numbers::pi / 180.0;
            return imagePixel(491.5 + 70.0 * std::sin(a), 478.0 - 70.0 * std::cos(a));
        };
        const Rgb pointer = onCap(c.pointerDegrees);
        EXPECT_GT(pointer.r, 150);                       // the cream inlay
        EXPECT_LT(onCap(c.pointerDegrees + 90.0).r, 90); // dark cap a quarter turn on
        EXPECT_LT(onCap(c.pointerDegrees - 90.0).r, 90);
    }
}

TEST_P(ViewPicture, ReadoutHidesWhileTheValueIsBeingTyped) {
    auto brightInReadout = [&] {
        int count = 0;
        // Counts samples, not pixels: half a panel unit is less than a pixel at the design size,
        // so some pixels count twice there. The threshold of 40 below is in samples too.
        for (double x = 100.0; x < 166.0; x += 0.5)
            for (double y = 184.0; y < 200.0; y += 0.5) count += panelPixel(x, y).r > 180 ? 1 : 0;
        return count;
    };
    ViewPaintState s = state(0.5);
    paint(s, "readout-shown");
    EXPECT_GT(brightInReadout(), 40);
    s.showValueText = false;
    paint(s, "readout-hidden");
    EXPECT_EQ(brightInReadout(), 0);
}

TEST_P(ViewPicture, TwoPaintsAtOneAmountLightTheKnobOnce) {
    ViewPaintState s = state(0.75);
    paint(s, "cache-first");
    EXPECT_EQ(renderer->lightingPasses(), 1u);
    s.lampOn = false;
    // Lamp and menu change while the amount stays, so a cache keyed on the whole state would light
    // the knob again here.
    s.menuOpen = true;
    paint(s, "cache-second");
    EXPECT_EQ(renderer->lightingPasses(), 1u) << "only the angle decides";
    s.amount = 0.8;
    paint(s, "cache-moved");
    EXPECT_EQ(renderer->lightingPasses(), 2u);
    // Going back to an amount painted earlier still costs a pass, because 0.8 has replaced it in
    // the cache.
    s.amount = 0.75;
    paint(s, "cache-back");
    EXPECT_EQ(renderer->lightingPasses(), 3u) << "the cache holds the last angle only";
}

// Gives names such as 314x317, built from letters and digits only, as test names require.
INSTANTIATE_TEST_SUITE_P(Sizes, ViewPicture, ::testing::Values(designSize, doubleSize), [](const auto& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
});

} // namespace
} // namespace tovin
