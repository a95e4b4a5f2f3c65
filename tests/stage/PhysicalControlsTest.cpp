// Physical controls and resonance parameters from the prepared control values.

#include "stage/PhysicalControls.h"
#include "stage/ResonanceParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovin {
namespace {

// Shape and floor are divided by 10. The detector level fits 49 + 4.5 * level in decibels: level 9
// gives 89.5 dB, and 10^(89.5 / 20) is 29853.8.
TEST(PhysicalControls, PreparationValues) {
    const auto physical = computePhysicalControls({9.0f, 6.0f, 6.5f, 1.0f, 3.0f, 0.0f});
    ASSERT_TRUE(physical.has_value());
    EXPECT_NEAR(physical->detectorLevel, 29853.8f, 0.1f);
    EXPECT_FLOAT_EQ(physical->shapeX, 0.6f);
    EXPECT_FLOAT_EQ(physical->floorPosition, 0.65f);
    // Attack moves geometrically between its limits of 25 and 60000: 25 * 2400^0.1 = 54.445.
    // Release does not follow the same plain rule, since 10 * 3000^0.3 would be about 110.4 rather
    // than 66.055.
    EXPECT_NEAR(physical->timeA, 54.445f, 1e-3f);
    EXPECT_NEAR(physical->timeB, 66.055f, 1e-3f);
    EXPECT_EQ(physical->mix, 0.0f);
}

TEST(PhysicalControls, TimesSpanTheirRanges) {
    const auto shortest = computePhysicalControls({0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 100.0f});
    const auto longest = computePhysicalControls({0.0f, 10.0f, 10.0f, 10.0f, 10.0f, 100.0f});
    // Both optionals are dereferenced below, so a refused input has to end the test here.
    ASSERT_TRUE(shortest && longest);
    EXPECT_NEAR(shortest->timeA, 25.0f, 1e-3f);
    EXPECT_NEAR(shortest->timeB, 10.0f, 1e-3f);
    EXPECT_NEAR(longest->timeA, 60000.0f, 0.1f);
    EXPECT_NEAR(longest->timeB, 30000.0f, 0.1f);
    EXPECT_FLOAT_EQ(shortest->mix, 1.0f);
    EXPECT_NEAR(shortest->detectorLevel, std::pow(10.0f, 49.0f / 20.0f), 0.01f);
}

struct Inputs {
    const char* label;
    PhysicalControlInputs in; // level, shape, floor, attack, release, mix
    bool accepted;
};

// Each case is its own test, so one wrong verdict does not hide the others.
class PhysicalRange : public ::testing::TestWithParam<Inputs> {};

TEST_P(PhysicalRange, AcceptsOnlyTheRanges) {
    const Inputs& c = GetParam();
    EXPECT_EQ(computePhysicalControls(c.in).has_value(), c.accepted) << c.label;
}

// NaN compares false with both limits, so a check written as "below low or above high" would let
// it through. The NaN cases guard against that form.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Each refused case spoils a single field and leaves the rest at 0, which is in range, so the
// verdict belongs to that field. The limits themselves are accepted, and -0.0 counts as 0 because
// the two compare equal.
INSTANTIATE_TEST_SUITE_P(Cases, PhysicalRange,
                         ::testing::Values(Inputs{"limits", {-18.0f, 10.0f, 10.0f, 10.0f, 10.0f, 100.0f}, true},
                                           Inputs{"negative zeros", {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f}, true},
                                           Inputs{"level above 18", {18.01f, 0, 0, 0, 0, 0}, false},
                                           Inputs{"level below -18", {-18.01f, 0, 0, 0, 0, 0}, false},
                                           Inputs{"level NaN", {nan, 0, 0, 0, 0, 0}, false},
                                           Inputs{"shape negative", {0, -0.01f, 0, 0, 0, 0}, false},
                                           Inputs{"floor above 10", {0, 0, 10.01f, 0, 0, 0}, false},
                                           Inputs{"attack infinite", {0, 0, 0, inf, 0, 0}, false},
                                           Inputs{"release NaN", {0, 0, 0, 0, nan, 0}, false},
                                           Inputs{"mix above 100", {0, 0, 0, 0, 0, 100.5f}, false}));

TEST(ResonanceParams, FromTableValues) {
    const auto physical = computePhysicalControls({9.0f, 6.0f, 6.5f, 1.0f, 3.0f, 0.0f});
    ASSERT_TRUE(physical.has_value());
    const ResonanceParams p = buildResonanceParams(*physical, {100.0f, 0.5f, 0.0f, 0.0f});
    // Exact comparison: these two are handed through without any arithmetic.
    EXPECT_EQ(p.detectorLevel, physical->detectorLevel);
    EXPECT_EQ(p.timeB, physical->timeB);
    EXPECT_EQ(p.detectionMode, 0u);
    EXPECT_FLOAT_EQ(p.stereoLink, 1.0f);
    EXPECT_FLOAT_EQ(p.detectorTrim, 1.0f);
    EXPECT_FLOAT_EQ(p.depth[0], 1.0f);
    EXPECT_FLOAT_EQ(p.depth[1], 1.0f);
    EXPECT_FLOAT_EQ(p.wetGain, 1.0f);
    EXPECT_EQ(p.deltaMode, 0);
}

TEST(ResonanceParams, DepthBalanceAndDecibels) {
    const PhysicalControls physical{1.0f, 0.0f, 0.0f, 25.0f, 10.0f, 0.5f};
    // The braces hold stereo link in percent, depth balance, wet gain in dB and detector trim in
    // dB. The decibel values become 10^(6 / 20) = 1.9953 and 10^(-6 / 20) = 0.5012.
    const ResonanceParams left = buildResonanceParams(physical, {50.0f, 0.0f, 6.0f, -6.0f});
    EXPECT_FLOAT_EQ(left.depth[0], 1.0f);
    EXPECT_FLOAT_EQ(left.depth[1], 0.0f);
    EXPECT_NEAR(left.wetGain, 1.9952623f, 1e-5f);
    EXPECT_NEAR(left.detectorTrim, 0.5011872f, 1e-5f);
    EXPECT_FLOAT_EQ(left.stereoLink, 0.5f);
    EXPECT_FLOAT_EQ(left.mix, 0.5f);
    // The depths fit min(1, 2 * (1 - balance)) and min(1, 2 * balance): 0.75 gives 0.5 and 1,
    // while the centre 0.5 leaves both channels at full depth.
    const ResonanceParams quarter = buildResonanceParams(physical, {0.0f, 0.75f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(quarter.depth[0], 0.5f);
    EXPECT_FLOAT_EQ(quarter.depth[1], 1.0f);
}

} // namespace
} // namespace tovin
