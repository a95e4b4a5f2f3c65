// The GDI+ canvas against the drawing interface's promises, read back from locked bitmaps.

#include "editor/KnobRenderer.h"
#include "editor/ViewPainter.h"
#include "editor/platform/win32/ModuleResources.h"
#include "editor/platform/win32/GdiplusCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace tovin;
using tovin::win32::GdiplusCanvasFactory;
using tovin::win32::GdiplusSession;

// Shift 24 picks alpha, 16 red, 8 green and 0 blue. The result is a signed int so that nearColour
// can subtract two channels without wrapping: 0x80ff0000 with shift 24 gives 128.
int channel(Argb color, int shift) { return static_cast<int>((color >> shift) & 0xff); }

// Colours drawn through anti-aliasing and gradients land within a few steps of the expected value.
::testing::AssertionResult nearColour(Argb actual, Argb expected, int tolerance = 6) {
    // Each channel is judged on its own, alpha included, so a large error in one is not averaged
    // away by the others. With the default tolerance of 6, 0xfa against 0xff passes (5 apart) and
    // 0xf8 fails (7 apart).
    for (const int shift : {0, 8, 16, 24})
        if (std::abs(channel(actual, shift) - channel(expected, shift)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    return ::testing::AssertionSuccess();
}

class GdiplusCanvasTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests use target and canvas
    // without checking them again.
    void SetUp() override {
        ASSERT_TRUE(session.started());
        target = factory.createBitmap(64, 64);
        ASSERT_TRUE(target);
        canvas = factory.createCanvas(*target);
        ASSERT_TRUE(canvas);
    }

    // One pixel in straight (not premultiplied) ARGB; the canvas is released first so its drawing is done.
    Argb pixel(int x, int y, PixelLayout layout = PixelLayout::straight) {
        canvas.reset();
        LockedPixels pixels;
        EXPECT_TRUE(target->lock(LockAccess::read, layout, pixels));
        // The value is copied out while the lock is held; the row pointer must not be used after
        // unlock().
        const Argb value = pixels.row(y)[x];
        target->unlock(pixels);
        // This is a new canvas object and nothing here carries the old one's transform, clip or
        // modes over. A test that draws after calling pixel() has to set again whatever state that
        // drawing depends on.
        canvas = factory.createCanvas(*target);
        return value;
    }

    static Path rectangle(double x, double y, double w, double h) {
        Path path;
        path.addRectangle({x, y, w, h});
        return path;
    }

    // The declaration order matters: members are destroyed in reverse, so the canvas goes first,
    // then its bitmap, and the session last. GDI+ objects have to be released before GDI+ is shut
    // down.
    GdiplusSession session;
    GdiplusCanvasFactory factory;
    std::unique_ptr<Bitmap> target;
    std::unique_ptr<Canvas> canvas;
};

TEST_F(GdiplusCanvasTest, TransformsApplyInTheCurrentLocalSpace) {
    // The scale comes second and so acts inside the translated space: local x = 1 becomes 1 * 2 +
    // 10 = 12. Applied the other way round it would be (1 + 10) * 2 = 22.
    canvas->translate(10, 0);
    canvas->scale(2, 2);
    EXPECT_NEAR(canvas->currentTransform().apply({1, 0}).x, 12.0, 1e-6);
    canvas->fill(rectangle(1, 1, 2, 2), 0xffff0000); // device 12..16 x 2..6
    EXPECT_TRUE(nearColour(pixel(14, 4), 0xffff0000, 0));
    EXPECT_EQ(pixel(10, 4), 0u);
    EXPECT_EQ(pixel(14, 8), 0u);
    EXPECT_EQ(canvas->lastStatus(), 0);
}

TEST_F(GdiplusCanvasTest, RestoreTakesBackTransformAndClip) {
    canvas->save();
    canvas->translate(32, 0);
    canvas->clip(rectangle(0, 0, 16, 64)); // device x 32..48
    // In local units this starts at -32, which is device 0, and spans the whole bitmap. Any pixel
    // left empty is therefore the clip's doing and not the rectangle's.
    canvas->fill(rectangle(-32, 0, 64, 64), 0xff00ff00);
    canvas->restore();
    // Had the translation survived the restore, this square would land at device x 32..40 and
    // pixel (4, 4) would stay empty.
    canvas->fill(rectangle(0, 0, 8, 8), 0xff0000ff);
    EXPECT_TRUE(nearColour(pixel(40, 20), 0xff00ff00, 0));
    EXPECT_EQ(pixel(20, 20), 0u);                        // outside the clip
    EXPECT_EQ(pixel(56, 20), 0u);                        // outside the clip
    EXPECT_TRUE(nearColour(pixel(4, 4), 0xff0000ff, 0)); // drawn at the restored origin
    canvas->restore();                                   // a restore without a save does nothing
    EXPECT_EQ(canvas->lastStatus(), 0);
}

TEST_F(GdiplusCanvasTest, ClearIgnoresTheTransformButKeepsToTheClip) {
    canvas->scale(0.5, 0.5);
    canvas->clear(0xff112233);
    // A clear drawn as a 64 x 64 rectangle through the half scale would end at 32, so a coloured
    // pixel at (60, 60) shows that the transform was left out.
    EXPECT_TRUE(nearColour(pixel(60, 60), 0xff112233, 0));
    canvas->clip(rectangle(0, 0, 32, 32)); // device 0..16
    // The pair of probes tells the two areas apart: (8, 8) lies inside the clip and turns
    // transparent, (40, 40) lies outside and keeps the first clear's colour.
    canvas->clear(0x00000000);
    EXPECT_EQ(pixel(8, 8), 0u);
    EXPECT_TRUE(nearColour(pixel(40, 40), 0xff112233, 0));
}

TEST_F(GdiplusCanvasTest, LockedPixelsComeInTheAskedLayout) {
    canvas->fill(rectangle(0, 0, 64, 64), 0x80ff0000);
    EXPECT_TRUE(nearColour(pixel(5, 5, PixelLayout::straight), 0x80ff0000, 2));
    // Premultiplied red is 255 * 128 / 255 = 128, hence 0x80 in both the alpha and the red byte,
    // where the straight layout keeps red at 0xff.
    EXPECT_TRUE(nearColour(pixel(5, 5, PixelLayout::premultiplied), 0x80800000, 2));
}

TEST_F(GdiplusCanvasTest, SourceCopyReplacesAlphaToo) {
    canvas->fill(rectangle(0, 0, 64, 64), 0xff00ff00);
    canvas->setCompositing(Compositing::sourceCopy);
    // Blended over the opaque green, this would leave alpha at 0xff and much of the green. Source
    // copy stores the translucent blue as it is, and only in the left half, so (50, 10) still
    // shows the first fill.
    canvas->fill(rectangle(0, 0, 32, 64), 0x400000ff);
    EXPECT_TRUE(nearColour(pixel(10, 10), 0x400000ff, 2));
    EXPECT_TRUE(nearColour(pixel(50, 10), 0xff00ff00, 0));
}

TEST_F(GdiplusCanvasTest, LinearGradientKeepsItsEndColoursOutsideTheBand) {
    const GradientStop stops[] = {{0.0, 0xffff0000}, {1.0, 0xff0000ff}};
    // The band runs across x 16..48; the filled area reaches beyond it on both sides.
    canvas->fill(rectangle(0, 0, 64, 64), LinearGradient{{16, 0, 32, 64}, 0.0, stops});
    EXPECT_TRUE(nearColour(pixel(2, 30), 0xffff0000, 8));
    // The centre of pixel 17 is 1.5 units into the 32-unit band, about 5 percent, which moves red
    // and blue some 12 steps from the end colour. That is why the tolerance is wider here than
    // outside the band.
    EXPECT_TRUE(nearColour(pixel(17, 30), 0xffff0000, 16));
    EXPECT_TRUE(nearColour(pixel(47, 30), 0xff0000ff, 16));
    EXPECT_TRUE(nearColour(pixel(62, 30), 0xff0000ff, 8)); // not the tile's red start again
    // An even blend at x = 32.5 has about 123 red and 131 blue. The floor of 90 asks for a real
    // mixture of both ends without fixing the exact blending.
    const Argb middle = pixel(32, 30);
    EXPECT_GT(channel(middle, 16), 90);
    EXPECT_GT(channel(middle, 0), 90);
}

TEST_F(GdiplusCanvasTest, PathGradientRunsFromTheOutlineToTheCentre) {
    Path circle;
    circle.addEllipse({4, 4, 56, 56});
    // Position 0 is the outline and 1 the centre, so alpha has to grow from nothing at the rim to
    // opaque in the middle.
    const GradientStop stops[] = {{0.0, 0x00ffffff}, {1.0, 0xffffffff}};
    canvas->fill(circle, PathGradient{{32, 32}, 0xffffffff, 0x00ffffff, stops});
    EXPECT_GT(channel(pixel(32, 32), 24), 240);
    // The ellipse has a radius of 28 and its top at y = 4. The centre of pixel (32, 6) is 2.5
    // units inside, about 9 percent of the way in, so its alpha should be near 23.
    EXPECT_LT(channel(pixel(32, 6), 24), 40);
    EXPECT_EQ(pixel(1, 1), 0u);
}

TEST_F(GdiplusCanvasTest, DottedPenLeavesGaps) {
    Pen pen;
    pen.color = 0xffffffff;
    pen.width = 2;
    pen.dash = DashStyle::dot;
    // Without anti-aliasing the dots have hard ends, which makes counting pixels by an alpha
    // threshold meaningful.
    canvas->setAntialias(false);
    canvas->strokeLine({0, 10}, {64, 10}, pen);
    int lit = 0;
    // The whole row is read under one lock instead of through pixel(), which would lock, unlock
    // and rebuild the canvas for each of the 64 columns. The canvas still has to go first.
    canvas.reset();
    LockedPixels pixels;
    ASSERT_TRUE(target->lock(LockAccess::read, PixelLayout::straight, pixels));
    for (int x = 0; x < 64; ++x) lit += (pixels.row(10)[x] >> 24) > 128 ? 1 : 0;
    target->unlock(pixels);
    // A solid line would light all 64 pixels and a missing one none. Dots and gaps of equal length
    // light about 32, and the bounds leave room for where the pattern starts.
    EXPECT_GT(lit, 16);
    EXPECT_LT(lit, 48);
}

TEST_F(GdiplusCanvasTest, TextWithAMissingFamilyStillDraws) {
    TextStyle style;
    style.family = "Segoe UI";
    style.sizePx = 20;
    style.bold = true;
    style.color = 0xffffffff;
    // What is checked is the ink and not its shape, so the test holds whichever font ends up
    // drawing the word.
    canvas->drawText("Help", {2, 2, 60, 40}, style);
    canvas.reset();
    LockedPixels pixels;
    ASSERT_TRUE(target->lock(LockAccess::read, PixelLayout::straight, pixels));
    int inked = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) inked += (pixels.row(y)[x] >> 24) > 128 ? 1 : 0;
    target->unlock(pixels);
    EXPECT_GT(inked, 20);
}

TEST_F(GdiplusCanvasTest, ShrunkPicturesFollowChangesToTheirSource) {
    auto picture = factory.createBitmap(64, 64);
    ASSERT_TRUE(picture);
    // The canvas lives only inside the lambda, so it is released, and its drawing done, before the
    // picture is used as a source.
    auto paintPicture = [&](Argb color) {
        auto onPicture = factory.createCanvas(*picture);
        onPicture->clear(color);
    };
    auto shrunkColour = [&] {
        // Clearing first keeps the previous call's colour from passing for a new result if
        // drawImage draws nothing.
        canvas->clear(0);
        canvas->drawImage(*picture, {0, 0, 16, 16}); // a quarter of its size: drawn from a shrunk copy
        return pixel(8, 8);
    };
    paintPicture(0xffff0000);
    EXPECT_TRUE(nearColour(shrunkColour(), 0xffff0000, 2));
    EXPECT_TRUE(nearColour(shrunkColour(), 0xffff0000, 2)); // the kept copy

    // Written through its pixels.
    LockedPixels pixels;
    ASSERT_TRUE(picture->lock(LockAccess::write, PixelLayout::premultiplied, pixels));
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) pixels.row(y)[x] = 0xff0000ff;
    picture->unlock(pixels);
    // A shrunk copy kept from the earlier draws would still be red here.
    EXPECT_TRUE(nearColour(shrunkColour(), 0xff0000ff, 2));

    // Drawn into by a canvas.
    paintPicture(0xff00ff00);
    // The change now comes through a canvas instead of a lock, and a copy kept from the step
    // before would be blue.
    EXPECT_TRUE(nearColour(shrunkColour(), 0xff00ff00, 2));
}

TEST_F(GdiplusCanvasTest, ForeignBitmapsAreRefusedAndRemembered) {
    // A valid implementation of the interface that does not come from this factory. The canvas and
    // the factory have to recognise that and refuse it instead of treating it as one of their own
    // bitmaps.
    class Foreign final : public Bitmap {
    public:
        int width() const noexcept override { return 1; }
        int height() const noexcept override { return 1; }
        bool lock(LockAccess, PixelLayout, LockedPixels&) noexcept override { return false; }
        void unlock(LockedPixels&) noexcept override {}
    } foreign;
    canvas->drawImage(foreign, {0, 0, 10, 10});
    // drawImage returns nothing that is checked here, so the refusal has to be found in the status
    // afterwards; createCanvas reports it by returning null.
    EXPECT_NE(canvas->lastStatus(), 0);
    EXPECT_EQ(factory.createCanvas(foreign), nullptr);
}

//------------------------------------------------------------------------ images from resources

struct ImageCase {
    // The resource number inside the module, followed by the size in pixels that the decoded
    // picture must have.
    int id;
    int width;
    int height;
};

class ResourceImageTest : public ::testing::TestWithParam<ImageCase> {
protected:
    GdiplusSession session;
    GdiplusCanvasFactory factory;
};

TEST_P(ResourceImageTest, DecodesFromTheModulesResourceAtItsSize) {
    ASSERT_TRUE(session.started());
    // A null module name means the running executable, so the pictures have to be linked into the
    // test program as resources.
    const auto bytes = tovin::win32::ModuleResources(GetModuleHandleW(nullptr)).find(GetParam().id);
    ASSERT_FALSE(bytes.empty());
    auto image = factory.decodeImage(bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), GetParam().width);
    EXPECT_EQ(image->height(), GetParam().height);
    // Every picture can be read as plain pixels and drawn.
    LockedPixels pixels;
    ASSERT_TRUE(image->lock(LockAccess::read, PixelLayout::straight, pixels));
    const Argb corner = pixels.row(0)[0];
    image->unlock(pixels);
    // Four by four pixels are enough: the picture is drawn at its own size from the origin, so
    // target pixel (0, 0) is picture pixel (0, 0) and the rest falls outside.
    auto target = factory.createBitmap(4, 4);
    auto canvas = factory.createCanvas(*target);
    // Nearest sampling keeps neighbouring pixels out of the corner, and source copy brings its
    // alpha over unblended, so the result can be compared directly with the value read above.
    canvas->setInterpolation(Interpolation::nearest);
    canvas->setCompositing(Compositing::sourceCopy);
    canvas->drawImage(*image, {0, 0, static_cast<double>(GetParam().width), static_cast<double>(GetParam().height)});
    EXPECT_EQ(canvas->lastStatus(), 0);
    canvas.reset();
    ASSERT_TRUE(target->lock(LockAccess::read, PixelLayout::straight, pixels));
    EXPECT_TRUE(nearColour(pixels.row(0)[0], corner, 2));
    target->unlock(pixels);
}

INSTANTIATE_TEST_SUITE_P(EditorImages, ResourceImageTest,
                         ::testing::Values(ImageCase{49310, 966, 814}, ImageCase{49311, 966, 814},
                                           ImageCase{49312, 966, 814}, ImageCase{49313, 966, 814},
                                           ImageCase{49314, 64, 64}, ImageCase{49315, 64, 64},
                                           ImageCase{49316, 966, 814}, ImageCase{49317, 128, 128}));

TEST(ResourceBytesTest, MissingResourcesAndUndecodableBytesGiveNothing) {
    GdiplusSession session;
    GdiplusCanvasFactory factory;
    // This number follows directly after the last one in the list of pictures above.
    EXPECT_TRUE(tovin::win32::ModuleResources(GetModuleHandleW(nullptr)).find(49318).empty());
    const std::uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Bytes that are no picture and an empty range both have to end in a null image, so callers
    // need only one check.
    EXPECT_EQ(factory.decodeImage(garbage), nullptr);
    EXPECT_EQ(factory.decodeImage({}), nullptr);
}

} // namespace

namespace {

TEST(ModuleArtworkTest, TheRendererBuildsFromTheModulesImages) {
    tovin::win32::GdiplusSession session;
    tovin::win32::GdiplusCanvasFactory factory;
    tovin::win32::ModuleResources resources(GetModuleHandleW(nullptr));
    // The result carries the renderer together with a record of the image loading, which the
    // message uses to name the picture that failed and the reason.
    auto created = tovin::KnobRenderer::create(factory, resources);
    EXPECT_NE(created.renderer, nullptr) << "image " << created.images.id << " failed ("
                                         << static_cast<int>(created.images.failure) << ")";
}

// The painter's arc for the automatic amount, drawn through GDI+: the dark band inside the ring
// brightens where the arc runs (from the "Auto" mark both ways, 67.5 degrees each at 0.5) and
// nowhere else.
TEST(ModuleArtworkTest, TheAutomaticAmountsArcIsPaintedWithGdiplus) {
    tovin::win32::GdiplusSession session;
    tovin::win32::GdiplusCanvasFactory factory;
    tovin::win32::ModuleResources resources(GetModuleHandleW(nullptr));
    auto created = tovin::KnobRenderer::create(factory, resources);
    ASSERT_NE(created.renderer, nullptr);
    ViewBackBuffer buffer;
    // Paints a whole frame for the given amount and returns the green value at one point of the
    // ring. Angles run clockwise from straight up. The frame is a plain pointer obtained from the
    // buffer, so the lambda does not release it.
    auto greenOnArc = [&](double automatic, double degrees) {
        ViewPaintState state;
        state.widthPx = 628;
        state.heightPx = 634;
        state.automaticAmount = automatic;
        Bitmap* frame = buffer.paint(factory, state, *created.renderer);
        EXPECT_NE(frame, nullptr);
        if (frame == nullptr) return 0;
        // Image space (966 x 814) to the panel below the 104-pixel header.
        const double a = degrees * 3.14159265358979 / 180.0;
        // At 0 degrees x is 491.5 * 628 / 966, about 319.5, and y is 104 + 319.5 * 530 / 814,
        // about 312. The panel's height of 530 is the view's 634 less the header.
        const double x = (491.5 + 158.5 * std::sin(a)) * 628.0 / 966.0;
        const double y = 104.0 + (478.0 - 158.5 * std::cos(a)) * 530.0 / 814.0;
        LockedPixels pixels;
        EXPECT_TRUE(frame->lock(LockAccess::read, PixelLayout::straight, pixels));
        const int green = static_cast<int>((pixels.row(static_cast<int>(y))[static_cast<int>(x)] >> 8) & 0xff);
        frame->unlock(pixels);
        return green;
    };
    for (const double degrees : {-100.0, -40.0, 0.0, 40.0, 100.0}) {
        SCOPED_TRACE(degrees);
        const bool onArc = std::abs(degrees) < 67.5;
        // The same point painted with amount 0 serves as the baseline, so the artwork's own
        // brightness cancels out. At 0.5 the points at 0 and 40 degrees either way must gain more
        // than 50 steps, and those at 100 must not.
        EXPECT_EQ(greenOnArc(0.5, degrees) > greenOnArc(0.0, degrees) + 50, onArc);
    }
}

} // namespace
