/*
 * Checks the exact three-line report text for usual and out-of-range input.
 */
#include "report/buildReportText.h"

#include <gtest/gtest.h>

namespace tovin {
namespace {

struct TextCase {
    int product;
    const char* version;
    int format;
    const char* text;
};

TEST(buildReportText, ThreeLinesWithCheckedVersionAndNoTrailingBreak) {
    // Products 7 and -1 both read Dallowe, and formats 1, 5 and -1 all read AU. A version such as
    // "2.0" becomes "unknown", and so does one with a line break, which would otherwise add a
    // fourth line.
    const TextCase cases[] = {
        {1, "2.0.0", 0, "Plugin: Tovin Varnel\r\nVersion: 2.0.0\r\nFormat: VST3"},
        {1, "2.0", 0, "Plugin: Tovin Varnel\r\nVersion: unknown\r\nFormat: VST3"},
        {1, "2.0", 1, "Plugin: Tovin Varnel\r\nVersion: unknown\r\nFormat: AU"},
        {0, "1.2.3", 5, "Plugin: Tovin Morvel\r\nVersion: 1.2.3\r\nFormat: AU"},
        {7, "2.0.0\r\nFormat: X", -1, "Plugin: Tovin Dallowe\r\nVersion: unknown\r\nFormat: AU"},
        {-1, "", 0, "Plugin: Tovin Dallowe\r\nVersion: unknown\r\nFormat: VST3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(buildReportText(c.product, c.version, c.format), c.text)
            << "product " << c.product << ", format " << c.format;
    }
}

} // namespace
} // namespace tovin
