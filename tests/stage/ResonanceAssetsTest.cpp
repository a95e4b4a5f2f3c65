// The resonance assets at the prepared values: reference points of every table, the input
// validation codes, and how band settings reach the two channel weights.

#include "stage/ResonanceAssets.h"

#include "tests/stage/AssetsFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace tovin {
namespace {

using test::defaultBands;
using test::preparedGeometry;
using test::preparedParams;
using test::zeroInputCurve;

// EXPECT is used because an ASSERT needs a function that returns void. A refused build is recorded
// as a failure and the null pointer still comes back, so callers check it with ASSERT_TRUE before
// reading a table.
std::unique_ptr<ResonanceAssets> buildOrFail(const AssetGeometry& g, const ResonanceParams& p,
                                             const std::array<BandSpec, 6>& bands) {
    std::unique_ptr<ResonanceAssets> assets;
    const AssetsStatus code = buildAssets(g, p, bands, zeroInputCurve(g), assets);
    EXPECT_EQ(code, AssetsStatus::ok);
    return assets;
}

// One build serves the whole suite: Google Test runs SetUpTestSuite once before the first test and
// TearDownTestSuite once after the last. The tests share the object and may only read it. If the
// build fails the pointer stays null, hence the ASSERT_TRUE(assets) at the top of each test.
class Assets48k : public ::testing::Test {
protected:
    static void SetUpTestSuite() { assets = buildOrFail(preparedGeometry(48000.0), preparedParams(), defaultBands()); }
    static void TearDownTestSuite() { assets.reset(); }
    static std::unique_ptr<ResonanceAssets> assets;
};
std::unique_ptr<ResonanceAssets> Assets48k::assets;

TEST_F(Assets48k, WindowsAndGain) {
    ASSERT_TRUE(assets);
    EXPECT_EQ(assets->bins(), 2049u);
    EXPECT_EQ(assets->analysisWindow.size(), 2048u);
    EXPECT_EQ(assets->longWindow.size(), 4096u);
    ASSERT_EQ(assets->truncationWindow.size(), 2048u);
    EXPECT_EQ(assets->analysisWindow[0], 0.0f);
    EXPECT_FLOAT_EQ(assets->analysisWindow[1024], 1.0f);
    EXPECT_FLOAT_EQ(assets->truncationWindow[0], 1.0f);
    // The two limits together ask for a fall that ends just above zero. A raised cosine over 2048
    // steps, for example, ends at sin^2(pi / 4096), about 5.9e-7, which fits between them.
    EXPECT_LT(assets->truncationWindow[2047], 1e-6f);
    EXPECT_GT(assets->truncationWindow[2047], 0.0f);
    EXPECT_FLOAT_EQ(assets->overlapAddGain, 0.5f);
}

// The tolerance is absolute, so each row needs one that suits the size of its expected value: 1e-5
// for 0.008927, 1e-3 for 3.899. A tolerance of 0 asks for exact equality.
struct TablePoint {
    const char* table;
    std::size_t bin;
    float expected;
    float tolerance;
};

// Looks a table up by its name in the row. An unknown name records a failure besides returning 0,
// so a misspelt row cannot pass where 0 is expected. The index is not checked and must be below
// bins().
float valueOf(const ResonanceAssets& a, const std::string& table, std::size_t bin) {
    if (table == "detail.a") return a.detailSmoothing[bin].a;
    if (table == "detail.b") return a.detailSmoothing[bin].b;
    if (table == "envelope.a") return a.envelopeSmoothing[bin].a;
    if (table == "envelope.b") return a.envelopeSmoothing[bin].b;
    if (table == "attack") return a.attack[bin];
    if (table == "release") return a.release[bin];
    if (table == "exponentBase") return a.exponentBase[bin];
    if (table == "binExponent") return a.binExponent[bin];
    if (table == "combineExponent") return a.combineExponent[bin];
    if (table == "binWeight") return a.binWeight[bin];
    if (table == "binHz") return a.binHz[bin];
    ADD_FAILURE() << "no table " << table;
    return 0.0f;
}

TEST_F(Assets48k, ReferencePoints) {
    ASSERT_TRUE(assets);
    // The smoothing rows start at bin 1 because bin 0 has a test of its own. In each pair a is 1 +
    // b within rounding, for instance 1 - 0.3772 = 0.6228, which gives a one-pole filter gain 1 at
    // zero frequency. The binHz row fixes the spacing: 2048 * 24000 / 2049 = 23988.29, so the last
    // bin stays just below half the rate.
    const TablePoint points[] = {
        {"detail.a", 1, 0.9895f, 1e-4f},         {"detail.b", 1, -0.01053f, 1e-5f},
        {"detail.a", 2048, 0.06539f, 1e-4f},     {"detail.b", 2048, -0.9346f, 1e-4f},
        {"envelope.a", 1, 0.6228f, 1e-4f},       {"envelope.b", 1, -0.3772f, 1e-4f},
        {"envelope.a", 2048, 0.008927f, 1e-5f},  {"envelope.b", 2048, -0.9911f, 1e-4f},
        {"attack", 0, 0.4577f, 1e-4f},           {"release", 0, 0.5431f, 1e-4f},
        {"attack", 2048, 0.9689f, 1e-4f},        {"release", 2048, 0.9567f, 1e-4f},
        {"exponentBase", 0, 0.5f, 1e-6f},        {"exponentBase", 2048, 0.8f, 1e-6f},
        {"binExponent", 0, 0.695f, 1e-6f},       {"binExponent", 2048, 0.8f, 1e-6f},
        {"combineExponent", 0, 6.6797f, 1e-4f},  {"combineExponent", 2048, 1.3f, 1e-4f},
        {"binWeight", 0, 0.0f, 0.0f},            {"binWeight", 1, 0.01142f, 1e-5f},
        {"binWeight", 100, 0.5902f, 1e-4f},      {"binWeight", 1000, 2.878f, 1e-3f},
        {"binWeight", 2048, 3.899f, 1e-3f},      {"binHz", 2048, 23988.29f, 0.01f},
    };
    for (const TablePoint& p : points)
        EXPECT_NEAR(valueOf(*assets, p.table, p.bin), p.expected, p.tolerance) << p.table << "[" << p.bin << "]";
}

// With a = 1 and b = 0 a one-pole filter returns its input, so the first bin is not smoothed at
// all.
TEST_F(Assets48k, FirstSmoothingPairsPassDcUnchanged) {
    ASSERT_TRUE(assets);
    for (const SmoothingPair pair : {assets->detailSmoothing[0], assets->envelopeSmoothing[0]}) {
        EXPECT_EQ(pair.a, 1.0f);
        EXPECT_EQ(pair.b, 0.0f);
        // Negative zero compares equal to 0.0f, so the check above accepts either sign and only
        // signbit can tell them apart.
        EXPECT_TRUE(std::signbit(pair.b));
    }
}

TEST_F(Assets48k, TimeCoefficientsCarryTheFollowers) {
    ASSERT_TRUE(assets);
    for (const std::size_t k : {std::size_t{0}, std::size_t{700}, std::size_t{2048}}) {
        // Each group holds two pairs that add up to 1, and the second value of a pair is the one
        // that attack or release repeats. At bin 0 an attack of 0.4577 leaves about 0.5423 for
        // group[0].
        const auto& group = assets->timeCoefficients[k];
        EXPECT_NEAR(group[0] + group[1], 1.0f, 1e-6f) << k;
        EXPECT_NEAR(group[2] + group[3], 1.0f, 1e-6f) << k;
        EXPECT_EQ(assets->attack[k], group[1]) << k;
        EXPECT_EQ(assets->release[k], group[3]) << k;
    }
    // Low bins get the longer times.
    EXPECT_LT(assets->attack[0], assets->attack[2048]);
    // The smaller coefficient belongs to the longer time: release is 0.5431 at bin 0 and 0.9567 at
    // bin 2048.
    EXPECT_LT(assets->release[0], assets->release[2048]);
}

TEST(ResonanceAssets, EveryRateBuilds) {
    for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0}) {
        const auto assets = buildOrFail(preparedGeometry(rate), preparedParams(), defaultBands());
        ASSERT_TRUE(assets) << rate;
        // The transform doubles from 88.2 kHz up: 8192 / 2 + 1 = 4097 bins against 4096 / 2 + 1 =
        // 2049. The truncation window covers half the transform, so it has one value fewer, n - 1.
        const std::size_t n = rate >= 88200.0 ? 4097 : 2049;
        EXPECT_EQ(assets->bins(), n) << rate;
        EXPECT_EQ(assets->channelWeight[0].size(), n) << rate;
        EXPECT_EQ(assets->truncationWindow.size(), n - 1) << rate;
        EXPECT_NEAR(assets->combineExponent[0], 6.6797f, 1e-4f) << rate;
        EXPECT_FLOAT_EQ(assets->overlapAddGain, 0.5f) << rate;
    }
}

// NaN makes every ordered comparison false, so a range check that only looks for values outside
// the limits lets it through. The cases below therefore try it in the geometry, the parameters, a
// band and the curve.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// One way to change a valid set of inputs, and the status it must give. The label is printed with
// a failure and also forms the test name, so two labels must still differ once other characters
// have become underscores.
struct ValidationCase {
    const char* label;
    std::function<void(AssetGeometry&, ResonanceParams&, std::array<BandSpec, 6>&, std::vector<float>&)> spoil;
    AssetsStatus expected;
};

class Validation : public ::testing::TestWithParam<ValidationCase> {};

// A refused build leaves the caller's assets in place.
TEST_P(Validation, CodeAndTargetKept) {
    const ValidationCase& c = GetParam();
    // The inputs are built anew for each case and are valid until spoil runs, so the status can
    // only come from what the case changed.
    AssetGeometry g = preparedGeometry(48000.0);
    ResonanceParams p = preparedParams();
    std::array<BandSpec, 6> bands = defaultBands();
    std::vector<float> curve = zeroInputCurve(g);
    c.spoil(g, p, bands, curve);
    auto previous = std::make_unique<ResonanceAssets>();
    const ResonanceAssets* const before = previous.get();
    EXPECT_EQ(buildAssets(g, p, bands, curve, previous), c.expected) << c.label;
    if (c.expected != AssetsStatus::ok) {
        EXPECT_EQ(previous.get(), before) << c.label;
    } else {
        // The old object has to live until the new one exists. If it were released first, the
        // allocator could give the new one the same address and this check could fail.
        EXPECT_NE(previous.get(), before) << c.label;
    }
}

using G = AssetGeometry;
using P = ResonanceParams;
using B = std::array<BandSpec, 6>;
using C = std::vector<float>;

INSTANTIATE_TEST_SUITE_P(
    Inputs, Validation,
    ::testing::Values(
        ValidationCase{"valid", [](G&, P&, B&, C&) {}, AssetsStatus::ok},
        ValidationCase{"maxBlock 0", [](G& g, P&, B&, C&) { g.maxBlockSize = 0; }, AssetsStatus::invalidGeometry},
        ValidationCase{"maxBlock too large", [](G& g, P&, B&, C&) { g.maxBlockSize = 1048577; },
                       AssetsStatus::invalidGeometry},
        ValidationCase{"rate NaN", [](G& g, P&, B&, C&) { g.sampleRate = nan; }, AssetsStatus::invalidGeometry},
        ValidationCase{"transform not a power of two", [](G& g, P&, B&, C&) { g.fftSize = 4095; },
                       AssetsStatus::invalidGeometry},
        ValidationCase{"frame over half the transform",
                       [](G& g, P&, B&, C&) {
                           // Three values change together so that the other relations still hold:
                           // 4096 / 512 = 8 for the overlap and 4096 / 4096 = 1 for the ratio.
                           // Only the limit of half the transform is left to refuse the geometry.
                           g.windowLength = 4096;
                           g.transformRatio = 1;
                           g.overlap = 8;
                       },
                       AssetsStatus::invalidGeometry},
        ValidationCase{"overlap not frame / hop", [](G& g, P&, B&, C&) { g.overlap = 3; }, AssetsStatus::invalidGeometry},
        ValidationCase{"hop does not divide frame", [](G& g, P&, B&, C&) { g.hopSize = 500; }, AssetsStatus::invalidGeometry},
        ValidationCase{"three channels", [](G& g, P&, B&, C&) { g.channels = 3; }, AssetsStatus::invalidGeometry},
        ValidationCase{"offset beyond a hop", [](G& g, P&, B&, C&) { g.firstFrameOffset = 513; }, AssetsStatus::invalidGeometry},
        ValidationCase{"no design oversampling", [](G& g, P&, B&, C&) { g.designOversampling = 0; },
                       AssetsStatus::invalidGeometry},
        ValidationCase{"ratio inconsistent", [](G& g, P&, B&, C&) { g.transformRatio = 4; },
                       AssetsStatus::invalidGeometry},
        // Geometry is checked first, whatever else is wrong.
        ValidationCase{"geometry before parameters",
                       [](G& g, P& p, B&, C&) {
                           // Both changes are wrong by themselves, so the returned code shows
                           // which check comes first.
                           g.binScale = 0.0f;
                           p.timeA = 0.0f;
                       },
                       AssetsStatus::invalidGeometry},
        ValidationCase{"timeA 0", [](G&, P& p, B&, C&) { p.timeA = 0.0f; }, AssetsStatus::invalidParams},
        ValidationCase{"mix above 1", [](G&, P& p, B&, C&) { p.mix = 1.5f; }, AssetsStatus::invalidParams},
        ValidationCase{"depth negative", [](G&, P& p, B&, C&) { p.depth[1] = -0.1f; }, AssetsStatus::invalidParams},
        ValidationCase{"level NaN", [](G&, P& p, B&, C&) { p.detectorLevel = nan; }, AssetsStatus::invalidParams},
        ValidationCase{"wet gain 0", [](G&, P& p, B&, C&) { p.wetGain = 0.0f; }, AssetsStatus::invalidParams},
        ValidationCase{"detection mode 2", [](G&, P& p, B&, C&) { p.detectionMode = 2; }, AssetsStatus::invalidParams},
        ValidationCase{"parameters before bands",
                       [](G&, P& p, B& b, C&) {
                           // A bad parameter and a bad band together: invalidParams shows that the
                           // parameters are checked before the bands.
                           p.shapeX = 2.0f;
                           b[0].q = 0.0f;
                       },
                       AssetsStatus::invalidParams},
        ValidationCase{"curve kind 17", [](G&, P&, B& b, C&) { b[2].curveKind = static_cast<CurveKind>(17); },
                       AssetsStatus::invalidBand},
        ValidationCase{"frequency 0", [](G&, P&, B& b, C&) { b[1].frequency = 0.0f; }, AssetsStatus::invalidBand},
        ValidationCase{"q negative", [](G&, P&, B& b, C&) { b[5].q = -1.0f; }, AssetsStatus::invalidBand},
        ValidationCase{"gain infinite",
                       [](G&, P&, B& b, C&) { b[3].gainDb = std::numeric_limits<float>::infinity(); },
                       AssetsStatus::invalidBand},
        ValidationCase{"balance above 1", [](G&, P&, B& b, C&) { b[4].balance = 1.01f; }, AssetsStatus::invalidBand},
        // A disabled band is still checked: its values are kept in the assets.
        ValidationCase{"disabled band checked",
                       [](G&, P&, B& b, C&) {
                           b[4].enabled = 0;
                           b[4].frequency = nan;
                       },
                       AssetsStatus::invalidBand},
        ValidationCase{"curve too short", [](G&, P&, B&, C& c) { c.pop_back(); }, AssetsStatus::invalidInputCurve},
        ValidationCase{"curve missing", [](G&, P&, B&, C& c) { c.clear(); }, AssetsStatus::invalidInputCurve},
        ValidationCase{"curve NaN", [](G&, P&, B&, C& c) { c[7] = nan; }, AssetsStatus::invalidInputCurve},
        // Valid inputs whose band gain overflows the design: reported, not handed on.
        ValidationCase{"gain overflows the design", [](G&, P&, B& b, C&) { b[1].gainDb = 1000.0f; },
                       AssetsStatus::computationFailed}),
    [](const auto& info) {
        std::string name = info.param.label;
        // Google Test accepts only letters, digits and underscores in a name, so "maxBlock 0"
        // becomes maxBlock_0. The cast is needed because isalnum is undefined for negative char
        // values.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// (y / (1 + y / 10^0.9)) ^ exponent: the soft ceiling and exponent of the combination.
float combined(float product, float exponent) {
    // This is 10^0.9, about 7.943, since 0.9 * ln(10) is about 2.07233.
    const float ceiling = std::exp(2.0723267f);
    // A small product passes almost unchanged, while a large one approaches 7.943 before the
    // exponent is applied. Product 1 with exponent 1.3 gives 1 / 1.1259 = 0.888, then 0.888^1.3,
    // about 0.857.
    return std::pow(product / (product / ceiling + 1.0f), exponent);
}

TEST(ResonanceAssets, DisabledBandsLeaveThePresenceBellAlone) {
    auto bands = defaultBands();
    for (BandSpec& band : bands) band.enabled = 0;
    const auto assets = buildOrFail(preparedGeometry(48000.0), preparedParams(), bands);
    ASSERT_TRUE(assets);
    const std::size_t n = assets->bins();
    // A disabled band must give exactly 1, the value that leaves a product unchanged. ASSERT stops
    // at the first wrong bin, since a broken band could otherwise print thousands of failures.
    for (std::size_t b = 0; b < ResonanceAssets::bandCount; ++b)
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(assets->bandResponse[b][i], 1.0f) << "band " << b << " bin " << i;
    // The bell: +6 dB near 4 kHz (bin 4000 / 24000 * 2049 = 341.5).
    EXPECT_NEAR(assets->bandResponse[6][342], 1.9953f, 2e-3f);
    // With the six bands at 1 the product is the bell alone, so both channels must equal
    // combined() of that one response, within 1e-5 of the weight's own size.
    for (const std::size_t i : {std::size_t{1}, std::size_t{342}, std::size_t{2048}})
        for (std::size_t c = 0; c < 2; ++c)
            EXPECT_NEAR(assets->channelWeight[c][i], combined(assets->bandResponse[6][i], assets->combineExponent[i]),
                        1e-5f * assets->channelWeight[c][i])
                << "channel " << c << " bin " << i;
}

TEST(ResonanceAssets, MonoAppliesEveryBandFully) {
    AssetGeometry g = preparedGeometry(48000.0);
    g.channels = 1;
    auto bands = defaultBands();
    bands[3].balance = 0.0f; // ignored in mono
    const auto assets = buildOrFail(g, preparedParams(), bands);
    ASSERT_TRUE(assets);
    EXPECT_EQ(assets->channelWeight[0], assets->channelWeight[1]);
    // Bin 427 lies near 5 kHz, at the centre of band 4, where a balance of 0 would show if mono
    // applied it.
    for (const std::size_t i : {std::size_t{3}, std::size_t{427}, std::size_t{2000}}) {
        float product = 1.0f;
        for (const auto& response : assets->bandResponse) product *= response[i];
        EXPECT_NEAR(assets->channelWeight[0][i], combined(product, assets->combineExponent[i]),
                    1e-5f * assets->channelWeight[0][i])
            << "bin " << i;
    }
}

// Balance 0 keeps band 4's 5 kHz bump in channel 0 and takes it out of channel 1 entirely.
TEST(ResonanceAssets, BalanceMovesABandToOneChannel) {
    const auto geometry = preparedGeometry(48000.0);
    auto leftOnly = defaultBands();
    leftOnly[3].balance = 0.0f;
    auto without = defaultBands();
    without[3].enabled = 0;
    const auto both = buildOrFail(geometry, preparedParams(), defaultBands());
    const auto left = buildOrFail(geometry, preparedParams(), leftOnly);
    const auto none = buildOrFail(geometry, preparedParams(), without);
    ASSERT_TRUE(both && left && none);
    // Equal to the last bit: the default balance already gives channel 0 the whole band, and a
    // balance of 0 takes nothing from it.
    EXPECT_EQ(left->channelWeight[0], both->channelWeight[0]);
    EXPECT_EQ(left->channelWeight[1], none->channelWeight[1]);
    const std::size_t bin5k = 427; // 5000 / 24000 * 2049
    // Shows that the band has a real effect at its centre. With a flat band the two equalities
    // above would hold without proving anything.
    EXPECT_GT(left->channelWeight[0][bin5k], 1.5f * left->channelWeight[1][bin5k]);
}

TEST(ResonanceAssets, LinearDetectionLengthensTheFollowers) {
    ResonanceParams linear = preparedParams();
    linear.detectionMode = 1;
    const auto logAssets = buildOrFail(preparedGeometry(48000.0), preparedParams(), defaultBands());
    const auto linAssets = buildOrFail(preparedGeometry(48000.0), linear, defaultBands());
    ASSERT_TRUE(logAssets && linAssets);
    EXPECT_LT(linAssets->attack[100], logAssets->attack[100]);
    EXPECT_LT(linAssets->release[100], logAssets->release[100]);
    // The presence bell's q rises from 0.8 to 1.0, narrowing it: less lift an octave below 4 kHz.
    EXPECT_LT(linAssets->bandResponse[6][171], logAssets->bandResponse[6][171]);
}

} // namespace
} // namespace tovin
