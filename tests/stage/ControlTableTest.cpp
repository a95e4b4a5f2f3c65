/*
 * Pins the control table, the mapping lookup built on it and the prepared control values against
 * literal expectations. The first test checks the table's own consistency, which finding a row or
 * a curve by id depends on. The second feeds the lookup small hand-made tables, so its refusals do
 * not hinge on the real rows. The last compares the prepared values with the defaults row by row,
 * so a stray change to a row it does not list shows up.
 */
#include "stage/ControlTable.h"

#include "stage/ControlMapping.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace tovin {
namespace {

TEST(ControlTable, IdsAreUniqueAndLogRowsHaveCurves) {
    std::set<std::uint32_t> ids;
    for (const ControlDescriptor& row : controlTable) EXPECT_TRUE(ids.insert(row.id).second) << std::hex << row.id;

    std::set<std::size_t> logRows;
    for (std::size_t i = 0; i < controlCount; ++i) {
        if (controlTable[i].mappingKind == 1) logRows.insert(i);
    }
    // These are row positions, not ids: inserting or moving a row ahead of one of them shifts the
    // numbers and this set must follow.
    EXPECT_EQ(logRows, (std::set<std::size_t>{10, 11, 15, 17, 21, 23, 27, 29, 33, 35, 39, 40}));
    for (const LogCurve& curve : logCurves) EXPECT_TRUE(logRows.count(findControl(curve.id) - controlTable.data()));
    EXPECT_EQ(idOf(Control::bypass), 0x62797073u); // 'byps'
}

TEST(ControlTable, LookupRefusesUnusableRows) {
    EXPECT_FALSE(lookupControlMapping(0x12345678)) << "unknown id";
    EXPECT_FALSE(lookupControlMapping(0x62797073)) << "not mappable";

    const ControlDescriptor rows[] = {
        {1, 0, 1, 0.0f, 1.0f, 0.0f, 1.0f, 0, 2, 0, 0}, // unknown kind
        {2, 0, 1, 0.0f, 1.0f, 0.0f, 1.0f, 0, 0, 0, 1}, // asks for snapping
        {3, 0, 1, 1.0f, 9.0f, 0.0f, 1.0f, 0, 1, 2, 0}, // logarithmic without curve entry
        {4, 0, 1, 1.0f, 9.0f, 0.0f, 1.0f, 0, 1, 2, 0}, // logarithmic with one
    };
    // The last two rows differ only in id, so this entry alone decides the outcome. Its 2.1972246
    // is ln 9 for the range 1 to 9, and 0.4551199 is the reciprocal.
    const LogCurve curves[] = {{4, 1.0f, 2.1972246f, 0.0f, 2.7182817f, 0.0f, 0.4551199f, 1.0f}};
    EXPECT_FALSE(lookupControlMapping(1, rows, curves));
    EXPECT_FALSE(lookupControlMapping(2, rows, curves));
    EXPECT_FALSE(lookupControlMapping(3, rows, curves));
    const std::optional<ControlMapping> log = lookupControlMapping(4, rows, curves);
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->hasCurve);
    EXPECT_NE(log->curve, nullptr);
}

TEST(ControlTable, PreparationSetsItsEntriesAndKeepsOtherDefaults) {
    const ControlValues values = preparedControlValues();
    const std::pair<Control, float> set[] = {
        {Control::notRead0, 0.0f},      {Control::notRead2, 0.0f},       {Control::notRead3, 0.0f},
        {Control::detectorLevel, 9.0f}, {Control::smoothingShape, 6.0f}, {Control::floorPosition, 6.5f},
        {Control::attackTime, 1.0f},    {Control::releaseTime, 3.0f},    {Control::mix, 0.0f},
        {Control::wetGain, 0.0f},       {Control::notRead52, 0.0f},      {Control::notRead53, 0.0f},
        {Control::notRead54, 0.0f},     {Control::detectorTrim, 0.0f},   {Control::bypass, 0.0f}};
    std::set<std::size_t> setRows;
    for (const auto& [control, value] : set) {
        EXPECT_FLOAT_EQ(values[control], value) << "row " << rowOf(control);
        setRows.insert(rowOf(control));
    }
    for (std::size_t i = 0; i < controlCount; ++i) {
        if (!setRows.count(i)) {
            EXPECT_EQ(values.values[i], controlDefaults[i]) << "row " << i;
        }
    }
    // None of these three is in the list above, so the literals pin the defaults themselves, which
    // the loop only compares with another table.
    EXPECT_EQ(values[Control::band4Gain], 6.0f);
    EXPECT_EQ(values[Control::lowPassFrequency], 16000.0f);
    EXPECT_EQ(values[Control::notRead1], -1.0f);
}

} // namespace
} // namespace tovin
