#pragma once
// Wraps the processor in the dry/processed blend that the knob's lower half and the bypass act
// on. The dry signal is delayed by exactly the processor's latency so the blend is phase-aligned;
// changes of the processed share ramp linearly over 5 ms so that neither bypass nor the knob
// clicks. The processor keeps running while bypassed, so switching back needs no warm-up.
//
// Cost: one processor call per 2048 samples plus a few operations per sample.
// Threads: one at a time; the engine's inline path or its worker. run() and reset() are
// real-time safe; prepare() allocates.

#include "dsp/core/ProcessingCore.h"
#include "engine/ChunkProcessor.h"
#include "engine/FrameDelay.h"

#include <array>
#include <vector>

namespace tovin {

class ChunkMixer {
public:
    // The longest piece the processor is given: what the processing core is built for.
    static constexpr int maxChunkSamples = ProcessingCore::maxChunk;

    explicit ChunkMixer(ChunkProcessor& processor) noexcept : processor(processor) {}

    // Prepares the processor for the rate and min(blockSize, maxChunkSamples), sizes the buffers and
    // resets. False (mixer inactive) on an unsupported rate or channel count, a non-positive block
    // size, a failing processor or an allocation failure.
    bool prepare(double sampleRate, int blockSize, int channels) noexcept;

    // Resets the processor, the dry delay and the ramp; the next run takes its target at once.
    void reset() noexcept;

    // Processes count samples (any count; cut into pieces of the chunk size). Null inputs read as
    // silence, null outputs are not written; with one channel the right input is the left one.
    void run(std::array<const double*, 2> in, std::array<double*, 2> out, int count, double amount,
             bool bypass) noexcept;

    int chunkSize() const noexcept { return chunkSamples; }
    int latency() const noexcept { return coreLatencySamples; }
    int tail() const noexcept { return coreTailSamples; }
    int rampLength() const noexcept { return rampLengthSamples; }
    // Current share of the processed signal, 0 (dry) to 1.
    double mix() const noexcept { return mixCurrent; }

    // Samples in the 5 ms ramp at a rate: rounded to the nearest sample, at least one.
    static int rampLengthFor(double sampleRate) noexcept;

private:
    // Sets the blend's target; a new target starts a ramp from wherever the blend is now.
    void rampTowards(double target) noexcept;
    // One piece of at most chunkSamples: through the processor, then blended with the delayed dry.
    void runPiece(const std::array<const double*, 2>& sources, const std::array<double*, 2>& out, int offset, int n,
                  double coreAmount) noexcept;

    ChunkProcessor& processor;
    int chunkSamples = 0;
    int mixChannels = 1;
    int coreLatencySamples = 0;
    int coreTailSamples = 0;
    int rampLengthSamples = 1;
    std::vector<float> coreInL, coreInR, coreOutL, coreOutR;
    std::vector<StereoFrame> dryFrames;
    FrameDelay dryDelay;
    int rampRemainingSamples = 0;
    double mixCurrent = 0.0;
    double mixStep = 0.0;
    double mixTarget = 0.0;
    bool rampStarted = false;
};

} // namespace tovin
