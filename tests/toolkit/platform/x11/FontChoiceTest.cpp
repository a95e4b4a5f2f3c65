// The interface font: the first family of a preference list that is really installed, not the
// substitute fontconfig offers for any name.

#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "tests/toolkit/platform/x11/FontCacheRelease.h"
#include "toolkit/platform/x11/FontChoice.h"

namespace tovin::x11 {
namespace {

TEST(FontChoice, SkipsFamiliesThatAreNotInstalled) {
    // DejaVu Sans comes with the build's packages; the first name exists nowhere.
    constexpr std::array<std::string_view, 2> preference = {"Tovin No Such Family", "DejaVu Sans"};
    EXPECT_EQ(firstInstalledFamily(preference), "DejaVu Sans");
    constexpr std::array<std::string_view, 1> none = {"Tovin No Such Family"};
    EXPECT_EQ(firstInstalledFamily(none), "sans-serif");
    EXPECT_FALSE(interfaceFontFamily().empty());
}

} // namespace
} // namespace tovin::x11
