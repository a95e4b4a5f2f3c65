// The view's logic and the painter together: where the logic's hit test puts the pointer is where the
// painted overlay lights up, at both sizes.

#include "../../KnobViewFixture.h"

#include "editor/ViewPainter.h"
#include "editor/platform/cairo/CairoCanvasFactory.h"
#include "resources/EmbeddedResourceSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace tovin {
namespace {

// Paints frames of the view through cairo and samples single pixels, to check that a control
// lights up where the logic places the pointer. The fixture sizes the view, hover sends a pointer
// move to the logic, and paintedAt has the logic paint a frame and reads one pixel back, both in
// overlay units. The cases share one view within a run, so the menu's state carries from one to
// the next.
constexpr Argb faceIdle = 0xff252d2e;
constexpr Argb faceHovered = 0xff394546;
constexpr Argb facePressed = 0xff455253;
constexpr Argb rowHovered = 0xff344041;
constexpr Argb cardBackground = 0xff24292a;

// Alpha is not compared, and each colour channel may be off by 2. The margin has little room to
// grow: faceIdle and cardBackground differ by 1 in red and by 4 in green and blue, so a margin of
// 4 would take one for the other.
bool near(std::uint32_t pixel, Argb expected) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((pixel >> shift) & 0xff) - static_cast<int>((expected >> shift) & 0xff)) > 2)
            return false;
    return true;
}

class ViewLogicPicture : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        renderer = KnobRenderer::create(factory, resources).renderer;
        ASSERT_NE(renderer, nullptr);
        const int scale = GetParam();
        ASSERT_EQ(view.logic.sizing.onSize(314 * scale, 317 * scale), SizeResult::ok);
    }

    void hover(double x, double y) {
        view.logic.pointer.pointerMove(test::ViewFixture::at(view.overlayPixel(x, y), PointerButton::none));
    }

    std::uint32_t paintedAt(double x, double y) {
        Bitmap* frame = view.logic.paintFrame(buffer, factory, *renderer);
        EXPECT_NE(frame, nullptr);
        // EXPECT_NE does not leave the function, so this check has to. The 0 returned matches none
        // of the expected colours, so the caller's comparison fails as well.
        if (!frame) return 0;
        const Point p = view.overlayPixel(x, y);
        LockedPixels pixels;
        EXPECT_TRUE(frame->lock(LockAccess::read, PixelLayout::straight, pixels));
        const std::uint32_t value = pixels.row(static_cast<int>(p.y))[static_cast<int>(p.x)];
        frame->unlock(pixels);
        return value;
    }

    test::ViewFixture view;
    CairoCanvasFactory factory;
    EmbeddedResourceSource resources;
    std::unique_ptr<KnobRenderer> renderer;
    ViewBackBuffer buffer;
};

TEST_P(ViewLogicPicture, HoveredControlsLightWhereTheLogicHitsThem) {
    struct Case {
        double pointerX, pointerY; // overlay units, inside the control's hit area
        bool menuOpen;
        double probeX, probeY; // a point of the control's face clear of its text or glyph
        Argb expected;
        const char* label;
    };
    const Case cases[] = {
        {292, 26, false, 284, 16.5, faceHovered, "Help button"},
        {228, 26, false, 220, 16.5, faceIdle, "Undo with nothing to undo: no hover"},
        {150, 133, true, 92, 134, rowHovered, "User guide row"},
        {150, 168, true, 92, 167, rowHovered, "Report an issue row"},
        {150, 200, true, 92, 200, rowHovered, "Check for updates row"},
        {150, 168, true, 92, 134, cardBackground, "User guide row while the next row is hovered"},
        {292, 26, true, 284, 16.5, facePressed, "Help while its menu is open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cases with the menu closed come first, so this click on Help is needed just once, before
        // the third case.
        if (view.logic.paintState().menuOpen != c.menuOpen) view.clickOverlay(292, 26);
        ASSERT_EQ(view.logic.paintState().menuOpen, c.menuOpen);
        hover(c.pointerX, c.pointerY);
        // The streamed message is evaluated only on failure, so a passing case paints one frame.
        EXPECT_TRUE(near(paintedAt(c.probeX, c.probeY), c.expected))
            << std::hex << paintedAt(c.probeX, c.probeY) << " instead of " << c.expected;
    }
}

// The generated names end up in the test names, where GoogleTest needs them unique and without
// spaces.
INSTANTIATE_TEST_SUITE_P(Scales, ViewLogicPicture, ::testing::Values(1, 2),
                         [](const auto& info) { return std::string(info.param == 1 ? "design" : "double"); });

} // namespace
} // namespace tovin
