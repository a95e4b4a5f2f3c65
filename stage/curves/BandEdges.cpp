/*
 * Converts Q to an octave width, then places the edges half that width either side of the centre.
 */
#include "stage/curves/BandEdges.h"

#include <algorithm>
#include <cmath>

namespace tovin {

// Uses acosh(y) = ln(y + sqrt(y * y - 1)); q = 1 gives y = 1.5 and about 1.39 octaves.
float octaveBandwidth(float q) noexcept {
    const float x = 2.0f * q * q;
    const float y = (1.0f + x) / x;
    return std::log2(y + std::sqrt(y * y - 1.0f));
}

BandEdges bandEdges(float frequency, float q, float designRate) noexcept {
    BandEdges edges;
    edges.bandwidthOctaves = octaveBandwidth(q);
    edges.factor = std::exp2(edges.bandwidthOctaves * 0.5f);
    edges.lowerHz = std::max(0.0f, frequency / edges.factor);
    edges.upperHz = std::min(frequency * edges.factor, designRate * 0.5f);
    return edges;
}

} // namespace tovin
