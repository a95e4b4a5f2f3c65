#include "engine/AudioEngine.h"

#include "dsp/spectral/Finite.h"
#include "dsp/spectral/SetupError.h"
#include "engine/AddressWait.h"
#include "engine/CoreChunkProcessor.h"
#include "engine/DenormalGuard.h"
#include "engine/KnobAmount.h"
#include "engine/MonotonicClock.h"
#include "stage/StageLimits.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

namespace tovin {

// The audio thread relies on these never falling back to a hidden lock.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic_ref<double>::is_always_lock_free);

namespace {

// Runs the worker hands to the mixer; the processor is prepared for pieces of this size.
constexpr int runLimit = ChunkMixer::maxChunkSamples;
// The look-ahead and the batches grow with the core's frames, so they last as long at every rate:
// two frames of look-ahead (4096 samples at 48 kHz), batches of an eighth of a frame (256).
constexpr int lookaheadFrames = 2;
constexpr int minJobsPerFrame = 8;
static_assert(largestSpectralFrame() / minJobsPerFrame <= static_cast<std::uint64_t>(runLimit),
              "a batch the worker waits for must fit in one run");
// HostPace looks back over about this much audio: long enough for a host's bursts and scheduling
// jitter to average out, short enough to notice an export within a fraction of a second.
constexpr double paceWindowSeconds = 0.25;
// ...or over this many host blocks, if longer: a host with long blocks bursts a whole block at once.
constexpr std::uint64_t paceWindowBlocks = 4;

} // namespace

AudioEngine::AudioEngine() : AudioEngine(std::make_unique<CoreChunkProcessor>()) {}

AudioEngine::AudioEngine(std::unique_ptr<ChunkProcessor> processor_) noexcept
    : processor(std::move(processor_)), mixer(*processor) {}

AudioEngine::~AudioEngine() { stopWorker(); }

void AudioEngine::stopWorker() noexcept {
    stopFlag.store(true);
    wakeCounter.fetch_add(1);
    wakeAllOnAddress(wakeCounter);
    // A worker parked by the test hook waits on this word instead.
    wakeAllOnAddress(pauseState);
    workerThread.join();
    pauseState.store(workerRunning);
}

void AudioEngine::wakeWorker() noexcept {
    wakeCounter.fetch_add(1);
    // Paired with the worker's announcement: either it sees the new count before it sleeps, or
    // this sees that it sleeps. A busy worker thus costs the audio thread no system call, and
    // clearing the announcement makes it one wake per sleep, however long the worker takes to run.
    if (workerSleeping.exchange(false)) wakeOneOnAddress(wakeCounter);
}

void AudioEngine::notifyWorker(std::uint64_t end, bool flush) noexcept {
    // Each sleep and wake-up costs two context switches: waking for every small block would cost
    // more than the work. A worker that is asleep has seen everything before this job, so it only
    // sleeps on less than a minimum job, and is woken once there is one.
    if (flush || end - oldestNeeded() >= static_cast<std::uint64_t>(minJobSamples)) wakeWorker();
}

std::int64_t AudioEngine::defaultPaceClock() noexcept { return monotonicNanoseconds(); }

bool AudioEngine::prepare(double sampleRate, std::int32_t maxBlockSize, std::int32_t channels) noexcept {
    stopWorker();
    isPrepared = false;
    isThreaded = false;
    if (channels != 1 && channels != 2) return false;
    if (maxBlockSize < 1 || maxBlockSize > maxHostBlock) return false;
    if (!isSupportedSampleRate(sampleRate)) return false;

    const auto frame = static_cast<int>(spectralFrameFor(sampleRate));
    maxChunkSamples = std::min(maxBlockSize, runLimit);
    channelCount = channels;
    // Two host blocks at least: the worker gets a whole block's time for each block it is handed.
    lookaheadSamples = std::max(2 * maxBlockSize, lookaheadFrames * frame);
    minJobSamples = frame / minJobsPerFrame;

    const bool mixerReady = mixer.prepare(sampleRate, runLimit, channels);
    coreLatencySamples = mixer.latency();
    coreTailSamples = mixer.tail();
    if (!mixerReady) return false;

    // Room for the look-ahead twice over plus several host blocks, and never under two seconds,
    // so a worker that stalls briefly falls back to dry rather than overrunning.
    const std::uint64_t history = std::max<std::uint64_t>(4 * static_cast<std::uint64_t>(maxBlockSize) +
                                                              2 * static_cast<std::uint64_t>(lookaheadSamples),
                                                          2 * static_cast<std::uint64_t>(sampleRate));
    // A slot per sample in the worst case of one-sample jobs, rounded for index masking.
    const std::uint64_t slots = std::bit_ceil(2 * static_cast<std::uint64_t>(maxBlockSize) +
                                              static_cast<std::uint64_t>(lookaheadSamples) + runLimit);
    if (!allocateBuffers(history, slots)) return false;
    historySamples = history;
    jobSlots = slots;

    rewindPositions();
    primeSamples = 2 * coreLatencySamples;
    fade.prepare(mixer.rampLength());
    // An unpaced host must be found while the worker still has half the look-ahead to catch up in,
    // and a host in real time is never ahead of the clock by more than a block (at most half the
    // look-ahead) and its jitter.
    const std::uint64_t paceWindow =
        std::max(static_cast<std::uint64_t>(paceWindowSeconds * sampleRate),
                 paceWindowBlocks * static_cast<std::uint64_t>(maxBlockSize));
    pace.prepare(sampleRate, paceWindow, static_cast<std::uint64_t>(lookaheadSamples / 2));
    isPrepared = true;

    resetSteps();
    wakeCounter.fetch_add(1);
    wakeAllOnAddress(wakeCounter);
    return true;
}

bool AudioEngine::allocateBuffers(std::uint64_t history, std::uint64_t slots) noexcept {
    return attemptSetup([&] {
        std::vector<EngineJob> newJobs(slots);
        std::array<std::vector<double>, 2> newInput, newWet, newHostIn, newHostOut, newWorkerIn, newWorkerOut;
        for (int c = 0; c < 2; ++c) {
            newInput[c].assign(history, 0.0);
            newWet[c].assign(history, 0.0);
            newHostIn[c].assign(runLimit, 0.0);
            newHostOut[c].assign(runLimit, 0.0);
            newWorkerIn[c].assign(runLimit, 0.0);
            newWorkerOut[c].assign(runLimit, 0.0);
        }
        FrameDelay newLookahead;
        newLookahead.prepare(static_cast<std::size_t>(lookaheadSamples));
        FrameDelay newFallback;
        newFallback.prepare(static_cast<std::size_t>(lookaheadSamples) + static_cast<std::size_t>(coreLatencySamples));

        jobs.swap(newJobs);
        inputHistory.swap(newInput);
        wetHistory.swap(newWet);
        hostIn.swap(newHostIn);
        hostOut.swap(newHostOut);
        workerIn.swap(newWorkerIn);
        workerOut.swap(newWorkerOut);
        lookaheadDelay = std::move(newLookahead);
        fallbackDelay = std::move(newFallback);
    });
}

void AudioEngine::rewindPositions() noexcept {
    position = 0;
    resetPosition = 0;
    generationStart = 0;
    generationFirstJob = 0;
    wetValidFrom = 0;
    writeIndex.store(0);
    readIndex.store(0);
    consumedPosition.store(0);
    processedPosition.store(0);
    flushPosition.store(0);
    resetGeneration.store(1);
    progress.clear();
}

void AudioEngine::reset() noexcept {
    if (isPrepared) resetSteps();
}

void AudioEngine::resetSteps() noexcept {
    resetPosition = position;
    generationStart = position;
    wetValidFrom = position;
    generationFirstJob = writeIndex.load();
    resetGeneration.fetch_add(1);
    flushPosition.store(resetPosition);
    fade.reset();
    pace.reset();
    lateBefore = false;
    heldWet = {0.0, 0.0};
    overrunFlag.store(false);
    lookaheadDelay.clear();
    fallbackDelay.clear();
    if (!isThreaded) mixer.reset();
    wakeWorker();
}

bool AudioEngine::setThreaded(bool on) noexcept {
    if (!isPrepared) return false;
    if (isThreaded == on) return true;
    stopWorker();
    isThreaded = on;
    resetSteps();
    if (!on) return true;
    stopFlag.store(false);
    if (!workerThread.start(&AudioEngine::workerEntry, this)) {
        stopFlag.store(true);
        isThreaded = false;
        markOverrun();
        // The reset above left the mixer to the worker; inline, it is ours to reset.
        mixer.reset();
        return false;
    }
    return true;
}

bool AudioEngine::pauseWorkerForTesting() noexcept {
    if (!isThreaded || !workerThread.joinable()) return false;
    pauseState.store(pauseRequested);
    wakeCounter.fetch_add(1);
    wakeAllOnAddress(wakeCounter);
    // Looks again every millisecond, so the hook cannot hang on a wake that came before the wait.
    constexpr std::int64_t pollNs = 1'000'000;
    for (std::uint64_t state = pauseState.load(); state != workerParked; state = pauseState.load())
        waitOnAddress(pauseState, state, pollNs);
    return true;
}

void AudioEngine::resumeWorkerForTesting() noexcept {
    pauseState.store(workerRunning);
    wakeAllOnAddress(pauseState);
}

void AudioEngine::processFloat(const FloatInputs& inputs, const FloatOutputs& outputs, std::int32_t count,
                               double amount, bool bypass, std::int64_t deadlineNs) noexcept {
    process<float>(inputs, outputs, count, amount, bypass, deadlineNs);
}

void AudioEngine::processDouble(const DoubleInputs& inputs, const DoubleOutputs& outputs, std::int32_t count,
                                double amount, bool bypass, std::int64_t deadlineNs) noexcept {
    process<double>(inputs, outputs, count, amount, bypass, deadlineNs);
}

template <typename Sample>
void AudioEngine::process(const std::array<const Sample*, 2>& inputs, const std::array<Sample*, 2>& outputs,
                          std::int32_t count, double amount, bool bypass, std::int64_t deadlineNs) noexcept {
    if (count <= 0 || !isPrepared) return;
    // The worker flushes too, so both modes give the same samples.
    const DenormalGuard flushSubnormals;
    amount = sanitisedAmount(amount);
    if (isThreaded && !prefetch) observePace();
    const bool waitForWorker = isThreaded && (prefetch || pace.unpaced());
    if (deadlineNs == 0 && waitForWorker) deadlineNs = monotonicNanoseconds() + prefetchWaitNs;

    for (int offset = 0; offset < count;) {
        const int n = std::min(maxChunkSamples, count - offset);
        readHostInput(inputs, offset, n);
        if (!isThreaded) {
            mixer.run({hostIn[0].data(), hostIn[1].data()}, {hostOut[0].data(), hostOut[1].data()}, n, amount, bypass);
            writeInline(outputs, offset, n);
        } else {
            queueChunk(n, amount, bypass, waitForWorker, deadlineNs);
            writeThreaded(outputs, offset, n);
        }
        offset += n;
    }
}

void AudioEngine::observePace() noexcept {
    const bool before = pace.unpaced();
    if (pace.observe(position, paceClock()) && !before) unpacedEntryCount.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t AudioEngine::oldestNeeded() const noexcept {
    // Input the worker has not taken yet must not be overwritten; input before the generation's
    // start is only skipped, never read, so it no longer counts. Until the worker has finished a
    // job of this generation, consumedPosition may still be an older generation's (read after
    // readIndex, which the worker stores after it).
    const bool consumedThisGeneration = readIndex.load() > generationFirstJob;
    return consumedThisGeneration ? std::max(generationStart, consumedPosition.load()) : generationStart;
}

bool AudioEngine::hasRoom(std::uint64_t end) const noexcept {
    if (writeIndex.load() - readIndex.load() >= jobSlots) return false;
    return end - oldestNeeded() <= historySamples;
}

void AudioEngine::writeHistory(std::uint64_t start, int n) noexcept {
    // After a reset or an overrun this may overwrite input that a worker is still copying for a
    // run of the old generation. Release stores paired with the worker's acquire loads make that
    // harmless: a copy that reads any sample written here also sees the new generation and is
    // dropped, and what an overrun's old generation still makes of it is never heard. (On x86
    // both compile to plain moves.)
    std::uint64_t index = start % historySamples;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < channelCount; ++c)
            std::atomic_ref<double>(inputHistory[c][index]).store(hostIn[c][i], std::memory_order_release);
        index = index + 1 == historySamples ? 0 : index + 1;
    }
}

void AudioEngine::pushJob(std::uint64_t start, int n, double amount, bool bypass) noexcept {
    const std::uint64_t slot = writeIndex.load();
    jobs[slot & (jobSlots - 1)] = EngineJob{start, resetGeneration.load(), n, amount, bypass};
    writeIndex.store(slot + 1);
}

bool AudioEngine::resynchronise(double amount, bool bypass) noexcept {
    // Input before the last reset belongs to another start, so priming stops there.
    const std::uint64_t primeStart = std::max(resetPosition, position - std::min<std::uint64_t>(position, primeSamples));
    const std::uint64_t primeJobs = (position - primeStart + runLimit - 1) / runLimit;
    // Room for the priming and the chunk that follows; a worker that is still stuck leaves none.
    if (writeIndex.load() - readIndex.load() + primeJobs + 1 > jobSlots) return false;

    resetGeneration.fetch_add(1);
    generationStart = primeStart;
    generationFirstJob = writeIndex.load();
    // The priming runs through a freshly reset core: only what follows it is heard.
    wetValidFrom = position;
    for (std::uint64_t start = primeStart; start < position; start += runLimit)
        pushJob(start, static_cast<int>(std::min<std::uint64_t>(runLimit, position - start)), amount, bypass);
    overrunFlag.store(false);
    return true;
}

void AudioEngine::queueChunk(int n, double amount, bool bypass, bool waitForWorker, std::int64_t deadlineNs) noexcept {
    const std::uint64_t start = position;
    const std::uint64_t end = start + static_cast<std::uint64_t>(n);
    // Input is kept even when it cannot be queued: a new generation is primed with it.
    if (overrunFlag.load() && !resynchronise(amount, bypass)) {
        writeHistory(start, n);
        return;
    }
    if (!hasRoom(end)) {
        bool room = false;
        if (waitForWorker)
            while (!room && progress.waitUntil(deadlineNs)) room = hasRoom(end);
        if (!room && !hasRoom(end)) {
            markOverrun();
            writeHistory(start, n);
            return;
        }
    }

    writeHistory(start, n);
    pushJob(start, n, amount, bypass);
    // A waiting audio thread needs every block now, so the worker must not hold it back for batching.
    if (waitForWorker) flushPosition.store(end);
    notifyWorker(end, waitForWorker);

    if (!waitForWorker) return;
    while (processedPosition.load() < end) {
        if (!progress.waitUntil(deadlineNs)) {
            if (processedPosition.load() < end) markOverrun();
            return;
        }
    }
}

template <typename Sample>
void AudioEngine::readHostInput(const std::array<const Sample*, 2>& inputs, int offset, int n) noexcept {
    for (int c = 0; c < channelCount; ++c) {
        const Sample* const source = inputs[c];
        double* const target = hostIn[c].data();
        if (source == nullptr) {
            std::fill_n(target, n, 0.0);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            target[i] = finiteOrZero(static_cast<double>(source[offset + i]));
        }
    }
}

template <typename Sample>
void AudioEngine::writeInline(const std::array<Sample*, 2>& outputs, int offset, int n) noexcept {
    for (int i = 0; i < n; ++i) {
        const StereoFrame frame = lookaheadDelay.push({hostOut[0][i], hostOut[1][i]});
        if (outputs[0] != nullptr) outputs[0][offset + i] = static_cast<Sample>(frame.left);
        if (channelCount == 2 && outputs[1] != nullptr) outputs[1][offset + i] = static_cast<Sample>(frame.right);
    }
    position += static_cast<std::uint64_t>(n);
}

template <typename Sample>
void AudioEngine::writeThreaded(const std::array<Sample*, 2>& outputs, int offset, int n) noexcept {
    // One look per chunk: processedPosition only grows within a generation, so a sample that
    // arrives during the chunk is at worst treated as late.
    const std::uint64_t processed = processedPosition.load();
    const bool lost = overrunFlag.load();
    const std::uint64_t filledFrom = resetPosition + static_cast<std::uint64_t>(lookaheadSamples);
    const auto delay = static_cast<std::uint64_t>(lookaheadSamples);
    std::uint64_t late = 0, fallbacks = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint64_t q = position + static_cast<std::uint64_t>(i);
        const StereoFrame dryFrame = fallbackDelay.push({hostIn[0][i], hostIn[1][i]});
        if (q < filledFrom) {
            lateBefore = false;
            for (int c = 0; c < channelCount; ++c)
                if (outputs[c] != nullptr) outputs[c][offset + i] = Sample{0};
            continue;
        }
        const std::uint64_t source = q - delay;
        const bool arrived = !lost && source >= wetValidFrom && source < processed;
        if (!arrived) {
            ++late;
            if (!lateBefore) ++fallbacks;
        }
        lateBefore = !arrived;
        const FallbackFade::Step step = fade.step(arrived);
        if (arrived && step.takeProcessed) {
            const std::uint64_t index = source % historySamples;
            for (int c = 0; c < channelCount; ++c) heldWet[c] = wetHistory[c][index];
        }
        const std::array<double, 2> dry{dryFrame.left, dryFrame.right};
        for (int c = 0; c < channelCount; ++c)
            if (outputs[c] != nullptr)
                outputs[c][offset + i] = static_cast<Sample>(FallbackFade::blend(dry[c], heldWet[c], step.processedShare));
    }
    position += static_cast<std::uint64_t>(n);
    if (late != 0) lateSampleCount.fetch_add(late, std::memory_order_relaxed);
    if (fallbacks != 0) fallbackCount.fetch_add(fallbacks, std::memory_order_relaxed);
}

void AudioEngine::markOverrun() noexcept {
    if (!overrunFlag.exchange(true)) overrunCount.fetch_add(1, std::memory_order_relaxed);
}

AudioEngine::Counters AudioEngine::counters() const noexcept {
    return {lateSampleCount.load(std::memory_order_relaxed), fallbackCount.load(std::memory_order_relaxed),
            overrunCount.load(std::memory_order_relaxed), unpacedEntryCount.load(std::memory_order_relaxed)};
}

void AudioEngine::workerEntry(void* self) noexcept { static_cast<AudioEngine*>(self)->workerLoop(); }

template <typename Predicate>
void AudioEngine::workerSleep(std::uint64_t seen, Predicate stillIdle) noexcept {
    workerSleeping.store(true);
    if (!stopFlag.load() && pauseState.load() == workerRunning && wakeCounter.load() == seen && stillIdle())
        waitOnAddress(wakeCounter, seen, waitWithoutTimeout);
    workerSleeping.store(false);
}

void AudioEngine::workerLoop() noexcept {
    DenormalGuard::flushOnThisThread();
    std::uint64_t lastGeneration = 0;
    while (!stopFlag.load()) {
        if (pauseState.load() != workerRunning) {
            pauseState.store(workerParked);
            wakeAllOnAddress(pauseState);
            while (pauseState.load() == workerParked && !stopFlag.load())
                waitOnAddress(pauseState, workerParked, waitWithoutTimeout);
            continue;
        }
        // Read before looking at the queue, so a job queued after the look changes it and the
        // sleep below returns at once.
        const std::uint64_t seen = wakeCounter.load();
        const std::uint64_t first = readIndex.load();
        const std::uint64_t written = writeIndex.load();
        if (first == written) {
            workerSleep(seen, [&] { return writeIndex.load() == first; });
            continue;
        }

        const EngineJob& head = jobs[first & (jobSlots - 1)];
        if (head.generation != resetGeneration.load() || overrunFlag.load()) {
            skipJob(head, first);
            continue;
        }

        const Run run = mergeRun(first, written);
        // Tiny host blocks: wait for more input so the core runs on sensible chunks, unless the
        // audio thread needs this input now.
        if (run.samples < minJobSamples && run.next == written && flushPosition.load() < run.end) {
            workerSleep(seen, [&] { return writeIndex.load() == written && flushPosition.load() < run.end; });
            continue;
        }
        runJobs(first, run.next, run.end, lastGeneration);
    }
}

void AudioEngine::skipJob(const EngineJob& job, std::uint64_t slot) noexcept {
    consumedPosition.store(job.start + static_cast<std::uint64_t>(job.count));
    readIndex.store(slot + 1);
    progress.post();
}

AudioEngine::Run AudioEngine::mergeRun(std::uint64_t first, std::uint64_t written) const noexcept {
    const std::uint64_t mask = jobSlots - 1;
    const EngineJob& head = jobs[first & mask];
    Run run{first + 1, head.start + static_cast<std::uint64_t>(head.count), head.count};
    for (; run.next < written; ++run.next) {
        const EngineJob& job = jobs[run.next & mask];
        if (job.generation != head.generation || job.amount != head.amount || job.bypass != head.bypass ||
            job.start != run.end || run.samples + job.count > runLimit)
            break;
        run.samples += job.count;
        run.end += static_cast<std::uint64_t>(job.count);
    }
    return run;
}

void AudioEngine::runJobs(std::uint64_t first, std::uint64_t next, std::uint64_t end,
                          std::uint64_t& lastGeneration) noexcept {
    const EngineJob head = jobs[first & (jobSlots - 1)];
    const int total = static_cast<int>(end - head.start);
    const std::uint64_t startIndex = head.start % historySamples;

    std::uint64_t index = startIndex;
    for (int i = 0; i < total; ++i) {
        for (int c = 0; c < channelCount; ++c)
            workerIn[c][i] = std::atomic_ref<double>(inputHistory[c][index]).load(std::memory_order_acquire);
        index = index + 1 == historySamples ? 0 : index + 1;
    }

    // Checked after the copy: if a reset came meanwhile, the copy may hold newer input and is dropped.
    if (head.generation == resetGeneration.load()) {
        if (head.generation != lastGeneration) {
            mixer.reset();
            lastGeneration = head.generation;
        }
        mixer.run({workerIn[0].data(), workerIn[1].data()}, {workerOut[0].data(), workerOut[1].data()}, total,
                  head.amount, head.bypass);
        index = startIndex;
        for (int i = 0; i < total; ++i) {
            for (int c = 0; c < channelCount; ++c) wetHistory[c][index] = workerOut[c][i];
            index = index + 1 == historySamples ? 0 : index + 1;
        }
        processedPosition.store(end);
    }
    consumedPosition.store(end);
    readIndex.store(next);
    progress.post();
}

} // namespace tovin
