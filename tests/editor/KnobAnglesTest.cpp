// Where the ring and the knob point, and what the readout says, across the knob's range.

#include "editor/KnobAngles.h"
#include "editor/KnobRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tovin {
namespace {

// The ring is linear, 270 degrees times (t - 0.5), so t = 0.75 gives 67.5. The knob angle is the
// curve at |2t - 1| with the sign of the side: 0.75 and 0.25 both use H(0.5), giving 57.87 and
// -57.87. The readout is 200 times (t - 0.5), with "Auto" at the centre.
TEST(KnobAngles, RingKnobAndReadoutAcrossTheRange) {
    struct Case {
        double t;
        double ringSweep;
        double knob; // NaN: not checked
        const char* readout;
        const char* label;
    };
    const Case cases[] = {
        {0.0, -135.0, -135.0, "-100", "fully dry end"},
        {0.25, -67.5, -57.87, "-50", "lower half mirrors the upper"},
        {0.3, -54.0, -44.7673, "-40", "joint of the two pieces, below"},
        {0.5, 0.0, 0.0, "Auto", "centre"},
        {0.50001, 0.0027, 0.0019, "+0", "just above the centre is no longer Auto"},
        {0.6, 27.0, 20.86, "+20", "H(0.2)"},
        {0.7, 54.0, 44.7673, "+40", "joint of the two pieces: the painted pose"},
        {0.75, 67.5, 57.87, "+50", "H(0.5)"},
        {0.9, 108.0, 101.84, "+80", "H(0.8)"},
        {0.9375, 118.125, std::numeric_limits<double>::quiet_NaN(), "+87.5", "one decimal"},
        {1.0, 135.0, 135.0, "+100", "upper end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const KnobAngles angles = KnobAngles::forAmount(c.t);
        EXPECT_NEAR(angles.ringSweep, c.ringSweep, 1e-9);
        if (!std::isnan(c.knob)) {
            // Some of the table's knob angles are rounded to two decimals, up to 0.005 off, hence
            // the looser tolerance than the ring's.
            EXPECT_NEAR(angles.knob, c.knob, 0.006);
        }
        char text[AmountTextRules::capacity];
        KnobRenderer::formatReadout(c.t, text);
        EXPECT_EQ(std::string(text), c.readout);
    }
}

TEST(KnobAngles, KnobTurnsSlowerThanTheRingNearTheCentreAndMeetsItAtTheEnds) {
    // The knob curve rises monotonically, stays behind the ring's line inside and meets it at 1.
    double previous = 0.0;
    for (int i = 1; i <= 1000; ++i) {
        const double a = i / 1000.0;
        const double h = KnobAngles::knobCurve(a);
        EXPECT_GT(h, previous) << a;
        if (a < 1.0) {
            // Strictly less holds only inside the range: at a = 1 both sides are 135.
            EXPECT_LT(h, 135.0 * a) << a;
        }
        previous = h;
    }
    EXPECT_DOUBLE_EQ(KnobAngles::knobCurve(1.0), 135.0);
    // Both pieces give the same angle and slope where they join.
    const double below = KnobAngles::knobCurve(0.4 - 1e-7), above = KnobAngles::knobCurve(0.4 + 1e-7);
    // The quotient catches a jump as well as a wrong slope: a step of only 1e-6 degrees at the
    // joint would add 5 to it.
    EXPECT_NEAR((above - below) / 2e-7, 127.08949472971403, 1e-3);
}

// NaN falls back to the centre, while finite amounts clamp to the nearer end: -3 acts as 0 and 7
// as 1.
TEST(KnobAngles, OutOfRangeAndNanAmounts) {
    EXPECT_EQ(KnobAngles::forAmount(std::numeric_limits<double>::quiet_NaN()).ringSweep, 0.0);
    EXPECT_EQ(KnobAngles::forAmount(std::numeric_limits<double>::quiet_NaN()).knob, 0.0);
    EXPECT_DOUBLE_EQ(KnobAngles::forAmount(-3.0).knob, -135.0);
    EXPECT_DOUBLE_EQ(KnobAngles::forAmount(7.0).ringSweep, 135.0);
    char text[AmountTextRules::capacity];
    KnobRenderer::formatReadout(std::numeric_limits<double>::quiet_NaN(), text);
    EXPECT_EQ(std::string(text), "Auto");
}

} // namespace
} // namespace tovin
