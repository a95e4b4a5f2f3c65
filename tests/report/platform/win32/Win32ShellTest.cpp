#include "report/platform/win32/Win32Shell.h"

#include <gtest/gtest.h>

namespace tovin {
namespace {

// The shell's own answer for a link nothing is registered to open: an error code, not a success.
TEST(Win32Shell, ALinkNoProgramOpensIsRefused) {
    Win32Shell shell{nullptr};
    EXPECT_FALSE(shell.open("tovin-test-unregistered-scheme:nothing"));
}

} // namespace
} // namespace tovin
