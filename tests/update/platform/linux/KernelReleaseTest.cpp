/*
 * Feeds literal kernel release strings to parseKernelRelease and compares the triple, or its
 * absence.
 */
#include "update/platform/linux/KernelRelease.h"

#include <gtest/gtest.h>

namespace tovin::updates {
namespace {

// Major and minor are required; a missing patch reads as 0, so 5.10-rc1 gives 5.10.0. Text after
// the numbers is ignored. A number must fit 32 bits: 4294967295 passes, one more gives nullopt.
TEST(KernelRelease, ReadsMajorMinorPatch) {
    struct Case {
        const char* release;
        std::optional<VersionTriple> version;
    } cases[] = {
        {"6.1.0-18-amd64", VersionTriple{6, 1, 0}},
        {"5.15.133.1-microsoft-standard-WSL2", VersionTriple{5, 15, 133}},
        {"6.8.12", VersionTriple{6, 8, 12}},
        {"5.10-rc1", VersionTriple{5, 10, 0}},
        {"4.19", VersionTriple{4, 19, 0}},
        {"4294967295.0.0", VersionTriple{4294967295u, 0, 0}},
        {"4294967296.0.0", std::nullopt},
        {"6", std::nullopt},
        {"6.", std::nullopt},
        {"6.x.1", std::nullopt},
        {"v6.1.0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseKernelRelease(c.release), c.version) << c.release;
}

} // namespace
} // namespace tovin::updates
