// The amount parameter as hosts see it: its definition, and text conversion both ways, including
// that every text it shows parses back to itself.

#include "effect/AmountParameter.h"

#include <gtest/gtest.h>

#include "Utf16Text.h"

#include <cmath>
#include <limits>
#include <string>

namespace tovin {
namespace {

using Steinberg::Vst::String128;
using Steinberg::Vst::TChar;

// Checks the amount parameter on its own, with no effect around it: the definition a host reads,
// the text shown for a normalized value, and the value read from typed text. The plain scale runs
// from -100 to +100 over normalized 0 to 1, so plain = normalized * 200 - 100, and the centre,
// 0.5, is shown as a word. toText() supplies the zeroed String128 that the conversion writes into.
// Tests of typed text start their result at -1, which no conversion yields, so an untouched result
// can be told from a written one.
std::u16string toText(const AmountParameter& parameter, double normalized) {
    String128 buffer{};
    parameter.toString(normalized, buffer);
    return test::utf16(buffer);
}

TEST(AmountParameter, HostDefinition) {
    const AmountParameter parameter(0.5);
    const auto& info = parameter.getInfo();
    EXPECT_EQ(info.id, 1u);
    EXPECT_EQ(test::utf16(info.title), u"Varnel");
    EXPECT_EQ(test::utf16(info.units), u"");
    EXPECT_EQ(test::utf16(info.shortTitle), u"");
    // Zero steps tells the host that the parameter is continuous.
    EXPECT_EQ(info.stepCount, 0);
    EXPECT_EQ(info.flags, Steinberg::Vst::ParameterInfo::kCanAutomate);
    EXPECT_EQ(info.unitId, Steinberg::Vst::kRootUnitId);
    EXPECT_EQ(info.defaultNormalizedValue, 0.5);
    EXPECT_EQ(parameter.toPlain(0.75), 50.0);
    EXPECT_EQ(parameter.toNormalized(-100.0), 0.0);
}

// 0.5003 is plain 0.06, which rounds up to 0.1, while 0.500001 is plain 0.0002 and rounds to zero
// without being the exact centre. Finite values out of range are clamped, but an infinity is
// treated like NaN.
TEST(AmountParameter, ToStringRoundsToOneDecimal) {
    const AmountParameter parameter(0.5);
    const struct {
        double normalized;
        const char16_t* text;
    } cases[] = {
        {0.5, u"Auto"},
        {0.75, u"+50"},
        {0.0, u"-100"},
        {1.0, u"+100"},
        {0.5003, u"+0.1"},
        {0.4625, u"-7.5"},
        {0.500001, u"+0"}, // rounds to zero: never "Auto", never a signed zero
        {0.499999, u"+0"},
        {0.625, u"+25"},
        {-3.0, u"-100"}, // out of range is clamped
        {7.0, u"+100"},
        {std::numeric_limits<double>::quiet_NaN(), u"Auto"},
        {std::numeric_limits<double>::infinity(), u"Auto"},
    };
    for (const auto& c : cases) EXPECT_EQ(toText(parameter, c.normalized), c.text) << "normalized " << c.normalized;
}

TEST(AmountParameter, ToStringIgnoresNullBuffer) {
    const AmountParameter parameter(0.5);
    parameter.toString(0.75, nullptr); // a crash here is the fault
    EXPECT_EQ(toText(parameter, 0.75), u"+50") << "and the next call still converts";
}

// A percent sign does not change the scale: 50% is plain 50, so (50 + 100) / 200 = 0.75. Likewise
// 1e1 is plain 10 and gives 0.55. Numbers beyond the range are clamped.
TEST(AmountParameter, FromStringAccepts) {
    const AmountParameter parameter(0.5);
    const struct {
        const char16_t* text;
        double normalized;
    } cases[] = {
        {u"auto", 0.5}, {u"  auto\t", 0.5}, {u"AUTO", 0.5},    {u"AuTo", 0.5},     {u"+50", 0.75},
        {u"50%", 0.75}, {u"50 %", 0.75},    {u" 50 % ", 0.75}, {u"-12.5", 0.4375}, {u"1e1", 0.55},
        {u"250", 1.0},  {u"-1000", 0.0},    {u"0", 0.5},       {u"-0", 0.5},       {u"+7.5", 0.5375},
    };
    for (const auto& c : cases) {
        double normalized = -1.0;
        EXPECT_TRUE(parameter.fromString(reinterpret_cast<const TChar*>(c.text), normalized))
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        // Values such as 0.5375 have no exact binary form, so a few units in the last place are
        // allowed.
        EXPECT_DOUBLE_EQ(normalized, c.normalized);
    }
}

// Some of these would pass a plain C number parser: hex, inf and nan. 1e999 overflows a double and
// is refused, where 250 would be clamped. A no-break space is not trimmed as spaces and tabs are.
TEST(AmountParameter, FromStringRejectsAndLeavesResultAlone) {
    const AmountParameter parameter(0.5);
    const char16_t* const cases[] = {
        u"",      u"   ",   u"%",   u"+",   u"+-5", u"0x10",  u"inf",      u"-inf",   u"nan",   u"1,5",
        u"autox", u"auto%", u"5%%", u"++5", u"- 5", u"1e999", u"50\u00A0", u"\u00E9", u"12 34", u"%50",
    };
    for (const char16_t* text : cases) {
        double normalized = -1.0;
        EXPECT_FALSE(parameter.fromString(reinterpret_cast<const TChar*>(text), normalized))
            << std::string(text, text + std::char_traits<char16_t>::length(text));
        EXPECT_EQ(normalized, -1.0);
    }
    double normalized = -1.0;
    EXPECT_FALSE(parameter.fromString(nullptr, normalized));
}

TEST(AmountParameter, FromStringLengthLimit) {
    const AmountParameter parameter(0.5);
    // 127 characters fit a String128 with its terminator; 128 do not.
    std::u16string fits(126, u' ');
    fits.push_back(u'5');
    double normalized = -1.0;
    EXPECT_TRUE(parameter.fromString(reinterpret_cast<const TChar*>(fits.c_str()), normalized));
    // Plain 5 is (5 + 100) / 200 = 0.525, so the digit behind 126 spaces was reached.
    EXPECT_DOUBLE_EQ(normalized, 0.525);
    std::u16string tooLong(127, u' ');
    // The digit is now the 128th character; without a length limit this would be read as 5.
    tooLong.push_back(u'5');
    normalized = -1.0;
    EXPECT_FALSE(parameter.fromString(reinterpret_cast<const TChar*>(tooLong.c_str()), normalized));
    EXPECT_EQ(normalized, -1.0);
}

TEST(AmountParameter, EveryDisplayedTextParsesBackToTheSameText) {
    const AmountParameter parameter(0.5);
    // A step of 1/2000 is 0.1 on the plain scale, so the loop meets each one-decimal text from
    // -100 to +100, with the word for the centre at i = 1000.
    for (int i = 0; i <= 2000; ++i) {
        const double normalized = i / 2000.0;
        const std::u16string shown = toText(parameter, normalized);
        double parsed = -1.0;
        ASSERT_TRUE(parameter.fromString(reinterpret_cast<const TChar*>(shown.c_str()), parsed)) << i;
        EXPECT_EQ(toText(parameter, parsed), shown) << i;
    }
}

} // namespace
} // namespace tovin
