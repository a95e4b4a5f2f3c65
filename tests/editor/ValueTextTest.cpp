/*
 * Checks the two directions of the value text against tables: a normalized amount from 0 to 1
 * becomes readout text, and typed text becomes an amount again or is refused. Both directions use
 * percent = (amount - 0.5) * 200, so 0.75 and "+50" belong together. The last test chains them,
 * feeding a parsed zero back into the formatter.
 */
#include "editor/ValueText.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace tovin {
namespace {

struct FormatCase {
    double normalized;
    const char* text;
};

// Only exactly 0.5 and NaN read "Auto"; near misses such as 0.499999 read "+0", with no minus
// sign. 0.5003 is +0.06 percent and rounds to "+0.1", and amounts outside 0 to 1 clamp.
TEST(ValueTextTest, FormatsLikeTheReadout) {
    const FormatCase cases[] = {
        {0.5, "Auto"},    {0.75, "+50"},          {0.0, "-100"},   {1.0, "+100"},    {0.5003, "+0.1"},
        {0.4625, "-7.5"}, {0.500001, "+0"},       {0.50001, "+0"}, {0.499999, "+0"}, {0.6, "+20"},
        {0.375, "-25"},   {std::nan(""), "Auto"}, {-3.0, "-100"},  {7.0, "+100"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(formatAmount(c.normalized).view(), c.text) << c.normalized;
}

struct ParseCase {
    std::string text;
    bool ok;
    // Compared only when ok is true; refused rows carry 0.0 as filler.
    double normalized;
};

TEST(ValueTextTest, ParsesTheReadoutsLanguage) {
    const ParseCase cases[] = {
        {"auto", true, 0.5},
        {"  auto\t", true, 0.5},
        {"AUTO", true, 0.5},
        {"AuTo", true, 0.5},
        {"+50", true, 0.75},
        {"50", true, 0.75},
        {"50%", true, 0.75},
        {"50 %", true, 0.75},
        {"-12.5", true, 0.4375},
        {"-12.5%", true, 0.4375},
        {" +7 ", true, 0.535},
        {"1e1", true, 0.55},
        {"250", true, 1.0},
        {"150", true, 1.0},
        {"-1e3", true, 0.0},
        {"0", true, 0.5},
        {"-0", true, 0.5},
        {"", false, 0.0},
        {"   ", false, 0.0},
        {"%", false, 0.0},
        {"+", false, 0.0},
        {"+-5", false, 0.0},
        {"5 5", false, 0.0},
        {"0x10", false, 0.0},
        {"inf", false, 0.0},
        {"nan", false, 0.0},
        {"1e999", false, 0.0},
        {"1,5", false, 0.0},
        {"autox", false, 0.0},
        {"50%%", false, 0.0},
        {"\xc3\xa9", false, 0.0},  // a non-ASCII letter
        {"5\xc2\xa0", false, 0.0}, // a no-break space after the number
        {std::string(127, ' '), false, 0.0},
        {std::string(126, ' ') + "5", true, 0.525},
        {std::string(127, ' ') + "5", false, 0.0}, // longer than the box holds
    };
    for (const ParseCase& c : cases) {
        // Starts outside the 0 to 1 range, so a parse that succeeds without writing its result
        // fails the comparison.
        double value = -1.0;
        EXPECT_EQ(parseAmount(c.text, value), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.normalized) << '"' << c.text << '"';
        }
    }
}

TEST(ValueTextTest, ZeroParsesToTheExactCentre) {
    // The readout shows the centre as "Auto" only when it is exactly 0.5.
    double value = 0.0;
    ASSERT_TRUE(parseAmount("-0", value));
    // EXPECT_EQ, since EXPECT_DOUBLE_EQ would accept a neighbour of 0.5 that no longer reads
    // "Auto".
    EXPECT_EQ(value, 0.5);
    EXPECT_EQ(formatAmount(value).view(), "Auto");
}

} // namespace
} // namespace tovin
