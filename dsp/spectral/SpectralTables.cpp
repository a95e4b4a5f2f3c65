/*
 * Validates per-bin tables: each check first confirms the entry count and non-null storage, then
 * scans the values. Range-limited tables share one four-lane scan, which handles interleaved
 * smoothing pairs through alternating limits, while weights need only be finite and not negative.
 */
#include "dsp/spectral/SpectralTables.h"

#include "dsp/simd/Lanes.h"
#include "dsp/spectral/Finite.h"
#include "dsp/spectral/SpectralControls.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tovin {
namespace {

// Null storage fails even when bins is 0.
bool sized(std::span<const float> values, std::size_t bins) noexcept {
    return values.size() == bins && values.data() != nullptr;
}

// The checks run every frame: lo[i % 4] <= v[i] <= hi[i % 4] for every value, four at a time and
// without branching (a NaN fails both comparisons).
using simd::Float4;
using simd::Int4;

bool withinBounds(const float* values, std::size_t count, Float4 lo, Float4 hi) noexcept {
    Int4 bad{};
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const Float4 v = simd::load<Float4>(values + i);
        // Inverting the passing test, rather than testing for v < lo or v > hi, is what catches
        // NaN. A failed lane stays set to the end.
        bad |= ~((v >= lo) & (v <= hi));
    }
    std::uint32_t any = static_cast<std::uint32_t>(bad[0] | bad[1] | bad[2] | bad[3]);
    // i is a multiple of 4 here, so i % 4 continues the lane pattern: with 6 values, index 4 is
    // tested against lane 0 and index 5 against lane 1.
    for (; i < count; ++i) {
        const float v = values[i];
        any |= static_cast<std::uint32_t>(!((v >= lo[i % 4]) & (v <= hi[i % 4])));
    }
    return any == 0;
}

bool unitValues(std::span<const float> values, std::size_t bins) noexcept {
    if (!sized(values, bins)) return false;
    return withinBounds(values.data(), values.size(), Float4{0.0f, 0.0f, 0.0f, 0.0f}, Float4{1.0f, 1.0f, 1.0f, 1.0f});
}

bool smoothingValid(std::span<const SmoothingPair> pairs, std::size_t bins) noexcept {
    if (pairs.size() != bins || pairs.data() == nullptr) return false;
    // Reading the pairs as a run of floats a, b, a, b needs a struct without padding; even lanes
    // then hold a and odd lanes b.
    static_assert(sizeof(SmoothingPair) == 2 * sizeof(float));
    // a in 0..1, and b in -1..0, which keeps each one-pole pass stable; +0 and -0 both pass.
    return withinBounds(reinterpret_cast<const float*>(pairs.data()), 2 * pairs.size(),
                        Float4{0.0f, -1.0f, 0.0f, -1.0f}, Float4{1.0f, 0.0f, 1.0f, 0.0f});
}

} // namespace

bool weightsValid(std::span<const float> weights, std::size_t bins) noexcept {
    return sized(weights, bins) && allFiniteNonNegative(weights);
}

bool resonanceTablesValid(const ResonanceTables& tables, std::size_t bins) noexcept {
    return smoothingValid(tables.detailSmoothing, bins) && smoothingValid(tables.envelopeSmoothing, bins) &&
           unitValues(tables.attack, bins) && unitValues(tables.release, bins) &&
           weightsValid(tables.binExponent, bins) && weightsValid(tables.binWeight, bins);
}

} // namespace tovin
