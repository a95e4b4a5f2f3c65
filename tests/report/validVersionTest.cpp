/*
 * Runs one table of version strings through both validVersion and reportedVersion: a valid version
 * comes back unchanged, any other row as "unknown".
 */
#include "report/validVersion.h"

#include <gtest/gtest.h>

#include <string>

namespace tovin {
namespace {

struct VersionCase {
    // A std::string, so the row with the zero byte keeps all six bytes; a plain C string would end
    // at "2.0".
    std::string version;
    bool valid;
    const char* label;
};

TEST(validVersion, AcceptsExactlyThreeNumericComponents) {
    // Two rows sit on either side of the length limit: 10 + 5 + 3 digits and two dots make 20, and
    // one more digit makes 21.
    const VersionCase cases[] = {
        {"2.0.0", true, "the product version"},
        {"10.20.300", true, "multi-digit components"},
        {"0.0.0", true, "zeros"},
        {"1234567890.12345.678", true, "20 characters"},
        {"2.0", false, "two components"},
        {"2.0.0.1", false, "four components"},
        {".2.0", false, "leading dot"},
        {"2..0", false, "empty middle component"},
        {"2.0.", false, "trailing dot"},
        {"2.0.a", false, "letter"},
        {"2.0.-1", false, "sign"},
        {" 2.0.0", false, "leading space"},
        {"2.0.0\n", false, "trailing line break"},
        {"", false, "empty"},
        {"12345678901.12345.678", false, "21 characters"},
        {std::string("2.0\0.0", 6), false, "embedded zero byte"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validVersion(c.version), c.valid) << c.label << ": \"" << c.version << '"';
        EXPECT_EQ(reportedVersion(c.version), c.valid ? c.version : "unknown") << c.label;
    }
}

} // namespace
} // namespace tovin
