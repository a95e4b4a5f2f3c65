/*
 * Compares the report links with their exact expected text. The maker's addresses come from the
 * build settings, while paths and queries are written out, so a changed parameter name, order or
 * encoding shows up here.
 */
#include "report/ReportLinks.h"

#include "report/MakerAddresses.h"

#include <gtest/gtest.h>

#include <string>

namespace tovin {
namespace {

TEST(ReportLinks, AddressesAreTheBuildSettings) {
    EXPECT_EQ(makerSiteAddress(), TOVIN_TEST_SITE_URL);
    EXPECT_EQ(makerTrackerAddress(), TOVIN_TEST_TRACKER_URL);
    EXPECT_EQ(makerSupportAddress(), TOVIN_TEST_SUPPORT_EMAIL);
}

TEST(ReportLinks, PublicIssueCarriesTitleAndFixedBodyOnly) {
    // Already percent-encoded: %20 is a space and %0D%0A a line break, so the body is two prompts
    // with an empty line between them.
    const std::string body = "&body=What%20happened%3F%0D%0A%0D%0ASteps%20to%20reproduce%3A%0D%0A";
    EXPECT_EQ(buildPublicIssueUrl(1),
              std::string(TOVIN_TEST_TRACKER_URL) + "/issues/new?title=Tovin%20Varnel%20issue" + body);
    EXPECT_EQ(buildPublicIssueUrl(0),
              std::string(TOVIN_TEST_TRACKER_URL) + "/issues/new?title=Tovin%20Morvel%20issue" + body);
}

struct FormCase {
    int product;
    const char* version;
    int format;
    const char* pathAndQuery;
};

TEST(ReportLinks, PrivateFormNamesProductVersionAndFormat) {
    // Format 0 gives VST3 and 1 gives AU, and product 7 gets the name dallowe. In the last case
    // the version would add a second format parameter to the query, so it is replaced as a whole
    // by "unknown".
    const FormCase cases[] = {
        {1, "2.0.0", 0, "/report/?product=varnel&version=2.0.0&format=VST3"},
        {0, "1.2.3", 1, "/report/?product=morvel&version=1.2.3&format=AU"},
        {7, "2.0.0", 0, "/report/?product=dallowe&version=2.0.0&format=VST3"},
        {1, "2.0.0&format=AU", 0, "/report/?product=varnel&version=unknown&format=VST3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(buildPrivateFormUrl(c.product, c.version, c.format),
                  std::string(TOVIN_TEST_SITE_URL) + c.pathAndQuery)
            << "product " << c.product << ", version " << c.version;
    }
}

TEST(ReportLinks, MailAndProductPage) {
    EXPECT_EQ(buildMailLink(), std::string("mailto:") + TOVIN_TEST_SUPPORT_EMAIL);
    // The function takes no product, so the page is the same for every caller.
    EXPECT_EQ(buildProductPageUrl(), std::string(TOVIN_TEST_SITE_URL) + "/#/plugins/varnel");
}

} // namespace
} // namespace tovin
