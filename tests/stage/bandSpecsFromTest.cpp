/*
 * Checks how a flat set of control values becomes six band descriptions, first with the defaults
 * and then with chosen controls changed. Index 0 is the high-pass, 1 to 4 are bands 2 to 5, and 5
 * is the low-pass.
 */
#include "stage/bandSpecsFrom.h"

#include <gtest/gtest.h>

namespace tovin {
namespace {

TEST(BandSpecsFrom, ReadsTheDefaultBands) {
    const std::array<BandSpec, 6> bands = bandSpecsFrom(preparedControlValues());
    struct Expected {
        CurveKind kind;
        float frequency;
        float gainDb;
        float q;
    };
    const Expected expected[] = {
        {CurveKind::highPass2, 450.0f, 0.0f, 0.707f}, // slope 1: second order
        {CurveKind::bell, 1000.0f, 0.0f, 1.0f},        {CurveKind::bell, 2500.0f, 0.0f, 1.0f},
        {CurveKind::bell, 5000.0f, 6.0f, 1.0f},        {CurveKind::bell, 8000.0f, 0.0f, 1.0f},
        {CurveKind::lowPass2, 16000.0f, 0.0f, 0.707f},
    };
    for (std::size_t b = 0; b < 6; ++b) {
        EXPECT_EQ(bands[b].enabled, 1) << "band " << b + 1;
        EXPECT_EQ(bands[b].curveKind, expected[b].kind) << "band " << b + 1;
        // Exact comparison: frequency, gain and q must come through without a conversion that
        // rounds.
        EXPECT_EQ(bands[b].frequency, expected[b].frequency) << "band " << b + 1;
        EXPECT_EQ(bands[b].gainDb, expected[b].gainDb) << "band " << b + 1;
        EXPECT_EQ(bands[b].q, expected[b].q) << "band " << b + 1;
        EXPECT_EQ(bands[b].balance, 0.5f) << "band " << b + 1;
    }
}

TEST(BandSpecsFrom, MapsShapesSlopesAndSwitches) {
    // Starts from the defaults, so a control not set here keeps its default value.
    ControlValues c = preparedControlValues();
    // Switches are floats with the threshold at one half: 0.49 reads as off, 0.5 as on.
    c[Control::highPassEnabled] = 0.49f; // band 1 off
    // The slope control is an index and not an order: 0 gives first order, 1 second and 3 eighth.
    c[Control::highPassSlope] = 3.0f;    // eighth order
    c[Control::lowPassSlope] = 0.0f;     // first order
    c[Control::band2Shape] = 0.0f;       // low shelf
    c[Control::band3Shape] = 2.0f;       // band shelf
    c[Control::band4Shape] = 3.0f;       // high shelf
    c[Control::band5Shape] = 5.0f;       // tilt
    c[Control::band3Enabled] = 0.5f;     // band 3 on at exactly one half
    c[Control::band2Enabled] = 0.0f;
    c[Control::band4Balance] = 0.0f; // band 4 on channel 0 only
    const std::array<BandSpec, 6> bands = bandSpecsFrom(c);
    EXPECT_EQ(bands[0].enabled, 0);
    // Band 1 is off, yet its curve must still follow the slope; the same holds for band 2 and its
    // shape.
    EXPECT_EQ(bands[0].curveKind, CurveKind::highPass8);
    EXPECT_EQ(bands[5].curveKind, CurveKind::lowPass1);
    EXPECT_EQ(bands[1].curveKind, CurveKind::lowShelf);
    EXPECT_EQ(bands[1].enabled, 0);
    EXPECT_EQ(bands[2].curveKind, CurveKind::bandShelf);
    EXPECT_EQ(bands[2].enabled, 1);
    EXPECT_EQ(bands[3].curveKind, CurveKind::highShelf);
    EXPECT_EQ(bands[3].balance, 0.0f);
    EXPECT_EQ(bands[4].curveKind, CurveKind::tilt);

    // Shape 4 did not fit in the set above, so band 2 is used a second time for it.
    c[Control::band2Shape] = 4.0f;
    EXPECT_EQ(bandSpecsFrom(c)[1].curveKind, CurveKind::bandStop);
}

} // namespace
} // namespace tovin
