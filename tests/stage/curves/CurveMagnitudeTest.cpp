// Magnitudes of the band shapes at chosen frequencies, as the asset builder sees them.

#include "stage/curves/BuildCurve.h"
#include "stage/curves/EvaluateCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tovin {
namespace {

constexpr float designRate = 192000.0f; // four times 48 kHz, as the stage designs

// A magnitude of 0 gives minus infinity and a negative one NaN, so a bad result fails the
// comparisons that use this.
float db(float magnitude) { return 20.0f * std::log10(magnitude); }

// Magnitude of one curve at one frequency (evaluated away from bin 0, so no fallback applies).
float magnitudeAt(CurveKind kind, const CurveParams& params, float hz) {
    const Curve curve = buildCurve(kind, params);
    const std::vector<float> frequencies{0.0f, hz};
    // Filled with -1, which no magnitude can be: if the evaluator skipped a bin, the decibel value
    // would be NaN and the caller's check would fail.
    std::vector<float> out(2, -1.0f);
    const CurveEvaluation result = evaluateCurve(curve, kind, frequencies, params.designRate, out, false, params.gainDb);
    // Does not stop the helper, so the caller still compares the value and reports which case it
    // was.
    EXPECT_EQ(result.code, CurveEvaluation::ok);
    return out[1];
}

struct DbCase {
    const char* label;
    CurveKind kind;
    CurveParams params;
    float hz;
    float expectedDb;
    float toleranceDb;
};

class CurveDb : public ::testing::TestWithParam<DbCase> {};

// The label goes into the message because one kind appears at several frequencies.
TEST_P(CurveDb, MagnitudeAtFrequency) {
    const DbCase& c = GetParam();
    EXPECT_NEAR(db(magnitudeAt(c.kind, c.params, c.hz)), c.expectedDb, c.toleranceDb) << c.label << " at " << c.hz;
}

// Corner and slope values follow from the formulas: a second-order high-pass with q 0.707 has
// magnitude 0.707 at its corner, 20 * log10(0.707) = -3.0116 dB, and two octaves lower about 1 /
// sqrt(1 + 4^4) = 0.062, or -24.1 dB. Tilt swings from minus to plus its gain around 0 dB at the
// centre. Band stop gives the same -0.3 dB an octave to either side.
INSTANTIATE_TEST_SUITE_P(
    Shapes, CurveDb,
    ::testing::Values(
        DbCase{"bell 0 dB is flat low", CurveKind::bell, {1000.0f, 0.0f, 1.0f, designRate}, 20.0f, 0.0f, 1e-4f},
        DbCase{"bell 0 dB is flat at centre", CurveKind::bell, {1000.0f, 0.0f, 1.0f, designRate}, 1000.0f, 0.0f, 1e-4f},
        DbCase{"bell 0 dB is flat high", CurveKind::bell, {1000.0f, 0.0f, 1.0f, designRate}, 23000.0f, 0.0f, 1e-4f},
        DbCase{"bell +6 dB at centre", CurveKind::bell, {1000.0f, 6.0f, 1.0f, designRate}, 1000.0f, 6.0f, 1e-3f},
        DbCase{"2nd-order high-pass corner", CurveKind::highPass2, {1000.0f, 0.0f, 0.707f, designRate}, 1000.0f,
               -3.0116f, 0.01f},
        DbCase{"2nd-order high-pass two octaves down", CurveKind::highPass2, {1000.0f, 0.0f, 0.707f, designRate},
               250.0f, -24.1f, 0.2f},
        DbCase{"2nd-order high-pass passband", CurveKind::highPass2, {1000.0f, 0.0f, 0.707f, designRate}, 20000.0f,
               0.0f, 0.01f},
        DbCase{"tilt far below", CurveKind::tilt, {1000.0f, 6.0f, 0.707f, designRate}, 20.0f, -6.0f, 0.01f},
        DbCase{"tilt far above", CurveKind::tilt, {1000.0f, 6.0f, 0.707f, designRate}, 23000.0f, 6.0f, 0.01f},
        DbCase{"tilt at its centre", CurveKind::tilt, {1000.0f, 6.0f, 0.707f, designRate}, 1000.0f, 0.0f, 0.05f},
        DbCase{"band shelf below", CurveKind::bandShelf, {1000.0f, 6.0f, 1.0f, designRate}, 50.0f, 0.0f, 0.02f},
        DbCase{"band shelf 800 Hz", CurveKind::bandShelf, {1000.0f, 6.0f, 1.0f, designRate}, 800.0f, 5.0f, 0.05f},
        DbCase{"band shelf lower edge", CurveKind::bandShelf, {1000.0f, 6.0f, 1.0f, designRate}, 618.0f, 3.14f, 0.05f},
        DbCase{"band shelf centre", CurveKind::bandShelf, {1000.0f, 6.0f, 1.0f, designRate}, 1000.0f, 5.5f, 0.05f},
        DbCase{"band shelf above", CurveKind::bandShelf, {1000.0f, 6.0f, 1.0f, designRate}, 20000.0f, 0.0f, 0.02f},
        DbCase{"band stop 800 Hz", CurveKind::bandStop, {1000.0f, 0.0f, 2.0f, designRate}, 800.0f, -7.0f, 0.05f},
        DbCase{"band stop 500 Hz", CurveKind::bandStop, {1000.0f, 0.0f, 2.0f, designRate}, 500.0f, -0.3f, 0.01f},
        DbCase{"band stop 2000 Hz", CurveKind::bandStop, {1000.0f, 0.0f, 2.0f, designRate}, 2000.0f, -0.3f, 0.01f},
        DbCase{"band stop far below", CurveKind::bandStop, {1000.0f, 0.0f, 2.0f, designRate}, 50.0f, 0.0f, 0.01f},
        DbCase{"band stop far above", CurveKind::bandStop, {1000.0f, 0.0f, 2.0f, designRate}, 20000.0f, 0.0f, 0.01f},
        DbCase{"band pass centre", CurveKind::bandPass, {1000.0f, 0.0f, 2.0f, designRate}, 1000.0f, 0.0f, 1e-3f}),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores in these names and requires them to
        // be unique, so labels must still differ after the replacement: "bell +6 dB at centre"
        // becomes bell__6_dB_at_centre. The cast to unsigned char is needed because isalnum is
        // undefined for negative values.
        std::string name = info.param.label;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(CurveMagnitude, BandStopNotchIsAZeroAtTheCentre) {
    // Checked as a plain magnitude, since the decibel value of a true zero is minus infinity; 1e-3
    // corresponds to -60 dB.
    EXPECT_LT(magnitudeAt(CurveKind::bandStop, {1000.0f, 0.0f, 2.0f, designRate}, 1000.0f), 1e-3f);
}

// The resonance bell is flat at q 0.707 and multiplies the corner by (q - 0.707) / 2 + 1.
TEST(CurveMagnitude, ResonanceRaisesThePassCorner) {
    const float plain = magnitudeAt(CurveKind::lowPass2, {1000.0f, 0.0f, 0.707f, designRate}, 1000.0f);
    const float resonant = magnitudeAt(CurveKind::lowPass2, {1000.0f, 0.0f, 10.0f, designRate}, 1000.0f);
    EXPECT_NEAR(plain, 0.7070f, 1e-3f);
    // (10 - 0.707) / 2 + 1 = 5.6465. Dividing by the plain corner cancels the filter's own 0.707
    // and leaves the gain of the resonance bell.
    EXPECT_NEAR(resonant / plain, 5.6465f, 1e-3f);
}

// Every pass shape keeps its passband, and a higher order cuts deeper two octaves into the stopband.
TEST(CurveMagnitude, PassOrdersKeepPassbandAndSteepen) {
    const CurveParams params{1000.0f, 0.0f, 0.707f, designRate};
    const CurveKind lows[] = {CurveKind::lowPass1, CurveKind::lowPass2, CurveKind::lowPass4, CurveKind::lowPass8};
    const CurveKind highs[] = {CurveKind::highPass1, CurveKind::highPass2, CurveKind::highPass4,
                               CurveKind::highPass8};
    // Starts above any passband magnitude near 1, so the first order passes its comparison and
    // becomes the reference for the next.
    float lastLow = 2.0f;
    float lastHigh = 2.0f;
    // Relies on both arrays being sorted from first to eighth order, since each magnitude is
    // compared with the one before it.
    for (int order = 0; order < 4; ++order) {
        EXPECT_NEAR(magnitudeAt(lows[order], params, 20.0f), 1.0f, 0.01f) << "low-pass order index " << order;
        EXPECT_NEAR(magnitudeAt(highs[order], params, 23000.0f), 1.0f, 0.01f) << "high-pass order index " << order;
        // 4000 Hz is two octaves above the low-pass corner and 250 Hz two octaves below the
        // high-pass corner, so both are equally deep in their stopbands.
        const float low = magnitudeAt(lows[order], params, 4000.0f);
        const float high = magnitudeAt(highs[order], params, 250.0f);
        EXPECT_LT(low, lastLow) << order;
        EXPECT_LT(high, lastHigh) << order;
        lastLow = low;
        lastHigh = high;
    }
    // 8th order: about 48 dB per octave, so two octaves down is far under -60 dB.
    EXPECT_LT(db(lastHigh), -60.0f);
}

TEST(CurveMagnitude, CookbookPassFilters) {
    const CurveParams params{1000.0f, 0.0f, 0.5f, designRate}; // q is taken under a square root: 0.5 -> Q 0.707
    // sqrt(0.5) = 0.7071 is also the corner magnitude, hence -3.01 dB. Passing 0.707 here, as for
    // the other pass kinds, would give a Q of 0.841 and raise the corner to about -1.5 dB.
    EXPECT_NEAR(db(magnitudeAt(CurveKind::cookbookHighPass, params, 1000.0f)), -3.01f, 0.02f);
    EXPECT_NEAR(db(magnitudeAt(CurveKind::cookbookLowPass, params, 1000.0f)), -3.01f, 0.02f);
    EXPECT_NEAR(magnitudeAt(CurveKind::cookbookHighPass, params, 20000.0f), 1.0f, 0.01f);
    EXPECT_NEAR(magnitudeAt(CurveKind::cookbookLowPass, params, 20.0f), 1.0f, 0.01f);
}

TEST(CurveMagnitude, ShelvesReachTheirGain) {
    // A negative gain makes both shelves cut. Each is measured on both sides of 1000 Hz, so a low
    // shelf and a high shelf that were swapped would fail.
    const CurveParams params{1000.0f, -6.0f, 0.707f, designRate};
    EXPECT_NEAR(db(magnitudeAt(CurveKind::lowShelf, params, 20.0f)), -6.0f, 0.05f);
    EXPECT_NEAR(db(magnitudeAt(CurveKind::lowShelf, params, 20000.0f)), 0.0f, 0.05f);
    EXPECT_NEAR(db(magnitudeAt(CurveKind::highShelf, params, 20.0f)), 0.0f, 0.05f);
    // The tolerance is twice that of the other three points.
    EXPECT_NEAR(db(magnitudeAt(CurveKind::highShelf, params, 23000.0f)), -6.0f, 0.1f);
}

} // namespace
} // namespace tovin
