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
    EXPECT_EQ(logRows, (std::set<std::size_t>{10, 11, 15, 17, 21, 23, 27, 29, 33, 35, 39, 40}));
    for (const LogCurve& curve : logCurves) EXPECT_TRUE(logRows.count(findControl(curve.id) - controlTable.data()));
    EXPECT_EQ(controlTable[bypassControlIndex].id, 0x62797073u); // 'byps'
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
    const std::array<float, controlCount> values = preparedControlValues();
    const std::pair<std::size_t, float> set[] = {{0, 0.0f}, {2, 0.0f},  {3, 0.0f},  {4, 9.0f},  {5, 6.0f},
                                                 {6, 6.5f}, {7, 1.0f},  {8, 3.0f},  {50, 0.0f}, {51, 0.0f},
                                                 {52, 0.0f}, {53, 0.0f}, {54, 0.0f}, {55, 0.0f}, {56, 0.0f}};
    std::set<std::size_t> setIndices;
    for (const auto& [index, value] : set) {
        EXPECT_FLOAT_EQ(values[index], value) << "c" << index;
        setIndices.insert(index);
    }
    for (std::size_t i = 0; i < controlCount; ++i) {
        if (!setIndices.count(i)) {
            EXPECT_EQ(values[i], controlDefaults[i]) << "c" << i;
        }
    }
    EXPECT_EQ(values[28], 6.0f);
    EXPECT_EQ(values[40], 16000.0f);
    EXPECT_EQ(values[1], -1.0f);
}

} // namespace
} // namespace tovin
