#pragma once
// One slot of the audio thread's job ring: a stretch of input the worker is to process, with the
// controls that were current for it. Written by the audio thread before it publishes writeIndex,
// read by the worker after it sees that index.

#include <cstdint>

namespace tovin {

struct EngineJob {
    std::uint64_t start = 0;      // position of the first sample
    std::uint64_t generation = 0; // resetGeneration when queued; stale jobs are skipped
    std::int32_t count = 0;       // 1 to 2048 samples
    double amount = 0.5;          // normalised, 0..1
    bool bypass = false;
};

} // namespace tovin
