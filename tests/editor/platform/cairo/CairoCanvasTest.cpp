// The cairo canvas keeps the drawing interface's conventions: gradient axes and ends, clip scope,
// dashes, locked pixel layouts and PNG decoding.

#include "editor/platform/cairo/CairoBitmap.h"
#include "editor/platform/cairo/CairoCanvasFactory.h"
#include "resources/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tovin {
namespace {

struct Target {
    CairoCanvasFactory factory;
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<Canvas> canvas;

    Target(int w, int h) : bitmap(factory.createBitmap(w, h)), canvas(factory.createCanvas(*bitmap)) {}

    // Straight ARGB of one pixel; the canvas is flushed by the lock.
    std::uint32_t at(int x, int y) {
        LockedPixels p;
        EXPECT_TRUE(bitmap->lock(LockAccess::read, PixelLayout::straight, p));
        const std::uint32_t v = p.row(y)[x];
        bitmap->unlock(p);
        return v;
    }
};

int red(std::uint32_t p) { return static_cast<int>((p >> 16) & 0xff); }
int alpha(std::uint32_t p) { return static_cast<int>(p >> 24); }

TEST(CairoCanvas, LinearGradientRunsFromTheLowestToTheHighestCorner) {
    constexpr GradientStop blackToWhite[] = {{0.0, 0xff000000}, {1.0, 0xffffffff}};
    struct Case {
        double angle;
        int darkX, darkY, brightX, brightY;
        const char* label;
    };
    const Case cases[] = {
        {0.0, 1, 50, 98, 50, "0 degrees: left to right"},
        {90.0, 50, 1, 50, 98, "90 degrees: top to bottom"},
        {55.0, 1, 1, 98, 98, "55 degrees: top-left corner to bottom-right"},
        {180.0, 98, 50, 1, 50, "180 degrees: right to left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Target t(100, 100);
        Path square;
        square.addRectangle({0, 0, 100, 100});
        t.canvas->fill(square, LinearGradient{{0, 0, 100, 100}, c.angle, blackToWhite});
        EXPECT_LT(red(t.at(c.darkX, c.darkY)), 12);
        EXPECT_GT(red(t.at(c.brightX, c.brightY)), 243);
    }
}

TEST(CairoCanvas, PathGradientRunsFromTheOutlineToTheCentre) {
    constexpr GradientStop blend[] = {{0.0, 0xff000000}, {0.5, 0xff000000}, {1.0, 0xffff0000}};
    Target t(100, 60);
    Path ellipse;
    ellipse.addEllipse({0, 0, 100, 60});
    t.canvas->fill(ellipse, PathGradient{{50, 30}, 0xff00ff00, 0xff0000ff, blend});
    EXPECT_GT(red(t.at(50, 30)), 240); // position 1 of the blend at the centre
    EXPECT_LT(red(t.at(50, 48)), 10);  // outer half of the way is the outline's colour
    EXPECT_LT(red(t.at(85, 30)), 10);  // the same across the wider axis: the gradient is elliptic
    EXPECT_GT(red(t.at(62, 30)), 100); // inner half rises toward the centre
    EXPECT_EQ(alpha(t.at(2, 2)), 0);   // nothing outside the outline

    Target plain(40, 40);
    Path circle;
    circle.addEllipse({0, 0, 40, 40});
    plain.canvas->fill(circle, PathGradient{{20, 20}, 0xffff0000, 0xff000000, {}});
    EXPECT_GT(red(plain.at(20, 20)), 240); // without a blend: centre colour in the middle
    EXPECT_LT(red(plain.at(20, 1)), 30);   // surround colour at the outline
}

TEST(CairoCanvas, ClipLastsUntilRestoreAndDotsLeaveGaps) {
    Target t(40, 20);
    t.canvas->save();
    Path left;
    left.addRectangle({0, 0, 20, 20});
    t.canvas->clip(left);
    t.canvas->fillRect({0, 0, 40, 10}, 0xffff0000);
    t.canvas->restore();
    t.canvas->fillRect({0, 10, 40, 10}, 0xff00ff00);
    EXPECT_EQ(red(t.at(10, 5)), 255);
    EXPECT_EQ(alpha(t.at(30, 5)), 0);    // clipped away
    EXPECT_EQ(alpha(t.at(30, 15)), 255); // the clip ended with the restore

    Target d(40, 4);
    Pen dotted{0xffffffff, 2.0};
    dotted.dash = DashStyle::dot;
    d.canvas->setAntialias(false);
    d.canvas->strokeLine({0, 2}, {40, 2}, dotted);
    int on = 0;
    for (int x = 0; x < 40; ++x) on += alpha(d.at(x, 2)) > 128 ? 1 : 0;
    EXPECT_NEAR(on, 20, 2); // one on, one off, each a pen width long
}

TEST(CairoCanvas, LockedPixelsInBothLayouts) {
    Target t(2, 1);
    LockedPixels p;
    ASSERT_TRUE(t.bitmap->lock(LockAccess::write, PixelLayout::straight, p));
    p.row(0)[0] = 0x80ff4020; // half-transparent, straight
    p.row(0)[1] = 0x00ffffff; // transparent: its colour cannot survive premultiplication
    EXPECT_FALSE(t.bitmap->lock(LockAccess::read, PixelLayout::premultiplied, p)) << "one lock at a time";
    t.bitmap->unlock(p);
    ASSERT_TRUE(t.bitmap->lock(LockAccess::read, PixelLayout::premultiplied, p));
    EXPECT_EQ(p.row(0)[0], 0x80802010u);
    EXPECT_EQ(p.row(0)[1], 0x00000000u);
    t.bitmap->unlock(p);
    EXPECT_EQ(t.at(0, 0), 0x80ff4020u);
}

TEST(CairoCanvas, ShrunkImageFollowsWritesToIt) {
    // Shrinking draws go through a filtered copy; a write to the image must not leave it stale.
    CairoCanvasFactory factory;
    auto image = factory.createBitmap(100, 100);
    auto paintImage = [&](Argb color) {
        LockedPixels p;
        ASSERT_TRUE(image->lock(LockAccess::write, PixelLayout::premultiplied, p));
        for (int y = 0; y < p.height; ++y) std::fill_n(p.row(y), p.width, color);
        image->unlock(p);
    };
    Target t(50, 50);
    paintImage(0xffff0000);
    t.canvas->drawImage(*image, {0, 0, 50, 50});
    EXPECT_EQ(t.at(25, 25), 0xffff0000u);
    paintImage(0xff00ff00);
    t.canvas->drawImage(*image, {0, 0, 50, 50});
    EXPECT_EQ(t.at(25, 25), 0xff00ff00u);
    // Another size is filtered anew.
    t.canvas->clear(0);
    t.canvas->drawImage(*image, {0, 0, 30, 30});
    EXPECT_EQ(t.at(15, 15), 0xff00ff00u);
    EXPECT_EQ(alpha(t.at(40, 40)), 0);
}

TEST(CairoCanvas, DecodesPngsAndRefusesAnythingElse) {
    const std::span<const std::uint8_t> panel = embeddedResource(49310);
    ASSERT_FALSE(panel.empty());
    auto bitmap = CairoBitmap::decodePng(panel);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width(), 966);
    EXPECT_EQ(bitmap->height(), 814);
    LockedPixels p;
    ASSERT_TRUE(bitmap->lock(LockAccess::read, PixelLayout::straight, p));
    EXPECT_EQ(alpha(p.row(400)[0]), 255) << "an RGB file decodes opaque";
    bitmap->unlock(p);

    const std::vector<std::uint8_t> garbage{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    EXPECT_EQ(CairoBitmap::decodePng(garbage), nullptr);
    EXPECT_EQ(CairoBitmap::decodePng(panel.first(panel.size() / 2)), nullptr) << "truncated";
    EXPECT_EQ(CairoBitmap::decodePng({}), nullptr);
}

} // namespace
} // namespace tovin
