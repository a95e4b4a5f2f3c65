#pragma once
// What the chunk mixer runs: a stereo single-precision processor with a fixed latency, driven in
// pieces of at most 2048 samples. The engine's own is the processing core (CoreChunkProcessor);
// tests and tools may supply another with known behaviour.
//
// Threads: one at a time (the engine decides which). process() and reset() never allocate, lock
// or throw; prepare() may allocate and reports failure as false.

#include <array>

namespace tovin {

class ChunkProcessor {
public:
    virtual ~ChunkProcessor() = default;

    // On failure the processor is unprepared.
    virtual bool prepare(double sampleRate, int blockSize) noexcept = 0;
    virtual void reset() noexcept = 0;
    // Latency and tail in samples; 0 when unprepared.
    virtual int latency() const noexcept = 0;
    virtual int tail() const noexcept = 0;
    // count <= the prepared block size; amount is the normalised knob value, 0.5..1.
    virtual void process(std::array<const float*, 2> in, std::array<float*, 2> out, int count,
                         double amount) noexcept = 0;
    // The automatic amount applied at the end of the last process call (0..1); any thread.
    virtual double automaticAmount() const noexcept { return 0.0; }
};

} // namespace tovin
