#pragma once
// Tells a host that plays in real time from one that feeds "realtime" blocks as fast as it can
// (an export run through the realtime graph): the latter is not playing to anyone, so the engine
// may wait for its worker as it does for a prefetching host.
//
// It keeps the wall time at which positions were handed in, a checkpoint every 1/31 of the window
// (about the last 250 ms of audio), and compares, for every span from a checkpoint to now, the
// audio delivered with the wall time it took. A span counts as unpaced when the audio ran ahead
// of the clock by at least `leadSamples` and arrived in under half its own duration, and the whole
// window runs ahead by as much. A host in real time runs ahead by at most one host block plus its
// scheduling jitter, and one that stalled and caught up is back on schedule over the window;
// bursts average out over the longer spans. An unpaced host is ahead by everything it sent.
// Once unpaced, it stays so while some span still runs ahead by half the lead in under three
// quarters of its duration, so the mode does not flicker at the edge.
//
// Cost: a few dozen integer operations per observation. Audio thread only; prepare allocates
// nothing and may run on any thread while the audio thread is idle.

#include <array>
#include <cstdint>

namespace tovin {

class HostPace {
public:
    // windowSamples: the audio the comparison looks back over; leadSamples: how far ahead of the
    // clock the host must run to count as unpaced.
    void prepare(double sampleRate, std::uint64_t windowSamples, std::uint64_t leadSamples) noexcept;

    // Forgets every checkpoint: the next observation starts a new history, paced.
    void reset() noexcept;

    // One observation per engine call: `position` samples handed in so far, at `nowNs` on the
    // monotonic clock. True while the host is found unpaced.
    bool observe(std::uint64_t position, std::int64_t nowNs) noexcept;

    bool unpaced() const noexcept { return isUnpaced; }
    // Times observe turned unpaced, since construction.
    std::uint64_t entries() const noexcept { return entryCount; }

private:
    struct Checkpoint {
        std::uint64_t position = 0;
        std::int64_t timeNs = 0;
    };
    // Spans of 1/31 to the whole window: finer steps would only repeat the same verdict.
    static constexpr std::size_t checkpointCount = 32;

    double nanosecondsPerSample = 0.0;
    std::uint64_t spacingSamples = 1;
    double leadNs = 0.0;
    std::array<Checkpoint, checkpointCount> checkpoints{};
    std::size_t newest = 0;
    std::size_t stored = 0;
    bool isUnpaced = false;
    std::uint64_t entryCount = 0;
};

} // namespace tovin
