#include "stage/mapControl.h"

#include "stage/ControlMapping.h"
#include "stage/ControlTable.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace tovin {
namespace {

// The index only selects a row; the lookup itself goes by that row's id. If no mapping is found,
// the expectation fails but a default mapping is returned, so the calling test carries on instead
// of reading an empty optional.
ControlMapping mappingOfRow(std::size_t index) {
    const std::optional<ControlMapping> mapping = lookupControlMapping(controlTable[index].id);
    EXPECT_TRUE(mapping.has_value()) << "row " << index;
    return mapping.value_or(ControlMapping{});
}

// row is a position in controlTable, so inserting or reordering table rows changes what these
// cases test. A tolerance of 0 demands an exact result.
struct MapCase {
    std::size_t row;
    float normalized;
    float expected;
    float tolerance;
    const char* label;
};

TEST(MapControl, MapsTableRowsToPlainValues) {
    // Row 11 runs from 20 to 20000, so its centre is sqrt(20 * 20000) = 632.455. Row 4 runs from
    // -18 to 18, so 0.75 gives -18 + 0.75 * 36 = 9.
    const MapCase cases[] = {
        {11, 0.5f, 632.455f, 0.01f, "log frequency at the centre is the geometric mean"},
        {11, 0.0f, 20.0f, 1e-4f, "log frequency bottom"},
        {11, 1.0f, 20000.0f, 0.02f, "log frequency top"},
        {17, 0.5f, 1.0f, 1e-5f, "log Q 0.1..10 centre"},
        {10, 0.0f, 0.707f, 1e-5f, "log Q 0.707..10 bottom"},
        {4, 0.5f, 0.0f, 0.0f, "symmetric linear range centre"},
        {4, 0.75f, 9.0f, 0.0f, "linear three quarters"},
        {13, 0.5f, 2.0f, 0.0f, "stepped: shaped 1.5 rounds up"},
        {13, 0.49f, 1.0f, 0.0f, "stepped: shaped 1.47 rounds down"},
        {13, 1.0f, 3.0f, 0.0f, "stepped top"},
        {4, 1.5f, 18.0f, 0.0f, "above 1 clamps to max"},
        {11, 1.5f, 20000.0f, 0.02f, "log above 1 clamps to max"},
        {4, -0.5f, -18.0f, 0.0f, "below 0 clamps to min"},
        {50, 0.99609375f, 99.609375f, 1e-4f, "mix keeps fractions (no step)"},
    };
    for (const MapCase& c : cases) {
        const MappedValue mapped = mapControl(mappingOfRow(c.row), c.normalized);
        EXPECT_EQ(mapped.code, MappingStatus::ok) << c.label;
        EXPECT_NEAR(mapped.plain, c.expected, c.tolerance) << c.label;
    }
}

TEST(MapControl, EveryMappableRowSpansItsRange) {
    for (std::size_t i = 0; i < controlCount; ++i) {
        const ControlDescriptor& row = controlTable[i];
        // Skipped before the lookup, because mappingOfRow fails the test when a row has no
        // mapping.
        if (row.mappable == 0) continue;
        const ControlMapping mapping = mappingOfRow(i);
        // Relies on max not being negative, since no difference can meet a negative tolerance. The
        // min check takes fabs because min may be below zero, and a min of 0 must be hit exactly.
        const float tolerance = row.max * 1e-5f;
        EXPECT_NEAR(mapControl(mapping, 0.0f).plain, row.min, std::fabs(row.min) * 1e-5f) << "row " << i;
        EXPECT_NEAR(mapControl(mapping, 1.0f).plain, row.max, tolerance) << "row " << i;
    }
}

TEST(MapControl, SkewShapesLinearAndSymmetricRanges) {
    ControlMapping skewed{.min = 0.0f, .max = 100.0f, .step = 0.0f, .skew = 2.0f};
    EXPECT_NEAR(mapControl(skewed, 0.25f).plain, 50.0f, 1e-4f); // 0.25 ^ (1/2)
    EXPECT_EQ(mapControl(skewed, 0.0f).plain, 0.0f);

    // Symmetric skew bends the distance from the centre and keeps its sign: 0.75 lies half way
    // out, 0.5 ^ (1/2) is about 0.7071, giving 7.071, and 0.25 mirrors it.
    ControlMapping symmetric{.min = -10.0f, .max = 10.0f, .step = 0.0f, .skew = 2.0f, .symmetric = true};
    EXPECT_NEAR(mapControl(symmetric, 0.75f).plain, 10.0f * std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(mapControl(symmetric, 0.25f).plain, -10.0f * std::sqrt(0.5f), 1e-4f);
    EXPECT_EQ(mapControl(symmetric, 0.5f).plain, 0.0f);
}

bool failingCurve(const LogCurve&, float, float&) noexcept { return false; }
// Reports success with an unusable value, which must yield a different status from a curve that
// returns false.
bool infiniteCurve(const LogCurve&, float, float& plain) noexcept {
    plain = std::numeric_limits<float>::infinity();
    return true;
}
// Doubling before the rounding and halving after it gives the nearest half: 3.3 becomes 6.6, then
// 7, then 3.5.
bool halfSnap(const void*, float value, float& snapped) noexcept {
    snapped = std::round(value * 2.0f) * 0.5f;
    return true;
}
bool failingSnap(const void*, float, float&) noexcept { return false; }

TEST(MapControl, ReportsEachFailure) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const ControlMapping plain{.min = 0.0f, .max = 1.0f};
    ControlMapping logRow = mappingOfRow(11);

    struct ErrorCase {
        ControlMapping mapping;
        float normalized;
        MappingStatus expected;
        const char* label;
    };
    // Each copy below breaks one thing, so a single cause decides the status. throwsCurve throws
    // nothing; its function returns false.
    ControlMapping badCurveEntry = logRow;
    badCurveEntry.curveEntry.base = nan;
    ControlMapping missingCurve = logRow;
    missingCurve.curve = nullptr;
    ControlMapping throwsCurve = logRow;
    throwsCurve.curve = &failingCurve;
    ControlMapping infCurve = logRow;
    infCurve.curve = &infiniteCurve;
    ControlMapping snapNoFunction = plain;
    snapNoFunction.snap = true;
    ControlMapping snapFails = plain;
    snapFails.snap = true;
    snapFails.snapFunction = &failingSnap;

    // A NaN curve base is expected as functionFailed, not invalidRange. In the overflow case both
    // ends are finite, but max - min exceeds the float range.
    const ErrorCase cases[] = {
        {plain, nan, MappingStatus::notFinite, "NaN input"},
        {plain, inf, MappingStatus::notFinite, "infinite input"},
        {ControlMapping{.min = nan, .max = 1.0f}, 0.5f, MappingStatus::invalidRange, "NaN min"},
        {ControlMapping{.min = 0.0f, .max = inf}, 0.5f, MappingStatus::invalidRange, "infinite max"},
        {ControlMapping{.min = 0.0f, .max = 1.0f, .step = nan}, 0.5f, MappingStatus::invalidRange, "NaN step"},
        {ControlMapping{.min = 0.0f, .max = 1.0f, .skew = 0.0f}, 0.5f, MappingStatus::invalidRange, "zero skew"},
        {ControlMapping{.min = 0.0f, .max = 1.0f, .skew = -1.0f}, 0.5f, MappingStatus::invalidRange, "negative skew"},
        {missingCurve, 0.5f, MappingStatus::missingCurve, "curve flag without function"},
        {badCurveEntry, 0.5f, MappingStatus::functionFailed, "curve entry not finite"},
        {throwsCurve, 0.5f, MappingStatus::functionFailed, "curve function refuses"},
        {infCurve, 0.5f, MappingStatus::resultNotFinite, "curve result infinite"},
        {ControlMapping{.min = -FLT_MAX, .max = FLT_MAX}, 1.0f, MappingStatus::resultNotFinite, "range overflows"},
        {snapNoFunction, 0.5f, MappingStatus::missingSnap, "snap flag without function"},
        {snapFails, 0.5f, MappingStatus::functionFailed, "snap function refuses"},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(mapControl(c.mapping, c.normalized).code, c.expected) << c.label;
    }
}

TEST(MapControl, SnapFunctionReplacesStepRounding) {
    // Rounding to the step would turn 3.3 into 5, so a result of 3.5 shows that the step was not
    // applied.
    ControlMapping snapped{.min = 0.0f, .max = 10.0f, .step = 5.0f};
    snapped.snap = true;
    snapped.snapFunction = &halfSnap;
    const MappedValue mapped = mapControl(snapped, 0.33f);
    EXPECT_EQ(mapped.code, MappingStatus::ok);
    EXPECT_EQ(mapped.plain, 3.5f); // 3.3 to the nearest half, not to the step of 5
}

// A min above max is not an error. Plain interpolation would give 5 + 0.8 * (2 - 5) = 2.6, so 5
// shows the position is ignored.
TEST(MapControl, EmptyRangeGivesMin) {
    const MappedValue mapped = mapControl(ControlMapping{.min = 5.0f, .max = 2.0f}, 0.8f);
    EXPECT_EQ(mapped.code, MappingStatus::ok);
    EXPECT_EQ(mapped.plain, 5.0f);
}

} // namespace
} // namespace tovin
