/*
 * Runs a table of addresses through Session::isAcceptedDownloadAddress() and compares each verdict
 * with the expected one, including an address that Session::productPageAddress() builds itself.
 */
#include "update/Session.h"

#include <gtest/gtest.h>

#include "update/UpdateSettings.h"

namespace tovin::updates {
namespace {

const std::string prefix(settings::productPagePrefix);

TEST(DownloadAddress, OnlyProductPagesOfTheMakersSite) {
    // The whole address may be 100 characters long, prefix included; 101 is refused. A name must
    // follow the unchanged prefix directly, and upper case, a slash, a query, a space or a line
    // break spoils it.
    struct Case {
        std::string address;
        bool accepted;
    } cases[] = {
        {prefix + "varnel", true},
        {Session::productPageAddress("varnel"), true},
        {prefix + "tovin-varnel-2", true},
        {prefix + std::string(100 - prefix.size(), 'a'), true},
        {prefix + std::string(101 - prefix.size(), 'a'), false},
        {prefix, false},
        {prefix + "Varnel", false},
        {prefix + "varnel/", false},
        {prefix + "varnel?x=1", false},
        {prefix + "varnel#", false},
        {prefix + "var nel", false},
        {prefix + "varnel\n", false},
        {"https://elsewhere.invalid/#/plugins/varnel", false},
        {prefix.substr(0, prefix.size() - 1) + "varnel", false},
        {"x" + prefix + "varnel", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Session::isAcceptedDownloadAddress(c.address), c.accepted) << c.address;
}

} // namespace
} // namespace tovin::updates
