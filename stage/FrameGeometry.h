#pragma once
// Frame geometry handed from preparation to the asset builder.

#include <cstdint>

namespace tovin {

struct FrameGeometry {
    double sampleRate = 0.0;
    std::uint64_t frameSize = 0;     // analysis frame length n; the tables have n + 1 bins
    std::uint64_t transformSize = 0; // zero-padded transform length
    std::uint64_t hop = 0;
    std::uint32_t overlap = 0;            // frameSize / hop
    float binScale = 0.0f;                // normaliser of the smoothing rates, per bin count
    std::uint32_t designOversampling = 0; // band curves are designed at this multiple of the rate
    std::uint32_t transformRatio = 0;     // transformSize / frameSize
    std::uint64_t channels = 0;
    std::uint64_t maxBlock = 0;
    std::uint64_t firstFrameOffset = 0; // sample count of the first frame, at most hop
};

} // namespace tovin
