#include "dsp/spectral/SpectralTables.h"

#include "dsp/spectral/Finite.h"

#include "dsp/spectral/SpectralControls.h"

#include <cmath>
#include <limits>

namespace tovin {
namespace {

bool sized(std::span<const float> values, std::size_t bins) noexcept {
    return values.size() == bins && values.data() != nullptr;
}

// The checks run every frame: each loop gathers failures without branching so it vectorises.
bool unitValues(std::span<const float> values, std::size_t bins) noexcept {
    if (!sized(values, bins)) return false;
    std::uint32_t bad = 0;
    for (const float v : values) bad |= static_cast<std::uint32_t>(!((v >= 0.0f) & (v <= 1.0f)));
    return bad == 0;
}

bool smoothingValid(std::span<const SmoothingPair> pairs, std::size_t bins) noexcept {
    if (pairs.size() != bins || pairs.data() == nullptr) return false;
    std::uint32_t bad = 0;
    for (const SmoothingPair& p : pairs) {
        // b in -1..0 keeps each one-pole pass stable; +0 and -0 both pass.
        bad |= static_cast<std::uint32_t>(!((p.a >= 0.0f) & (p.a <= 1.0f) & (p.b >= -1.0f) & (p.b <= 0.0f)));
    }
    return bad == 0;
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
