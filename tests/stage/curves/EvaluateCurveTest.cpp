// Evaluation rules: result codes, the disabled and empty cases, groups, and the bin-0 fallback.

#include "stage/curves/BuildCurve.h"
#include "stage/curves/EvaluateCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tovin {
namespace {

// The rate goes to both buildCurve and evaluateCurve, so that the coefficients and the frequencies
// in hertz refer to the same scale.
constexpr float designRate = 192000.0f;

// A section whose numerator and denominator both vanish at DC: 0/0 there, 1 everywhere else.
constexpr BiquadSection singularAtDc{1.0, -1.0, 0.0, 1.0, -1.0, 0.0};
// A flat section of gain g.
BiquadSection flat(double g) { return {g, 0.0, 0.0, 1.0, 0.0, 0.0}; }

// Both refusals are checked through a marker of -7 in the output, a value no magnitude can have,
// so even a partial write would show.
TEST(EvaluateCurve, LengthMismatchAndOversizedCurveWriteNothing) {
    const Curve bell = buildCurve(CurveKind::bell, {1000.0f, 3.0f, 1.0f, designRate});
    const std::vector<float> frequencies{0.0f, 100.0f, 1000.0f};
    std::vector<float> shortOut(2, -7.0f);
    // Three frequencies meet an output of two. The disabled flag is true here, so the length check
    // has to come before the disabled shortcut, which would otherwise write ones.
    const CurveEvaluation mismatch = evaluateCurve(bell, CurveKind::bell, frequencies, designRate, shortOut, true, 3.0f);
    EXPECT_EQ(mismatch.code, CurveEvaluation::lengthMismatch);
    EXPECT_EQ(mismatch.count, 0u);
    EXPECT_EQ(shortOut, std::vector<float>(2, -7.0f));

    // A valid curve with only its count raised, and this time the lengths match, so the section
    // count is the one thing left to refuse.
    Curve corrupt = bell;
    corrupt.count = 10;
    std::vector<float> out(3, -7.0f);
    const CurveEvaluation tooMany = evaluateCurve(corrupt, CurveKind::bell, frequencies, designRate, out, false, 3.0f);
    EXPECT_EQ(tooMany.code, CurveEvaluation::tooManySections);
    EXPECT_EQ(out, std::vector<float>(3, -7.0f));
}

TEST(EvaluateCurve, DisabledWritesOnesWhateverTheCurve) {
    const Curve stop = buildCurve(CurveKind::bandStop, {1000.0f, 0.0f, 2.0f, designRate});
    const std::vector<float> frequencies{0.0f, 1000.0f, 5000.0f};
    std::vector<float> out(3, -7.0f);
    // The disabled case still reports ok and the number of values written. Unity is the neutral
    // gain, so switching a curve off leaves the spectrum as it was rather than silencing it.
    const CurveEvaluation result = evaluateCurve(stop, CurveKind::bandStop, frequencies, designRate, out, true, 0.0f);
    EXPECT_EQ(result.code, CurveEvaluation::ok);
    EXPECT_EQ(result.count, 3u);
    EXPECT_EQ(out, std::vector<float>(3, 1.0f));
}

TEST(EvaluateCurve, EmptyCurveIsZero) {
    const std::vector<float> frequencies{0.0f, 1000.0f};
    std::vector<float> out(2, -7.0f);
    // A default Curve has no sections. Its groups form a sum, and a sum of nothing is 0, where an
    // empty product would be 1; an enabled empty curve therefore differs from a disabled one.
    const CurveEvaluation result = evaluateCurve(Curve{}, CurveKind::bell, frequencies, designRate, out, false, 0.0f);
    EXPECT_EQ(result.code, CurveEvaluation::ok);
    EXPECT_EQ(out, std::vector<float>(2, 0.0f));
}

// Groups add, sections inside a group multiply, and an unmarked tail scales the sum.
TEST(EvaluateCurve, GroupsAddAndAnOpenTailScales) {
    Curve curve;
    curve.append(flat(2.0));
    // Passing true closes the group: the sections appended since the previous close are multiplied
    // and the product, here 2 * 3, becomes one term of the sum.
    curve.append(flat(3.0), true);  // group 1: 6
    curve.append(flat(0.5), true);  // group 2: 0.5
    curve.append(flat(0.25));       // open tail
    const std::vector<float> frequencies{0.0f, 1000.0f};
    std::vector<float> out(2);
    ASSERT_EQ(evaluateCurve(curve, CurveKind::bandStop, frequencies, designRate, out, false, 0.0f).code,
              CurveEvaluation::ok);
    // The result is 6.5 * 0.25 = 1.625. Had the open tail been added as a third group, it would be
    // 6.75.
    EXPECT_FLOAT_EQ(out[1], (6.0f + 0.5f) * 0.25f);
}

// The gain is passed to evaluateCurve alone. The section under test carries no gain of its own, so
// the expected value can come only from the kind and this number.
struct FallbackCase {
    CurveKind kind;
    float gainDb;
    float expected;
};

class DcFallback : public ::testing::TestWithParam<FallbackCase> {};

// Only bin 0 is repaired: the shelves take their DC gain, every other kind 1.
TEST_P(DcFallback, ReplacesNanAtBinZeroOnly) {
    const FallbackCase& c = GetParam();
    Curve curve;
    curve.append(singularAtDc, true);
    // Index 0 and index 1 both ask for DC and both evaluate to NaN. The repair goes by index and
    // not by frequency, so exactly one fallback is counted and the second NaN stays visible.
    const std::vector<float> frequencies{0.0f, 0.0f, 1000.0f};
    std::vector<float> out(3);
    const CurveEvaluation result = evaluateCurve(curve, c.kind, frequencies, designRate, out, false, c.gainDb);
    EXPECT_EQ(result.code, CurveEvaluation::ok);
    EXPECT_EQ(result.nanFallbacks, 1u);
    EXPECT_NEAR(out[0], c.expected, 1e-5f);
    EXPECT_TRUE(std::isnan(out[1])); // same frequency, but not bin 0
    EXPECT_NEAR(out[2], 1.0f, 1e-5f);
}

// For 6 dB the low shelf gives 10^(6/20) = 1.99526 and the tilt the inverse, 10^(-6/20) = 0.50119.
// The high shelf and the bell carry non-zero gains to show that these are ignored at DC.
INSTANTIATE_TEST_SUITE_P(Kinds, DcFallback,
                         ::testing::Values(FallbackCase{CurveKind::lowShelf, 6.0f, 1.9952623f},
                                           FallbackCase{CurveKind::tilt, 6.0f, 0.5011872f},
                                           FallbackCase{CurveKind::highShelf, 6.0f, 1.0f},
                                           FallbackCase{CurveKind::bell, -12.0f, 1.0f}));

TEST(EvaluateCurve, RegularCurvesNeedNoFallback) {
    const std::vector<float> frequencies{0.0f, 500.0f};
    std::vector<float> out(2);
    // The cast needs the enumerators to run from 0 to curveKindCount - 1 without gaps. A new kind
    // inside that range is covered here without further change.
    for (int kind = 0; kind < curveKindCount; ++kind) {
        const CurveKind k = static_cast<CurveKind>(kind);
        const Curve curve = buildCurve(k, {1000.0f, 6.0f, 1.0f, designRate});
        const CurveEvaluation result = evaluateCurve(curve, k, frequencies, designRate, out, false, 6.0f);
        EXPECT_EQ(result.nanFallbacks, 0u) << "kind " << kind;
        EXPECT_TRUE(std::isfinite(out[0]) && out[0] >= 0.0f) << "kind " << kind;
    }
}

} // namespace
} // namespace tovin
