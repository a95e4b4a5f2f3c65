#include "dsp/spectral/SpectralTables.h"

#include "dsp/spectral/SpectralControls.h"

#include <cmath>

namespace tovin {
namespace {

bool sized(std::span<const float> values, std::size_t bins) noexcept {
    return values.size() == bins && values.data() != nullptr;
}

bool unitValues(std::span<const float> values, std::size_t bins) noexcept {
    if (!sized(values, bins)) return false;
    for (const float v : values) {
        if (!inUnitRange(v)) return false;
    }
    return true;
}

bool smoothingValid(std::span<const SmoothingPair> pairs, std::size_t bins) noexcept {
    if (pairs.size() != bins || pairs.data() == nullptr) return false;
    for (const SmoothingPair& p : pairs) {
        // b in -1..0 keeps each one-pole pass stable; +0 and -0 both pass.
        if (!inUnitRange(p.a) || !(p.b >= -1.0f && p.b <= 0.0f)) return false;
    }
    return true;
}

} // namespace

bool weightsValid(std::span<const float> weights, std::size_t bins) noexcept {
    if (!sized(weights, bins)) return false;
    for (const float v : weights) {
        if (!std::isfinite(v) || v < 0.0f) return false;
    }
    return true;
}

bool resonanceTablesValid(const ResonanceTables& tables, std::size_t bins) noexcept {
    return smoothingValid(tables.detailSmoothing, bins) && smoothingValid(tables.envelopeSmoothing, bins) &&
           unitValues(tables.attack, bins) && unitValues(tables.release, bins) &&
           weightsValid(tables.binExponent, bins) && weightsValid(tables.binWeight, bins);
}

} // namespace tovin
