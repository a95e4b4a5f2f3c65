/*
 * Checks the slug rule on literal strings, and the request that describes the running build.
 */
#include "update/UpdateRequest.h"

#include <gtest/gtest.h>

namespace tovin::updates {
namespace {

// A slug has 1 to 64 lowercase letters, digits or hyphens, with hyphens only singly and between
// other characters. So 64 letters pass and 65 fail, as do the two UTF-8 bytes of an accented
// letter.
TEST(UpdateRequest, SlugRule) {
    struct Case {
        std::string slug;
        bool valid;
    } cases[] = {
        {"varnel", true},
        {"a", true},
        {"tovin-varnel-2", true},
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"", false},
        {"-varnel", false},
        {"varnel-", false},
        {"var--nel", false},
        {"Varnel", false},
        {"var nel", false},
        {"var/nel", false},
        {"var.nel", false},
        {"var_nel", false},
        {"var\xC3\xA9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidSlug(c.slug), c.valid) << c.slug;
}

TEST(UpdateRequest, RunningBuildIsValid) {
    UpdateRequest request = runningBuildRequest();
    EXPECT_TRUE(isValidSlug(request.slug));
    EXPECT_EQ(request.slug, "varnel");
    EXPECT_EQ(request.version, (VersionTriple{2, 0, 0}));
    EXPECT_EQ(request.sequence, 2u);
    EXPECT_FALSE(request.beta);
}

} // namespace
} // namespace tovin::updates
