#pragma once
// The processing core: owns the stage and feeds it stereo audio, while a 48 kHz copy of the same
// input drives the automatic amount analysis (every 256 samples of that stream, on the last 2048).
// The published amount is delayed to line up with the stage's latency and handed to the stage,
// together with the knob's upper half, in runs over which both are constant.
//
// Cost: the resampler's taps (1 at 48 kHz, 129 at 96 kHz, 513 at 384 kHz) per 48 kHz sample and
// channel, plus one analysis (a 2048-point and a 1024-point transform) per 256 samples at 48 kHz,
// plus the stage.
//
// Threads: not thread-safe; one thread at a time (the owner decides which). prepare() allocates and
// may be slow; reset(), process(), latency() and tail() never allocate, lock or throw.

#include <array>
#include <atomic>
#include <memory>

namespace tovin {

class StageRunListener;

class ProcessingCore {
public:
    // The longest stretch handed to the stage at once.
    static constexpr int maxChunk = 2048;

    ProcessingCore();
    ~ProcessingCore();
    ProcessingCore(const ProcessingCore&) = delete;
    ProcessingCore& operator=(const ProcessingCore&) = delete;

    // Rate must be exactly one of supportedSampleRates and blockSize > 0. Builds a new stage and
    // analysis path; on any failure (including an exception from the stage) returns false and
    // leaves the core unprepared. On success the core is reset.
    bool prepare(double sampleRate, int blockSize) noexcept;

    // Clears every history (resampler, analysis, amount delay) and resets the stage. Only acts
    // when prepared.
    void reset() noexcept;

    bool isPrepared() const noexcept;

    // The stage's latency in samples when prepared, else 0.
    int latency() const noexcept;

    // One second plus the latency, in samples, when prepared, else 0.
    int tail() const noexcept;

    // min(prepared block size, maxChunk) when prepared, else 0.
    int chunkLimit() const noexcept;

    // Processes count stereo frames. amount is the normalised knob value (the engine passes 0.5..1);
    // its upper half becomes the stage's intensity. All four arrays must hold count samples. An
    // unprepared core writes silence.
    void process(std::array<const float*, 2> in, std::array<float*, 2> out, int count,
                 double amount) noexcept;

    // The amount the analysis published last (0..0.6; 0 after reset), before the delay and the
    // 5/3 scaling.
    double heldAmount() const noexcept;

    // The automatic amount the stage applied at the end of the last process call (0..1, after the
    // delay and the scaling; 0 after reset), for an editor to show. Any thread: one atomic load.
    double appliedAutomaticAmount() const noexcept { return appliedAutomatic.load(std::memory_order_relaxed); }

    // Optional observer of the runs handed to the stage; null to remove. Not owned.
    void setStageRunListener(StageRunListener* listener) noexcept;

private:
    class State;
    std::unique_ptr<State> state;
    StageRunListener* listener = nullptr;
    std::atomic<double> appliedAutomatic{0.0};
    static_assert(std::atomic<double>::is_always_lock_free);
};

} // namespace tovin
