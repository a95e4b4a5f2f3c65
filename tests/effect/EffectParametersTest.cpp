// The two parameters through the controller calls: definitions, normalisation, revisions and text.

#include <gtest/gtest.h>

#include "Utf16Text.h"

#include <cmath>
#include <limits>
#include <string>

#include "EffectFixture.h"
#include "pluginterfaces/base/ustring.h"

namespace tovin {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using test::EffectFixture;

// Works the amount and the bypass through the controller calls a host makes, and follows each
// value to where it can be read: getParamNormalized(), the SDK's parameter object and the knob
// client's revision counters. Index and id run opposite ways: index 0 is the amount with id 1,
// index 1 the bypass with id 0. Revisions go by index, so revision(0) belongs to the amount. Each
// test gets a new effect, which the exact counts depend on.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class EffectParameters : public EffectFixture {};

TEST_F(EffectParameters, TwoParametersAmountFirst) {
    ASSERT_EQ(effect->getParameterCount(), 2);
    ParameterInfo amount{};
    ParameterInfo bypass{};
    ASSERT_EQ(effect->getParameterInfo(0, amount), kResultTrue);
    ASSERT_EQ(effect->getParameterInfo(1, bypass), kResultTrue);
    EXPECT_EQ(effect->getParameterInfo(2, bypass), kResultFalse);

    EXPECT_EQ(amount.id, 1u);
    EXPECT_EQ(test::utf16(amount.title), u"Varnel");
    EXPECT_EQ(amount.flags, ParameterInfo::kCanAutomate);
    EXPECT_EQ(amount.defaultNormalizedValue, 0.5);
    EXPECT_EQ(amount.stepCount, 0);

    EXPECT_EQ(bypass.id, 0u);
    EXPECT_EQ(test::utf16(bypass.title), u"Bypass");
    EXPECT_EQ(test::utf16(bypass.units), u"");
    EXPECT_EQ(test::utf16(bypass.shortTitle), u"");
    // kCanAutomate (1) together with kIsBypass (0x10000), by which a host finds the bypass switch.
    EXPECT_EQ(bypass.flags, 0x10001);
    // One step means two states, off and on.
    EXPECT_EQ(bypass.stepCount, 1);
    EXPECT_EQ(bypass.defaultNormalizedValue, 0.0);
    EXPECT_EQ(bypass.unitId, kRootUnitId);
}

// The bypass snaps to 0 or 1 with the threshold at 0.5, so 0.49 is off and 0.5 is on. The amount
// is clamped to 0 to 1. Values that are not finite are refused for both.
TEST_F(EffectParameters, SetParamNormalizedNormalisesAndValidates) {
    const struct {
        ParamID id;
        double value;
        tresult result;
        double reads;
    } cases[] = {
        {0, 0.7, kResultOk, 1.0},
        {0, 0.49, kResultOk, 0.0},
        {0, 0.5, kResultOk, 1.0},
        {1, 0.3, kResultOk, 0.3},
        {1, -0.5, kResultOk, 0.0},
        {1, 2.0, kResultOk, 1.0},
        {2, 0.5, kInvalidArgument, 0.0},
        {1, nan, kInvalidArgument, 0.5},
        {0, std::numeric_limits<double>::infinity(), kInvalidArgument, 0.0},
    };
    for (const auto& c : cases) {
        // Known starting values for each case: after a refusal the old value must still be read,
        // such as 0.5 when NaN is sent to the amount.
        effect->setParamNormalized(0, 0.0);
        effect->setParamNormalized(1, 0.5);
        EXPECT_EQ(effect->setParamNormalized(c.id, c.value), c.result) << c.id << " " << c.value;
        EXPECT_EQ(effect->getParamNormalized(c.id), c.reads) << c.id << " " << c.value;
        // The SDK's parameter object follows, so its generic views agree.
        if (Parameter* parameter = effect->getParameterObject(c.id)) {
            EXPECT_EQ(parameter->getNormalized(), c.reads) << c.id << " " << c.value;
        }
    }
}

TEST_F(EffectParameters, RevisionsCountOnlyHostChanges) {
    KnobClient& client = effect->knobClient();
    // 0.5 is already the default, so the call succeeds without counting as a change.
    ASSERT_EQ(effect->setParamNormalized(1, 0.5), kResultOk);
    EXPECT_EQ(client.revision(0), 0u);
    ASSERT_EQ(effect->setParamNormalized(1, 0.6), kResultOk);
    EXPECT_EQ(client.revision(0), 1u);
    ASSERT_EQ(effect->setParamNormalized(1, 0.6), kResultOk);
    EXPECT_EQ(client.revision(0), 1u);
    // 0.2 snaps to 0, which the bypass already holds. The comparison is made on the snapped value,
    // not on the one passed in.
    ASSERT_EQ(effect->setParamNormalized(0, 0.2), kResultOk); // still off
    EXPECT_EQ(client.revision(1), 0u);
    ASSERT_EQ(effect->setParamNormalized(0, 0.9), kResultOk);
    EXPECT_EQ(client.revision(1), 1u);
    EXPECT_EQ(client.revision(0), 1u);
    EXPECT_EQ(effect->setParamNormalized(1, nan), kInvalidArgument);
    EXPECT_EQ(client.revision(0), 1u);
}

TEST_F(EffectParameters, RefusedBeforeInitialise) {
    // Unlike the fixture's own effect, this one is never initialised, so it needs only release()
    // and no terminate().
    Effect* fresh = static_cast<Effect*>(static_cast<IComponent*>(Effect::createInstance(nullptr)));
    EXPECT_EQ(fresh->setParamNormalized(1, 0.3), kInvalidArgument);
    // The default amount can be read before initialize(), and the refused 0.3 has not replaced it.
    EXPECT_EQ(fresh->getParamNormalized(1), 0.5);
    EXPECT_EQ(fresh->knobClient().revision(0), 0u);
    fresh->release();
}

TEST_F(EffectParameters, TextConversionThroughTheController) {
    String128 text{};
    ASSERT_EQ(effect->getParamStringByValue(1, 0.75, text), kResultTrue);
    EXPECT_EQ(test::utf16(text), u"+50");
    ASSERT_EQ(effect->getParamStringByValue(1, 0.5, text), kResultTrue);
    EXPECT_EQ(test::utf16(text), u"Auto");

    const struct {
        double value;
        const char16_t* text;
    } bypassCases[] = {{0.0, u"Off"},  {0.49, u"Off"}, {0.5, u"On"}, {1.0, u"On"},
                       {-1.0, u"Off"}, {7.0, u"On"},   {nan, u"Off"}};
    // Showing a value is more lenient than setting it: NaN is refused by setParamNormalized() but
    // reads as Off here, and values out of range fall to the nearer state.
    for (const auto& c : bypassCases) {
        ASSERT_EQ(effect->getParamStringByValue(0, c.value, text), kResultTrue) << c.value;
        EXPECT_EQ(test::utf16(text), c.text) << c.value;
    }
    // An unknown id and a null buffer are told apart by their result codes.
    EXPECT_EQ(effect->getParamStringByValue(5, 0.5, text), kResultFalse);
    EXPECT_EQ(effect->getParamStringByValue(0, 0.5, nullptr), kInvalidArgument);

    ParamValue value = -1.0;
    // The SDK call takes a non-const pointer, hence the cast. (-12.5 + 100) / 200 = 0.4375 is
    // exact in binary, so it can be compared directly.
    EXPECT_EQ(effect->getParamValueByString(1, const_cast<TChar*>(STR16("-12.5")), value), kResultTrue);
    EXPECT_EQ(value, 0.4375);
    EXPECT_EQ(effect->getParamValueByString(0, const_cast<TChar*>(STR16("On")), value), kResultTrue);
    EXPECT_EQ(value, 1.0);
    EXPECT_EQ(effect->getParamValueByString(0, const_cast<TChar*>(STR16("Maybe")), value), kResultFalse);
    EXPECT_EQ(effect->getParamValueByString(1, const_cast<TChar*>(STR16("inf")), value), kResultFalse);
    EXPECT_EQ(effect->getParamValueByString(0, nullptr, value), kResultFalse);
    EXPECT_EQ(effect->getParamValueByString(1, nullptr, value), kResultFalse);
}

} // namespace
} // namespace tovin
