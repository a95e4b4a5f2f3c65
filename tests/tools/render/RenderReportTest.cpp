// The report's measures of what a render removed, from small hand-made grids: the difference
// scale follows the render instead of clipping it, and the removed-level lane weighs each row by
// its width and leaves out what was too quiet to tell.

#include "tests/tools/render/RenderTestSupport.h"
#include "tools/render/RenderReport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace tovin::render {
namespace {

// Small comparisons are built cell by cell and given to DifferenceScale::of and RemovedLevels::of,
// whose answers are held against values worked out by hand. This level is passed to both as the
// limit under which a cell is too quiet to count. The last test goes the whole way instead: it
// runs the demo and render programs, then reads the brightness of the removed-level lane back from
// the report's picture. In the grids row 0 is the lowest band, and a positive removed level means
// the output is quieter.
constexpr double quietDb = -80.0;

// A comparison over 20 Hz..20 kHz whose cells are given as input level and level removed.
RenderComparison grids(int columns, int rows, const std::function<double(int row, int column)>& inputDb,
                       const std::function<double(int row, int column)>& removedDb) {
    RenderComparison c;
    c.sampleRate = 48000;
    c.highestHz = 20000.0;
    c.before = {columns, rows, std::vector<float>(static_cast<std::size_t>(columns * rows))};
    // The copy gives `after` the same shape; its levels are all overwritten below.
    c.after = c.before;
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < columns; ++k) {
            // Cells lie row by row: with 8 columns, row 3 and column 5 is cell 3 * 8 + 5 = 29.
            const auto at = static_cast<std::size_t>(r * columns + k);
            c.before.powerDb[at] = static_cast<float>(inputDb(r, k));
            // Removed level is subtracted, so a negative value makes the output louder: -7 at an
            // input of -20 dB gives -13 dB.
            c.after.powerDb[at] = static_cast<float>(inputDb(r, k) - removedDb(r, k));
        }
    return c;
}

// Far above quietDb, so every cell of a flat grid counts.
double flat(int, int) { return -20.0; }

TEST(DifferenceScale, SpansWhatTheRenderDidInStepsOf3Db) {
    constexpr int columns = 100, rows = 40; // 4000 cells: one in a thousand is 4
    struct Case {
        std::function<double(int, int)> inputDb;
        std::function<double(int, int)> removedDb;
        double mostAddedDb, mostRemovedDb;
        const char* label;
    };
    // Each end is rounded up to a multiple of 3 dB: 20 becomes 21, 40 becomes 42, and 7 dB added
    // becomes 9. The scale keeps at least 3 dB added and 6 dB removed, and 60 dB is as far as
    // removal goes. The silent output still counts although it lies at -20 - 150 = -170 dB,
    // because its input was loud; in the last case the input itself is at -120 dB, below the
    // limit.
    const Case cases[] = {
        {flat, [](int, int) { return 0.0; }, 3.0, 6.0, "unchanged: the least scale"},
        {flat, [](int r, int) { return r == 10 ? 20.0 : 0.0; }, 3.0, 21.0, "a 20 dB cut past the old 12 dB end"},
        {flat, [](int r, int) { return r < 20 ? 40.0 : 0.0; }, 3.0, 42.0, "a deep cut over half the band"},
        {flat, [](int r, int) { return r == 5 ? -7.0 : 0.0; }, 9.0, 6.0, "7 dB added"},
        {flat, [](int r, int k) { return r == 0 && k < 3 ? 50.0 : 0.0; }, 3.0, 6.0, "three outlying cells ignored"},
        {flat, [](int, int) { return 150.0; }, 3.0, 60.0, "an output fallen silent stops at 60 dB"},
        {[](int r, int) { return r < 20 ? -120.0 : -20.0; }, [](int r, int) { return r < 20 ? 30.0 : 0.0; }, 3.0, 6.0,
         "cuts in cells too quiet to tell ignored"},
    };
    for (const Case& c : cases) {
        const DifferenceScale scale = DifferenceScale::of(grids(columns, rows, c.inputDb, c.removedDb), quietDb);
        EXPECT_DOUBLE_EQ(scale.mostAddedDb, c.mostAddedDb) << c.label;
        EXPECT_DOUBLE_EQ(scale.mostRemovedDb, c.mostRemovedDb) << c.label;
    }
}

TEST(RemovedLevels, WeighRowsByTheirWidthAndSkipQuietColumns) {
    constexpr int columns = 4, rows = 30;
    // The lower edge of the top row, taken from the same frequency axis the code under test uses.
    // Only highestHz is set, to the value grids() gives its comparisons.
    const double topLowHz = [] {
        RenderComparison axis;
        axis.highestHz = 20000.0;
        return axis.frequencyAtRow(rows - 1, rows);
    }();
    // Equal power per bin: the top row (topLowHz to 20 kHz) carries its width's share of the band.
    const double topShare = (20000.0 - topLowHz) / (20000.0 - RenderComparison::lowestHz);
    // A 10 dB cut leaves a tenth of the row's power, so the band loses 0.9 of that row's share.
    // With a share of 0.2, 0.82 of the power would remain, which is about 0.86 dB removed.
    const double topCutExpectedDb = -10.0 * std::log10(1.0 - topShare * (1.0 - std::pow(10.0, -1.0)));
    // The bottom row runs from lowestHz to the lower edge of row 1.
    const double bottomShare = [] {
        RenderComparison axis;
        axis.highestHz = 20000.0;
        return (axis.frequencyAtRow(1, rows) - RenderComparison::lowestHz) / (20000.0 - RenderComparison::lowestHz);
    }();
    const double bottomCutExpectedDb = -10.0 * std::log10(1.0 - bottomShare * (1.0 - std::pow(10.0, -1.0)));

    // Column 0: all 6 dB down; 1: the top row 10 dB down; 2: the bottom row 10 dB down; 3: silent.
    const RenderComparison c = grids(
        columns, rows, [](int, int k) { return k == 3 ? -150.0 : -20.0; },
        [](int r, int k) {
            switch (k) {
            case 0: return 6.0;
            case 1: return r == rows - 1 ? 10.0 : 0.0;
            case 2: return r == 0 ? 10.0 : 0.0;
            default: return 40.0;
            }
        });
    const RemovedLevels levels = RemovedLevels::of(c, quietDb);
    ASSERT_EQ(levels.wholeBandDb.size(), static_cast<std::size_t>(columns));
    // An even cut gives 6 dB whatever the rows weigh, so this column checks the level arithmetic
    // apart from the weighting.
    EXPECT_NEAR(levels.wholeBandDb[0], 6.0, 1e-4);
    EXPECT_NEAR(levels.deepestCellDb[0], 6.0, 1e-4);
    EXPECT_NEAR(levels.wholeBandDb[1], topCutExpectedDb, 1e-4);
    EXPECT_NEAR(levels.wholeBandDb[2], bottomCutExpectedDb, 1e-4);
    // Both columns have one row cut by 10 dB, so a plain average over rows would give them the
    // same result. The large ratio shows that width in hertz is what counts.
    EXPECT_GT(levels.wholeBandDb[1], 20.0 * levels.wholeBandDb[2]) << "the wide top row outweighs the narrow bottom one";
    // The deepest cell is not weighted: a narrow row and a wide one both report their full 10 dB.
    EXPECT_NEAR(levels.deepestCellDb[1], 10.0, 1e-4);
    EXPECT_NEAR(levels.deepestCellDb[2], 10.0, 1e-4);
    // The input there is -150 dB, so the 40 dB taken from it must give NaN, which is no statement,
    // and not 0, which would claim nothing was removed.
    EXPECT_TRUE(std::isnan(levels.wholeBandDb[3])) << "a silent column says nothing";
    EXPECT_TRUE(std::isnan(levels.deepestCellDb[3]));
    EXPECT_FALSE(levels.nothingRemoved());
}

TEST(RemovedLevels, NothingRemovedOnlyWhenNoCellMovedEitherWay) {
    struct Case {
        double removedDb; // in one cell, the rest unchanged
        bool nothing;
    };
    // The tolerance lies between 0.004 and 0.05 dB. The negative value shows that added level
    // counts as a change too, even in one cell of 64.
    for (const Case c : {Case{0.0, true}, Case{0.004, true}, Case{0.05, false}, Case{-0.05, false}}) {
        const RemovedLevels levels =
            RemovedLevels::of(grids(8, 8, flat, [&](int r, int k) { return r == 3 && k == 5 ? c.removedDb : 0.0; }),
                              quietDb);
        EXPECT_EQ(levels.nothingRemoved(), c.nothing) << c.removedDb << " dB";
    }
}

// Mean brightness (0..255) of the lane's strip just above its zero line, where the whole band's
// level removed is filled in.
double laneFloorBrightness(const std::string& picturePath) {
    const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture(
        cairo_image_surface_create_from_png(picturePath.c_str()), cairo_surface_destroy);
    // Cairo reports a failed load through the surface's status and does not return null, so the
    // status is what must be checked before the pixels are read.
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) return -1.0;
    const ReportLayout::Rect lane = ReportLayout::removedLevel;
    const int stride = cairo_image_surface_get_stride(picture.get());
    const unsigned char* data = cairo_image_surface_get_data(picture.get());
    double sum = 0.0;
    int count = 0;
    // Five pixel rows near the lane's bottom, leaving out the very last: a lane from y = 100 with
    // height 50 gives rows 144 to 148.
    for (int y = lane.y + lane.height - 6; y < lane.y + lane.height - 1; ++y)
        for (int x = lane.x + lane.width / 10; x < lane.x + lane.width; ++x) { // past the start-up
            // Rows are stepped by the stride in bytes, as cairo may pad them. A pixel is one
            // 32-bit word in the machine's own byte order, so the shifts find red, green and blue
            // on any machine.
            const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
            sum += ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
            ++count;
        }
    // Three channels were added per pixel, so dividing by 3 * count brings the mean back to
    // 0..255.
    return sum / (3.0 * count);
}

TEST(RenderReportPicture, TheLaneFillsWhereLevelWasRemovedAndStaysDarkWhereNoneWas) {
    test::ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    const test::RunResult made = test::run(folder, TOVIN_TEST_DEMO_SIGNAL_PATH, {folder.path("demo.wav"), "3"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    struct Case {
        std::vector<std::string> effect;
        bool removes;
        const char* label;
    };
    // The second case is the control: it goes through the same report with a plug-in that leaves
    // the level alone, so brightness in the first cannot come from the drawing of the lane itself.
    const Case cases[] = {
        {{"--amount", "+100"}, true, "the demo's resonances lowered"},
        {{"--plugin", TOVIN_TEST_GAIN_BUNDLE_PATH, "--set", "gain=0"}, false, "a gain of 0 dB changes nothing"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.effect;
        for (const std::string& a : {std::string("--report"), folder.path("report.png"), folder.path("demo.wav"),
                                     folder.path("out.wav")})
            arguments.push_back(a);
        const test::RunResult result = test::render(folder, arguments);
        ASSERT_EQ(result.exitCode, 0) << c.label << ": " << result.err;
        // Measured straight after its render, since both cases write to the same report.png.
        const double brightness = laneFloorBrightness(folder.path("report.png"));
        // The panel's background is about 25; the fill at half strength over it about 100.
        if (c.removes)
            EXPECT_GT(brightness, 60.0) << c.label;
        else
            EXPECT_LT(brightness, 35.0) << c.label;
    }
}

} // namespace
} // namespace tovin::render
