#pragma once
// The short-time framer's result codes.

#include <cstdint>

namespace tovin {

enum class FramerStatus : std::uint32_t {
    ok = 0,
    noFramer = 1,        // never prepared
    invalidGeometry = 2, // geometry rule broken or transform plan not preparable
    blockMismatch = 3,   // count above maxBlockSize, wrong span count or length, null or overlapping spans
    invalidWindow = 4,
    noCallback = 5,
    nonFiniteInput = 6,
    frameFailed = 7, // a transform, the callback or the overlap-add failed; sticky until reset
    alreadyFailed = 8,
    reserved9 = 9,        // never returned; kept so the engine's mapping stays total
    reserved10 = 10,      // never returned
    counterOverflow = 11, // the 64-bit sample counter would overflow
};

} // namespace tovin
