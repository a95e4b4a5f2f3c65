/*
 * Checks the encoder byte by byte: unreserved characters stay, others become a percent sign and
 * two uppercase hex digits.
 */
#include "report/percentEncode.h"

#include <gtest/gtest.h>

#include <string>

namespace tovin {
namespace {

struct EncodeCase {
    // A std::string can hold a zero byte, which the lowest-byte case needs; that case passes its
    // length of 2 explicitly.
    std::string bytes;
    std::string encoded;
    const char* label;
};

TEST(percentEncode, KeepsUnreservedAndEncodesEveryOtherByte) {
    const EncodeCase cases[] = {
        {"a b", "a%20b", "space"},
        {"~", "~", "tilde kept"},
        {"\xE9", "%E9", "high byte, uppercase digits"},
        {"AZaz09-._~", "AZaz09-._~", "all unreserved kinds"},
        {"?&=#%+/:", "%3F%26%3D%23%25%2B%2F%3A", "query and path delimiters"},
        {"\r\n", "%0D%0A", "line break"},
        {std::string("\0\xFF", 2), "%00%FF", "lowest and highest byte"},
        {"", "", "empty"},
    };
    for (const auto& c : cases) EXPECT_EQ(percentEncode(c.bytes), c.encoded) << c.label;
}

} // namespace
} // namespace tovin
