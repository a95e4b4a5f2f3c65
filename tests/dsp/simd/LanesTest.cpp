#include "dsp/simd/Lanes.h"

#include "dsp/simd/CpuFeatures.h"
#include "dsp/simd/Width.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tovin::simd {
namespace {

// The butterflies broadcast twiddles and scales with splat; V{} + x would turn -0 into +0 and
// change the sign of zero results in some bins.
TEST(Lanes, SplatPutsTheSameBitsInEveryLane) {
    const float floats[] = {-0.0f, 0.0f, 1.5f, -std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity()};
    for (const float x : floats) {
        const Float4 v = splat<Float4>(x);
        for (std::size_t l = 0; l < lanes<Float4>; ++l)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(v[l]), std::bit_cast<std::uint32_t>(x)) << x << " lane " << l;
    }
    const double doubles[] = {-0.0, 0.0, -2.25, std::numeric_limits<double>::denorm_min()};
    for (const double x : doubles) {
        const Double2 v = splat<Double2>(x);
        for (std::size_t l = 0; l < lanes<Double2>; ++l)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(v[l]), std::bit_cast<std::uint64_t>(x)) << x << " lane " << l;
    }
    EXPECT_EQ(std::bit_cast<std::uint32_t>(splat<float>(-0.0f)), 0x80000000u);
}

TEST(Lanes, LoadAndStoreNeedNoAlignment) {
    alignas(16) float buffer[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const Float4 v = load<Float4>(buffer + 1);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[3], 4.0f);
    store(buffer + 5, v);
    EXPECT_EQ(buffer[5], 1.0f);
    EXPECT_EQ(buffer[8], 4.0f);
    EXPECT_EQ(buffer[4], 4.0f);
}

// The width objects take at prepare: wide exactly where the processor query allows AVX2, and
// narrow while the tests hold everything to the baseline.
TEST(Width, WidestFollowsTheProcessorQuery) {
    EXPECT_EQ(widest() == Width::wide, cpu::hasAvx2());
    cpu::useBaselineOnly(true);
    EXPECT_EQ(widest(), Width::narrow);
    cpu::useBaselineOnly(false);
}

} // namespace
} // namespace tovin::simd
