#pragma once
// The processing core as the chunk mixer's processor. Owns the core, which is constructed with it;
// threads and costs are the core's own (one thread at a time, real-time safe process and reset).

#include "dsp/core/ProcessingCore.h"
#include "engine/ChunkProcessor.h"

namespace tovin {

class CoreChunkProcessor final : public ChunkProcessor {
public:
    bool prepare(double sampleRate, int blockSize) noexcept override { return core.prepare(sampleRate, blockSize); }
    void reset() noexcept override { core.reset(); }
    int latency() const noexcept override { return core.latency(); }
    int tail() const noexcept override { return core.tail(); }
    void process(std::array<const float*, 2> in, std::array<float*, 2> out, int count,
                 double amount) noexcept override {
        core.process(in, out, count, amount);
    }
    double automaticAmount() const noexcept override { return core.appliedAutomaticAmount(); }

private:
    ProcessingCore core;
};

} // namespace tovin
