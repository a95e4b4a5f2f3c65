// Cascade structure of each kind: the evaluator's grouping depends on it.

#include "stage/curves/BuildCurve.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tovin {
namespace {

// Expected shape of a built curve: how many sections are in use and which of them end a group. The
// parameters play no part in it, so one set serves for all kinds.
struct Layout {
    CurveKind kind;
    std::uint64_t sections;
    std::uint32_t markMask; // bit j: section j closes a group
};

class CurveLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(CurveLayout, SectionsAndGroupMarks) {
    const Layout& c = GetParam();
    const Curve curve = buildCurve(c.kind, {1000.0f, 6.0f, 1.0f, 192000.0f});
    ASSERT_EQ(curve.count, c.sections) << "kind " << int(c.kind);
    // Runs over every slot and not just those in use, so a stray mark behind the last section
    // fails as well.
    for (std::size_t j = 0; j < Curve::maxSections; ++j)
        EXPECT_EQ(curve.groupMarks[j], ((c.markMask >> j) & 1u) != 0) << "kind " << int(c.kind) << " section " << j;
}

// For most kinds the last section closes the one group. Band stop differs: its mask sets bits 3
// and 7, so sections 0 to 3 and 4 to 7 form two groups and the ninth section, index 8, carries no
// mark.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, CurveLayout,
    ::testing::Values(Layout{CurveKind::lowPass1, 2, 0b10}, Layout{CurveKind::lowPass2, 2, 0b10},
                      Layout{CurveKind::lowPass4, 3, 0b100}, Layout{CurveKind::lowPass8, 5, 0b10000},
                      Layout{CurveKind::highPass1, 2, 0b10}, Layout{CurveKind::highPass2, 2, 0b10},
                      Layout{CurveKind::highPass4, 3, 0b100}, Layout{CurveKind::highPass8, 5, 0b10000},
                      Layout{CurveKind::bell, 1, 0b1}, Layout{CurveKind::highShelf, 1, 0b1},
                      Layout{CurveKind::lowShelf, 1, 0b1}, Layout{CurveKind::tilt, 2, 0b10},
                      Layout{CurveKind::bandPass, 1, 0b1}, Layout{CurveKind::bandShelf, 4, 0b1000},
                      Layout{CurveKind::bandStop, 9, 0b010001000}, Layout{CurveKind::cookbookHighPass, 1, 0b1},
                      Layout{CurveKind::cookbookLowPass, 1, 0b1}));

// The table above holds seventeen kinds, so a value of 17 or more cast to the enum must be refused
// and not fall through to some default curve.
TEST(BuildCurve, UnknownKindThrows) {
    for (const int kind : {17, 200, 255}) {
        try {
            (void)buildCurve(static_cast<CurveKind>(kind), {1000.0f, 0.0f, 1.0f, 192000.0f});
            ADD_FAILURE() << "kind " << kind << " was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), "Unknown internal curve constructor");
        }
    }
}

TEST(Curve, AppendStopsWhenFull) {
    Curve curve;
    for (std::size_t j = 0; j < Curve::maxSections; ++j) EXPECT_TRUE(curve.append({}, false));
    // A section and mark unlike those already stored, so that a write into the last slot would
    // show in the check of its mark.
    EXPECT_FALSE(curve.append({2.0, 0.0, 0.0, 1.0, 0.0, 0.0}, true));
    EXPECT_EQ(curve.count, Curve::maxSections);
    // The refused call asked for a mark; it must not reach the last section, or the grouping of a
    // full curve would change.
    EXPECT_FALSE(curve.groupMarks[Curve::maxSections - 1]);
}

} // namespace
} // namespace tovin
