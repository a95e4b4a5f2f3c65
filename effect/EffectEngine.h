#pragma once

#include <array>
#include <cstdint>

namespace tovin {

// The effect's hold on the audio engine: the handful of operations the lifecycle and the process
// entry need, each of which never lets an exception out. Until the signal path is linked in, no
// preparation succeeds, so the effect reports itself as not ready instead of passing audio through
// unprocessed.
class EffectEngine {
public:
    using FloatInputs = std::array<const float*, 2>;
    using FloatOutputs = std::array<float*, 2>;
    using DoubleInputs = std::array<const double*, 2>;
    using DoubleOutputs = std::array<double*, 2>;

    EffectEngine() noexcept = default;
    EffectEngine(const EffectEngine&) = delete;
    EffectEngine& operator=(const EffectEngine&) = delete;

    // Main thread. False on any failure; the engine is then unprepared.
    bool prepare(double sampleRate, std::int32_t maxBlockSize, std::int32_t channels) noexcept;
    // Clears delay lines, queues and look-ahead without freeing anything; nothing unless prepared.
    void reset() noexcept;
    // Starts (true) or stops the worker thread; false when unprepared or the thread cannot start.
    bool setThreaded(bool on) noexcept;

    bool prepared() const noexcept { return isPrepared; }
    bool threaded() const noexcept { return isThreaded; }
    std::int64_t totalLatency() const noexcept { return 0; }
    std::int64_t totalTail() const noexcept { return 0; }

    // Audio thread.
    void setPrefetch(bool on) noexcept { prefetch = on; }
    void processFloat(const FloatInputs& inputs, const FloatOutputs& outputs, std::int32_t count, double amount,
                      bool bypass, std::int64_t deadlineNs) noexcept;
    void processDouble(const DoubleInputs& inputs, const DoubleOutputs& outputs, std::int32_t count, double amount,
                       bool bypass, std::int64_t deadlineNs) noexcept;

private:
    bool isPrepared = false;
    bool isThreaded = false;
    bool prefetch = false;
};

} // namespace tovin
