#pragma once
// Runs the chunk mixer (and through it the processing core) for the effect, in one of two modes:
//
// - inline: on the caller's thread inside processFloat/processDouble (offline rendering, and
//   whenever no worker runs);
// - threaded: the audio thread only writes input history and queues jobs; a worker thread owned by
//   the engine merges the jobs into runs of up to 2048 samples and processes them. The audio thread
//   reads the results `lookaheadSamples` later; when they are late it fades (5 ms, FallbackFade)
//   to the input delayed by the same amount, and back when they arrive.
//
// Both modes delay by totalLatency() = core latency + look-ahead, so the latency reported to the host
// does not depend on the mode, and for the same input both produce the same samples.
//
// The threaded engine never stays dry on its own account. After an overrun (the worker so far
// behind that input could not be queued) it starts a new generation at the next chunk, as a reset
// does but keeping the latency and the fade: the core is reset and primed with the input just
// before, so processed audio is heard again one look-ahead later. And a host that hands in
// realtime blocks far faster than real time (an export through its realtime graph) is not playing
// to anyone: HostPace finds it, and the engine then waits for its worker as for a prefetching host.
//
// Threads: prepare, setThreaded and destruction on the host's main thread; processFloat,
// processDouble and setPrefetch on the audio thread; reset on either, never concurrently with
// processing. The audio thread never allocates or locks; in realtime mode it never waits, reads
// the clock without entering the kernel, and makes a system call (a wake) only when the worker
// sleeps and a job worth running (minJobLength() samples, or input the host waits for) has
// accumulated. In prefetch mode, and for an unpaced host, it waits for the worker, up to a deadline.
//
// Both threads flush subnormal numbers to zero while they process (DenormalGuard): the audio thread
// for the duration of each call, restoring the host's mode on return, the worker for its lifetime.

#include "engine/ChunkMixer.h"
#include "engine/ChunkProcessor.h"
#include "engine/DenormalGuard.h"
#include "engine/EngineJob.h"
#include "engine/FallbackFade.h"
#include "engine/FrameDelay.h"
#include "engine/HostPace.h"
#include "engine/ProgressSemaphore.h"
#include "engine/WorkerThread.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tovin {

class AudioEngine {
public:
    using FloatInputs = std::array<const float*, 2>;
    using FloatOutputs = std::array<float*, 2>;
    using DoubleInputs = std::array<const double*, 2>;
    using DoubleOutputs = std::array<double*, 2>;

    // A prefetching host renders ahead of time, so waiting for the worker is allowed, but a hung
    // worker must not hang the host: this bounds the waits of one host block.
    static constexpr std::int64_t prefetchWaitNs = 2'000'000'000;

    // With the processing core as its processor.
    AudioEngine();
    // With another processor (tests, tools); must not be null.
    explicit AudioEngine(std::unique_ptr<ChunkProcessor> processor) noexcept;
    // Stops and joins the worker first.
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Main thread. Stops the worker, then sizes everything for the rate (one of supportedSampleRates,
    // 22050 to 384000), the host's largest block (1 to 65536) and 1 or 2 channels. Always ends inline
    // and reset; false (unprepared) on unsupported values, a failing processor or allocation failure.
    bool prepare(double sampleRate, std::int32_t maxBlockSize, std::int32_t channels) noexcept;

    // Starts over at the current position: clears delays, fallback and overrun, and invalidates
    // queued work (the worker skips it and resets the mixer before the next job). Frees nothing.
    void reset() noexcept;

    // Main thread. Starts (true) or stops and joins (false) the worker; the engine is reset either
    // way. False when unprepared or when the thread cannot be created (the engine stays inline).
    bool setThreaded(bool on) noexcept;

    bool prepared() const noexcept { return isPrepared; }
    bool threaded() const noexcept { return isThreaded; }
    // Only meaningful when prepared.
    std::int64_t totalLatency() const noexcept { return std::int64_t{coreLatencySamples} + lookaheadSamples; }
    std::int64_t totalTail() const noexcept { return std::int64_t{coreTailSamples} + lookaheadSamples; }

    // Audio thread, every block: the host's process mode is prefetch, so a threaded engine waits
    // for the worker instead of falling back to dry.
    void setPrefetch(bool on) noexcept { prefetch = on; }

    // Audio thread. count samples from inputs (a null channel reads as silence) to outputs (a null
    // channel is not written); amount is the normalised knob value, bypass the power switch.
    // deadlineNs bounds prefetch waits on the monotonic clock; 0 means prefetchWaitNs from now.
    void processFloat(const FloatInputs& inputs, const FloatOutputs& outputs, std::int32_t count, double amount,
                      bool bypass, std::int64_t deadlineNs) noexcept;
    void processDouble(const DoubleInputs& inputs, const DoubleOutputs& outputs, std::int32_t count, double amount,
                       bool bypass, std::int64_t deadlineNs) noexcept;

    // The chunk mixer on its own. Only while inline: the worker owns it otherwise.
    bool prepareMixer(double sampleRate, int blockSize, int channels) noexcept {
        return mixer.prepare(sampleRate, blockSize, channels);
    }
    void resetMixer() noexcept { mixer.reset(); }
    void runMixer(DoubleInputs in, DoubleOutputs out, int count, double amount, bool bypass) noexcept {
        const DenormalGuard flushSubnormals;
        mixer.run(in, out, count, amount, bypass);
    }

    // The worker failed to keep up (or could not start). A threaded engine clears it at its next
    // chunk, when it starts over; an inline one at the next reset.
    bool overrun() const noexcept { return overrunFlag.load(); }

    // Audio thread: the host was last found feeding realtime blocks unpaced (see HostPace).
    bool waitingForUnpacedHost() const noexcept { return pace.unpaced(); }

    // How often the threaded engine fell short, counted since construction (resets keep them), for
    // soak tests and diagnostics. Any thread; each value on its own, not a snapshot of all three.
    struct Counters {
        std::uint64_t lateSamples = 0; // output samples that fell back to dry: the worker was late
        std::uint64_t fallbacks = 0;   // times the output went from processed to fallback
        std::uint64_t overruns = 0;    // times the worker fell so far behind that its work was dropped
        std::uint64_t unpacedEntries = 0; // times a realtime host was found unpaced, so the engine waited
    };
    Counters counters() const noexcept;

    // The automatic amount the processor applies now (0..1), for the editor; any thread, no lock.
    double automaticAmount() const noexcept { return processor->automaticAmount(); }

    // Sizes derived by prepare.
    int lookaheadLength() const noexcept { return lookaheadSamples; }
    int minJobLength() const noexcept { return minJobSamples; }
    int maxChunkLength() const noexcept { return maxChunkSamples; }
    int rampLength() const noexcept { return mixer.rampLength(); }
    int processorLatency() const noexcept { return coreLatencySamples; }
    std::int64_t historyLength() const noexcept { return static_cast<std::int64_t>(historySamples); }
    std::int64_t jobCapacity() const noexcept { return static_cast<std::int64_t>(jobSlots); }

    // Samples handed in since preparation (audio thread), and processed by the worker so far.
    std::uint64_t inputPosition() const noexcept { return position; }
    std::uint64_t processedUpTo() const noexcept { return processedPosition.load(); }

    // Test hook: the clock HostPace reads instead of the monotonic one (null restores it), so a test
    // can stand for a host that plays in real time without taking real time.
    using PaceClock = std::int64_t (*)() noexcept;
    void setPaceClockForTesting(PaceClock clock) noexcept { paceClock = clock != nullptr ? clock : defaultPaceClock; }

    // Test hooks. pauseWorkerForTesting parks the worker at the top of its loop, where it looks
    // busy to the audio thread (no sleep announced), and returns once it is parked; false if no
    // worker runs. resumeWorkerForTesting lets it go on.
    bool pauseWorkerForTesting() noexcept;
    void resumeWorkerForTesting() noexcept;

private:
    template <typename Sample>
    void process(const std::array<const Sample*, 2>& inputs, const std::array<Sample*, 2>& outputs, std::int32_t count,
                 double amount, bool bypass, std::int64_t deadlineNs) noexcept;
    // Queues one chunk of hostIn; with waitForWorker, waits (up to the deadline) for room and for
    // the chunk to be processed, as for a prefetching host.
    void queueChunk(int n, double amount, bool bypass, bool waitForWorker, std::int64_t deadlineNs) noexcept;
    // After an overrun: a new generation from the current position, primed with the input before
    // it. False (still overrun) while the job ring has no room for it.
    bool resynchronise(double amount, bool bypass) noexcept;
    void writeHistory(std::uint64_t start, int n) noexcept;
    void pushJob(std::uint64_t start, int n, double amount, bool bypass) noexcept;
    // Sets the overrun flag, counting it when it was not set yet.
    void markOverrun() noexcept;
    // The oldest input the worker may still read for the current generation.
    std::uint64_t oldestNeeded() const noexcept;
    bool hasRoom(std::uint64_t end) const noexcept;
    void observePace() noexcept;
    // n host samples from offset into hostIn, in double precision; null channels and non-finite
    // samples read as 0.
    template <typename Sample>
    void readHostInput(const std::array<const Sample*, 2>& inputs, int offset, int n) noexcept;
    template <typename Sample>
    void writeInline(const std::array<Sample*, 2>& outputs, int offset, int n) noexcept;
    template <typename Sample>
    void writeThreaded(const std::array<Sample*, 2>& outputs, int offset, int n) noexcept;

    // prepare's steps: the new buffers, built whole before any old one is replaced; and every
    // position back to the start.
    bool allocateBuffers(std::uint64_t history, std::uint64_t slots) noexcept;
    void rewindPositions() noexcept;

    void resetSteps() noexcept;
    void stopWorker() noexcept;
    void wakeWorker() noexcept;
    // Wakes the worker only when the queue up to end holds a job worth running, or flush is set.
    void notifyWorker(std::uint64_t end, bool flush) noexcept;
    static std::int64_t defaultPaceClock() noexcept;
    static void workerEntry(void* self) noexcept;
    void workerLoop() noexcept;
    // Sleeps on wakeCounter (last seen as `seen`) unless stillIdle() turns false after the sleep is
    // announced; the announcement is what lets the audio thread skip needless wakes.
    template <typename Predicate>
    void workerSleep(std::uint64_t seen, Predicate stillIdle) noexcept;
    // Jobs the worker may run as one: consecutive, of one generation and the same controls, and no
    // longer than the mixer's chunk together. next is the first job not merged.
    struct Run {
        std::uint64_t next;
        std::uint64_t end;
        int samples;
    };
    Run mergeRun(std::uint64_t first, std::uint64_t written) const noexcept;
    // Drops a job of an old generation (or one queued after an overrun) without processing it.
    void skipJob(const EngineJob& job, std::uint64_t slot) noexcept;
    void runJobs(std::uint64_t first, std::uint64_t next, std::uint64_t end, std::uint64_t& lastGeneration) noexcept;

    // Keeps the writers' and the worker's atomics on separate cache lines (64 bytes on the x86-64
    // processors the plug-in runs on), so one side's stores do not stall the other's loads.
    static constexpr std::size_t cacheLineBytes = 64;

    // pauseState: the test hook's handshake with the worker.
    static constexpr std::uint64_t workerRunning = 0;
    static constexpr std::uint64_t pauseRequested = 1;
    static constexpr std::uint64_t workerParked = 2;

    std::unique_ptr<ChunkProcessor> processor;
    // The worker's while it runs, the caller's otherwise.
    ChunkMixer mixer;

    // Set by prepare and setThreaded (main thread, no worker running); read-only to the worker.
    bool isPrepared = false;
    bool isThreaded = false;
    int channelCount = 1;
    int maxChunkSamples = 0;
    int lookaheadSamples = 0;
    int minJobSamples = 0;
    int coreLatencySamples = 0;
    int coreTailSamples = 0;
    // Input a new generation is given before its first output sample after an overrun: twice the
    // core's latency covers every frame that reaches that sample.
    int primeSamples = 0;
    std::uint64_t historySamples = 1;
    std::uint64_t jobSlots = 1;

    // Shared through the atomics below: the audio thread writes a job and its input, then
    // publishes writeIndex; the worker writes the processed samples, then publishes processedPosition.
    std::vector<EngineJob> jobs;
    std::array<std::vector<double>, 2> inputHistory;
    std::array<std::vector<double>, 2> wetHistory;

    // Audio thread only.
    bool prefetch = false;
    std::array<std::vector<double>, 2> hostIn;
    std::array<std::vector<double>, 2> hostOut;
    std::array<double, 2> heldWet{};
    FrameDelay lookaheadDelay;
    FrameDelay fallbackDelay;
    FallbackFade fade;
    HostPace pace;
    PaceClock paceClock = defaultPaceClock;
    std::uint64_t position = 0;
    std::uint64_t resetPosition = 0;   // the output is silent for the look-ahead after it
    std::uint64_t generationStart = 0; // the current generation's first input
    std::uint64_t generationFirstJob = 0;
    std::uint64_t wetValidFrom = 0; // processed samples of earlier input belong to another generation

    // Worker only.
    std::array<std::vector<double>, 2> workerIn;
    std::array<std::vector<double>, 2> workerOut;

    // All accesses are sequentially consistent, and must stay so: the sleep announcement
    // (workerSleeping, then wakeCounter) and the coalesced progress posts (processedPosition, then
    // the semaphore's posted flag) are store-then-load handshakes between the two threads, which
    // acquire and release alone do not order; a weaker order loses wakes.
    //
    // Written by the audio thread (and the main thread while no worker runs)...
    alignas(cacheLineBytes) std::atomic<std::uint64_t> writeIndex{0};
    std::atomic<std::uint64_t> flushPosition{0};
    std::atomic<std::uint64_t> resetGeneration{1};
    std::atomic<std::uint64_t> wakeCounter{0};
    std::atomic<bool> stopFlag{true};
    std::atomic<bool> overrunFlag{false};
    bool lateBefore = false; // audio thread: the previous output sample fell back
    std::atomic<std::uint64_t> lateSampleCount{0};
    std::atomic<std::uint64_t> fallbackCount{0};
    std::atomic<std::uint64_t> overrunCount{0};
    std::atomic<std::uint64_t> unpacedEntryCount{0};
    // ...and by the worker.
    alignas(cacheLineBytes) std::atomic<std::uint64_t> readIndex{0};
    std::atomic<std::uint64_t> consumedPosition{0};
    std::atomic<std::uint64_t> processedPosition{0};
    std::atomic<bool> workerSleeping{false};
    alignas(cacheLineBytes) ProgressSemaphore progress;
    std::atomic<std::uint64_t> pauseState{workerRunning};

    WorkerThread workerThread;
};

} // namespace tovin
