#pragma once
// cairo and fontconfig keep their font caches until the process ends; letting go of them after the
// last test leaves the leak checker of the sanitizer builds only what the code under test kept.

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace tovin::test {

class FontCacheRelease final : public ::testing::Environment {
public:
    void TearDown() override {
        cairo_debug_reset_static_data();
        FcFini();
    }
};
inline ::testing::Environment* const fontCacheRelease = ::testing::AddGlobalTestEnvironment(new FontCacheRelease);

} // namespace tovin::test
