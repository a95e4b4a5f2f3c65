/*
 * Checks that opening the product page hands the shell exactly one link, and the same one whether
 * the shell accepts or refuses it.
 */
#include "report/openProductPage.h"

#include "ReportFakes.h"

#include <gtest/gtest.h>

#include <string>

namespace tovin {
namespace {

TEST(openProductPage, HandsTheProductPageToTheShellWhetherOrNotItOpens) {
    for (const bool accepts : {true, false}) {
        test::RecordingShell shell{accepts};
        openProductPage(shell);
        EXPECT_EQ(shell.links, std::vector<std::string>{std::string(TOVIN_TEST_SITE_URL) + "/#/plugins/varnel"});
    }
}

} // namespace
} // namespace tovin
