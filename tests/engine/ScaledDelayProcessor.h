#pragma once
// A processor with behaviour the tests can predict exactly: each channel comes out delayed by
// `latencySamples` and scaled by -amount, so processed and dry audio always differ and the amount
// handed over is visible in the output. It stalls on command, as a worker that loses the processor
// for a while does. It also logs its calls (resets and the first input sample
// and length of each process call) into a fixed array, so logging never allocates.

#include "engine/ChunkProcessor.h"

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace tovin::test {

struct ProcessorCall {
    bool reset = false;
    int count = 0;
    double amount = 0.0;
    float firstLeft = 0.0f;
    bool rightMatchesLeft = true;
};

class ScaledDelayProcessor final : public ChunkProcessor {
public:
    static constexpr int defaultLatency = 64;
    static constexpr int logCapacity = 4096;

    explicit ScaledDelayProcessor(int latencySamples = defaultLatency, bool failPrepare = false)
        : latencySamples(latencySamples), failPrepare(failPrepare) {}

    bool prepare(double, int blockSize) noexcept override {
        prepared = !failPrepare;
        maxBlock = blockSize;
        try {
            delay[0].assign(static_cast<std::size_t>(latencySamples) + 1, 0.0f);
            delay[1].assign(static_cast<std::size_t>(latencySamples) + 1, 0.0f);
        } catch (...) {
            prepared = false;
        }
        index = 0;
        return prepared;
    }

    void reset() noexcept override {
        for (auto& line : delay) std::fill(line.begin(), line.end(), 0.0f);
        index = 0;
        log({true, 0, 0.0, 0.0f, true});
    }

    int latency() const noexcept override { return prepared ? latencySamples : 0; }
    int tail() const noexcept override { return prepared ? latencySamples + 100 : 0; }

    void process(std::array<const float*, 2> in, std::array<float*, 2> out, int count,
                 double amount) noexcept override {
        while (stalled.load()) std::this_thread::yield();
        bool same = true;
        for (int i = 0; i < count; ++i) same = same && in[0][i] == in[1][i];
        log({false, count, amount, count > 0 ? in[0][0] : 0.0f, same});
        const std::size_t size = delay[0].size();
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < 2; ++c) {
                delay[c][index] = in[c][i];
                out[c][i] = static_cast<float>(-amount * delay[c][(index + 1) % size]);
            }
            index = (index + 1) % size;
        }
    }

    // Any thread: from the next call on, process does not return until release().
    void stall() noexcept { stalled.store(true); }
    void release() noexcept { stalled.store(false); }

    // Safe to read once the engine's worker is stopped or parked.
    int callCount() const noexcept { return calls.load(); }
    const ProcessorCall& call(int i) const noexcept { return callLog[static_cast<std::size_t>(i)]; }
    int largestBlock() const noexcept { return maxBlock; }

private:
    void log(const ProcessorCall& entry) noexcept {
        const int at = calls.load();
        if (at >= logCapacity) return;
        callLog[static_cast<std::size_t>(at)] = entry;
        calls.store(at + 1);
    }

    int latencySamples;
    bool failPrepare;
    bool prepared = false;
    int maxBlock = 0;
    std::array<std::vector<float>, 2> delay;
    std::size_t index = 0;
    std::array<ProcessorCall, logCapacity> callLog{};
    std::atomic<int> calls{0};
    std::atomic<bool> stalled{false};
};

} // namespace tovin::test
