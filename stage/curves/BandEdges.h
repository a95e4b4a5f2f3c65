#pragma once
// Conversion of a bell's Q to its bandwidth in octaves and to the band's edge frequencies.

namespace tovin {

struct BandEdges {
    float bandwidthOctaves = 0.0f;
    float factor = 1.0f; // 2^(bandwidth / 2): edge-to-centre frequency ratio
    float lowerHz = 0.0f;
    float upperHz = 0.0f;
};

// 2 asinh(1 / (2q)) / ln 2.
float octaveBandwidth(float q) noexcept;

// Edges at frequency / factor and frequency * factor, clamped to 0 .. designRate / 2.
BandEdges bandEdges(float frequency, float q, float designRate) noexcept;

} // namespace tovin
