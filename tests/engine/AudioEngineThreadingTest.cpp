// The engine with its worker: threaded output identical to inline, fallback to dry when the worker
// is late and the way back without a click, resets, overruns and the new start after them, an
// unpaced realtime host, job merging, and no allocation, lock or system call on the audio thread.

#include "engine/AudioEngine.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace tovin {
namespace {

using test::BlockPlan;
using test::makeEngine;
using test::StereoSignal;

constexpr double rate = 48000.0;
constexpr int maxBlock = 512;
constexpr int latency = test::ScaledDelayProcessor::defaultLatency;

// Host blocks of varying size with occasional knob moves and bypass switches.
std::vector<BlockPlan> variedPlan(std::size_t total, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> size(1, maxBlock);
    std::uniform_int_distribution<int> change(0, 9);
    std::vector<BlockPlan> plan;
    double amount = 0.7;
    bool bypass = false;
    for (std::size_t done = 0; done < total;) {
        const int r = change(random);
        if (r == 0) amount = std::uniform_real_distribution<double>(0.0, 1.0)(random);
        if (r == 1) bypass = !bypass;
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(size(random)), total - done));
        plan.push_back({n, amount, bypass});
        done += static_cast<std::size_t>(n);
    }
    return plan;
}

StereoSignal runInline(const StereoSignal& in, const std::vector<BlockPlan>& plan) {
    auto [processor, engine] = makeEngine();
    EXPECT_TRUE(engine->prepare(rate, maxBlock, 2));
    StereoSignal out(in.size());
    test::feed(*engine, in, out, 0, plan);
    return out;
}

TEST(AudioEngineThreading, InlineAndThreadedOutputsAreIdentical) {
    const std::size_t length = 60000;
    const StereoSignal in = test::sines(length, rate);
    const std::vector<BlockPlan> plan = variedPlan(length, 7);
    const StereoSignal reference = runInline(in, plan);

    enum class Mode { prefetch, realtimePaced };
    for (Mode mode : {Mode::prefetch, Mode::realtimePaced}) {
        auto [processor, engine] = makeEngine();
        ASSERT_TRUE(engine->prepare(rate, maxBlock, 2));
        ASSERT_TRUE(engine->setThreaded(true));
        engine->setPrefetch(mode == Mode::prefetch);
        StereoSignal out(length);
        AudioEngine& e = *engine;
        test::feed(e, in, out, 0, plan, [&](std::size_t, std::size_t end) {
            // A worker that keeps up: all but a batch still waiting for more input is done.
            if (mode == Mode::realtimePaced && end >= static_cast<std::size_t>(e.minJobLength()))
                test::waitForProcessed(e, end - static_cast<std::size_t>(e.minJobLength() - 1));
        });
        EXPECT_FALSE(engine->overrun());
        EXPECT_EQ(out.left, reference.left) << (mode == Mode::prefetch ? "prefetch" : "realtime");
        EXPECT_EQ(out.right, reference.right) << (mode == Mode::prefetch ? "prefetch" : "realtime");
    }
}

// Worker pause scenarios: a realtime engine whose worker keeps up, then is held for a number of
// host blocks, then goes on.
struct PausedRun {
    StereoSignal in, out, reference;
    std::size_t pauseAt = 0, resumeAt = 0;
    bool overrunWhilePaused = false;
    test::RealtimeCounts pausedCounts;
};

PausedRun runWithPause(AudioEngine& engine, std::size_t length, std::size_t pauseAt, std::size_t resumeAt,
                       const std::function<void(std::size_t end)>& afterBlock = {}) {
    PausedRun run{test::sines(length, rate), StereoSignal(length), StereoSignal(length), pauseAt, resumeAt, false, {}};
    run.reference = runInline(run.in, test::uniformBlocks(length, maxBlock));
    std::unique_ptr<test::RealtimeWatch> watch;
    test::feed(engine, run.in, run.out, 0, test::uniformBlocks(length, maxBlock), [&](std::size_t, std::size_t end) {
        if (afterBlock) afterBlock(end);
        // Paced like a worker that keeps up, except while held.
        if (end == resumeAt) {
            run.pausedCounts = watch->counts();
            watch.reset();
            run.overrunWhilePaused = engine.overrun();
            engine.resumeWorkerForTesting();
        }
        if (end <= pauseAt || end >= resumeAt) test::waitForProcessed(engine, end);
        if (end == pauseAt) {
            EXPECT_TRUE(engine.pauseWorkerForTesting());
            watch = std::make_unique<test::RealtimeWatch>();
        }
    });
    return run;
}

// Largest sample-to-sample step of a channel.
double largestStep(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double step = 0.0;
    for (std::size_t i = from + 1; i < to; ++i) step = std::max(step, std::abs(double(x[i]) - double(x[i - 1])));
    return step;
}

TEST(AudioEngineThreading, LateWorkerFadesToDelayedDryAndBack) {
    auto [processor, engine] = makeEngine();
    ASSERT_TRUE(engine->prepare(rate, maxBlock, 2));
    ASSERT_TRUE(engine->setThreaded(true));
    const std::size_t lookahead = static_cast<std::size_t>(engine->lookaheadLength());
    const std::size_t total = static_cast<std::size_t>(engine->totalLatency());
    // Held for 24 blocks: three times the look-ahead, a fraction of the history's room.
    const std::size_t pauseAt = 20 * maxBlock, resumeAt = 44 * maxBlock, length = 80 * maxBlock;
    const PausedRun run = runWithPause(*engine, length, pauseAt, resumeAt);
    EXPECT_FALSE(run.overrunWhilePaused);
    EXPECT_FALSE(engine->overrun());
    // The counters a soak reads: one fall-back, from the end of the look-ahead's reserve to the
    // block after the worker caught up, and nothing dropped.
    const AudioEngine::Counters counted = engine->counters();
    EXPECT_EQ(counted.fallbacks, 1u);
    EXPECT_EQ(counted.overruns, 0u);
    EXPECT_EQ(counted.lateSamples, resumeAt - pauseAt - lookahead);

    const std::vector<float>& out = run.out.left;
    const std::vector<float>& ref = run.reference.left;
    const std::size_t firstMissing = pauseAt + lookahead; // processed audio ran out here
    const std::size_t fade = static_cast<std::size_t>(engine->rampLength());
    for (std::size_t t = 0; t < firstMissing; ++t) ASSERT_EQ(out[t], ref[t]) << t;

    // From there it fades from the last processed sample to the equally delayed dry input, and is
    // that input exactly once the fade is over.
    const double held = ref[firstMissing - 1];
    for (std::size_t t = firstMissing; t < firstMissing + fade; ++t) {
        const double dry = run.in.left[t - total];
        ASSERT_LE(std::abs(out[t] - dry), std::abs(held - dry) + 1e-6) << t;
    }
    for (std::size_t t = firstMissing + fade; t < resumeAt; ++t) ASSERT_EQ(out[t], run.in.left[t - total]) << t;

    // Back to processed audio, the same as if nothing had happened once the fade is over.
    for (std::size_t t = resumeAt + fade; t < length; ++t) ASSERT_EQ(out[t], ref[t]) << t;
    for (std::size_t t = resumeAt; t < resumeAt + fade; ++t) {
        const double dry = run.in.left[t - total];
        ASSERT_LE(std::abs(out[t] - ref[t]), std::abs(dry - ref[t]) + 1e-6) << t;
    }
}

// The worker loses the processor for a few host blocks and comes back: on the way back the output
// fades from the dry signal it played to the processed one, so the recovery steps no further than
// the signal itself does (a fade that started from the held last processed sample left a step of
// up to a third of the signal after short fall-backs).
TEST(AudioEngineThreading, RecoveryAfterStallStepsNoFurtherThanTheSignal) {
    struct StallCase {
        int blockSize;
        int stalledBlocks; // host blocks past the look-ahead's reserve
        bool noise;
        const char* label;
    };
    const std::vector<StallCase> cases = {
        {64, 1, false, "sine, fall-back shorter than the fade"},
        {256, 1, false, "sine, fall-back of 2 blocks"},
        {256, 6, false, "sine, fall-back of 6 blocks"},
        {64, 1, true, "noise, fall-back shorter than the fade"},
        {256, 6, true, "noise, fall-back of 6 blocks"},
    };
    for (const StallCase& c : cases) {
        auto [processor, engine] = makeEngine();
        ASSERT_TRUE(engine->prepare(rate, maxBlock, 2));
        ASSERT_TRUE(engine->setThreaded(true));
        const std::size_t block = static_cast<std::size_t>(c.blockSize);
        const std::size_t lookahead = static_cast<std::size_t>(engine->lookaheadLength());
        const std::size_t length = 160 * 256;
        StereoSignal in = test::sines(length, rate);
        if (c.noise) {
            std::mt19937 random(11);
            std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
            for (std::size_t i = 0; i < length; ++i) in.left[i] = in.right[i] = sample(random);
        }
        const std::vector<BlockPlan> plan = test::uniformBlocks(length, c.blockSize);
        const StereoSignal reference = runInline(in, plan);
        // The worker stalls in the job after stallAt, so processed audio runs out a look-ahead
        // later; it is released stalledBlocks blocks after that.
        const std::size_t stallAt = 40 * 256;
        const std::size_t releaseAt = stallAt + block + lookahead + static_cast<std::size_t>(c.stalledBlocks) * block;
        StereoSignal out(length);
        AudioEngine& e = *engine;
        test::ScaledDelayProcessor& p = *processor;
        const std::size_t batch = static_cast<std::size_t>(e.minJobLength() - 1);
        test::feed(e, in, out, 0, plan, [&](std::size_t, std::size_t end) {
            if (end == releaseAt) p.release();
            if ((end <= stallAt || end >= releaseAt) && end > batch) test::waitForProcessed(e, end - batch);
            if (end == stallAt) p.stall();
        });
        ASSERT_GE(engine->counters().fallbacks, 1u) << c.label;
        EXPECT_EQ(engine->counters().overruns, 0u) << c.label;

        const std::size_t from = stallAt, to = releaseAt + 4 * block + lookahead;
        const double ownStep =
            std::max(largestStep(in.left, 0, length), largestStep(reference.left, static_cast<std::size_t>(engine->totalLatency()), length));
        EXPECT_LE(largestStep(out.left, from, to), 2.0 * ownStep) << c.label;
        EXPECT_LE(largestStep(out.right, from, to), 2.0 * ownStep) << c.label;
        // Processed again, exactly, once the fade is over.
        for (std::size_t t = to; t < length; ++t) ASSERT_EQ(out.left[t], reference.left[t]) << c.label << " at " << t;
    }
}

TEST(AudioEngineThreading, AudioThreadMakesNoAllocationLockOrSystemCallWhileWorkerIsBusy) {
    auto [processor, engine] = makeEngine();
    ASSERT_TRUE(engine->prepare(rate, maxBlock, 2));
    ASSERT_TRUE(engine->setThreaded(true));
    const std::size_t pauseAt = 8 * maxBlock, resumeAt = 40 * maxBlock;
    const PausedRun run = runWithPause(*engine, 48 * maxBlock, pauseAt, resumeAt);
    const test::RealtimeCounts& counts = run.pausedCounts;
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(counts.syscalls, 0) << "a busy worker must not be woken";

    // With the worker running as usual the audio thread still never allocates or locks (it may
    // wake a sleeping worker).
    StereoSignal out(run.in.size());
    const std::vector<BlockPlan> plan = test::uniformBlocks(run.in.size(), maxBlock);
    test::RealtimeWatch watch;
    test::feed(*engine, run.in, out, 0, plan);
    EXPECT_EQ(watch.counts().allocations, 0);
    EXPECT_EQ(watch.counts().locks, 0);
}

TEST(AudioEngineThreading, InlineProcessingIsRealtimeClean) {
    auto [processor, engine] = makeEngine();
    ASSERT_TRUE(engine->prepare(rate, maxBlock, 2));
    const StereoSignal in = test::sines(20000, rate);
    StereoSignal out(20000);
    const std::vector<BlockPlan> plan = variedPlan(20000, 3);
    test::RealtimeWatch watch;
    test::feed(*engine, in, out, 0, plan);
    engine->reset();
    EXPECT_TRUE(watch.counts().clean());
}

TEST(AudioEngineThreading, OverrunStartsOverAtTheNextBlockAndIsProcessedAgainOneLookaheadLater) {
    auto [processor, engine] = makeEngine();
    ASSERT_TRUE(engine->prepare(rate, maxBlock, 2));
    ASSERT_TRUE(engine->setThreaded(true));
    const std::size_t lookahead = static_cast<std::size_t>(engine->lookaheadLength());
    const std::size_t fade = static_cast<std::size_t>(engine->rampLength());
    const std::size_t history = static_cast<std::size_t>(engine->historyLength());
    const std::size_t total = static_cast<std::size_t>(engine->totalLatency());
    // Held past the history's room, then for a few blocks more: the worker is still stuck when
    // the engine starts over, and comes back a little later.
    const std::size_t pauseAt = 20 * maxBlock;
    const std::size_t resumeAt = pauseAt + (history / maxBlock + 8) * maxBlock;
    const std::size_t length = resumeAt + 40 * maxBlock;
    std::size_t overrunAt = 0; // end of the block in which input could not be queued
    AudioEngine& e = *engine;
    const PausedRun run = runWithPause(e, length, pauseAt, resumeAt, [&](std::size_t end) {
        if (overrunAt == 0 && e.counters().overruns != 0) overrunAt = end;
    });
    ASSERT_GT(overrunAt, pauseAt);
    EXPECT_FALSE(engine->overrun()) << "cleared by the new start";
    EXPECT_EQ(engine->counters().overruns, 1u);
    EXPECT_EQ(engine->counters().fallbacks, 1u) << "dry from the hold on, until the new start is heard";
    EXPECT_TRUE(run.pausedCounts.clean()) << "the overrun and the new start happened while the worker was held";

    // Dry while no processed audio of the new start can be there, then fading in, and from then
    // on what an engine that never fell behind plays.
    const std::size_t heardAgain = overrunAt + lookahead;
    for (std::size_t t = pauseAt + lookahead + fade; t < heardAgain; ++t)
        ASSERT_EQ(run.out.left[t], run.in.left[t - total]) << t;
    for (std::size_t t = heardAgain + fade; t < length; ++t) ASSERT_EQ(run.out.left[t], run.reference.left[t]) << t;
    for (std::size_t t = heardAgain + fade; t < length; ++t) ASSERT_EQ(run.out.right[t], run.reference.right[t]) << t;

    // A reset starts over: silence for the look-ahead, then processed audio of the new input.
    engine->reset();
    EXPECT_FALSE(engine->overrun());
    const std::size_t after = 30 * maxBlock;
    const StereoSignal in = test::sines(after, rate, 0.25);
    StereoSignal out(after);
    const std::uint64_t base = e.inputPosition();
    test::feed(e, in, out, 0, test::uniformBlocks(after, maxBlock),
               [&](std::size_t, std::size_t end) { test::waitForProcessed(e, base + end); });
    EXPECT_FALSE(engine->overrun());
    EXPECT_EQ(engine->counters().overruns, 1u) << "counted since construction, across resets";
    const StereoSignal fresh = runInline(in, test::uniformBlocks(after, maxBlock));
    EXPECT_EQ(out.left, fresh.left);
    EXPECT_EQ(out.right, fresh.right);
}

TEST(AudioEngineThreading, ResetDiscardsQueuedJobsAndResetsProcessorFirst) {
    auto [processor, engine] = makeEngine();
    ASSERT_TRUE(engine->prepare(rate, maxBlock, 2));
    ASSERT_TRUE(engine->setThreaded(true));
    // Input carries its own position, so the processor's log shows which input it was given.
    StereoSignal in(12 * maxBlock);
    for (std::size_t i = 0; i < in.size(); ++i) in.left[i] = in.right[i] = static_cast<float>(i);
    StereoSignal out(in.size());
    ASSERT_TRUE(engine->pauseWorkerForTesting());
    const int callsBefore = processor->callCount();
    test::feed(*engine, in, out, 0, test::uniformBlocks(6 * maxBlock, maxBlock));
    engine->reset();
    test::feed(*engine, in, out, 6 * maxBlock, test::uniformBlocks(6 * maxBlock, maxBlock));
    engine->resumeWorkerForTesting();
    ASSERT_TRUE(test::waitForProcessed(*engine, 12 * maxBlock));
    ASSERT_TRUE(engine->setThreaded(false)); // joins: the log is now safe to read

    std::vector<test::ProcessorCall> calls;
    for (int i = callsBefore; i < processor->callCount(); ++i) calls.push_back(processor->call(i));
    ASSERT_GE(calls.size(), 2u);
    EXPECT_TRUE(calls[0].reset) << "the processor is reset before the new generation's first job";
    int processed = 0;
    for (std::size_t i = 1; i < calls.size(); ++i) {
        if (calls[i].reset) continue;
        if (processed == 0) {
            EXPECT_EQ(calls[i].firstLeft, static_cast<float>(6 * maxBlock)) << "queued jobs skipped";
        }
        processed += calls[i].count;
    }
    EXPECT_EQ(processed, 6 * maxBlock);
}

TEST(AudioEngineThreading, WorkerMergesQueuedJobsAndBatchesSmallOnes) {
    struct MergeCase {
        int blocks;
        int blockSize;
        int changeAt; // block whose amount differs from here on; -1 for none
        bool prefetch;
        std::vector<int> expectedCounts;
        const char* label;
    };
    const std::vector<MergeCase> cases = {
        {100, 32, -1, false, {2048, 1152}, "merged up to 2048 samples"},
        {40, 32, 20, false, {640, 640}, "a knob move ends the merge"},
        {8, 32, -1, true, {32, 32, 32, 32, 32, 32, 32, 32}, "prefetch flushes every block"},
    };
    for (const MergeCase& c : cases) {
        auto [processor, engine] = makeEngine();
        ASSERT_TRUE(engine->prepare(rate, maxBlock, 2));
        ASSERT_TRUE(engine->setThreaded(true));
        engine->setPrefetch(c.prefetch);
        const StereoSignal in = test::sines(static_cast<std::size_t>(c.blocks * c.blockSize), rate);
        StereoSignal out(in.size());
        std::vector<BlockPlan> plan;
        for (int b = 0; b < c.blocks; ++b)
            plan.push_back({c.blockSize, c.changeAt >= 0 && b >= c.changeAt ? 0.9 : 0.6});
        // Queue everything while the worker is held, so it finds the whole queue at once.
        if (!c.prefetch) {
            ASSERT_TRUE(engine->pauseWorkerForTesting());
        }
        const int callsBefore = processor->callCount();
        test::feed(*engine, in, out, 0, plan);
        engine->resumeWorkerForTesting();
        ASSERT_TRUE(test::waitForProcessed(*engine, in.size()));
        ASSERT_TRUE(engine->setThreaded(false));
        std::vector<int> counts;
        for (int i = callsBefore; i < processor->callCount(); ++i)
            if (!processor->call(i).reset) counts.push_back(processor->call(i).count);
        EXPECT_EQ(counts, c.expectedCounts) << c.label;
    }
}

TEST(AudioEngineThreading, UnpacedTinyBlocksAreBatchedToMinimumJob) {
    auto [processor, engine] = makeEngine();
    ASSERT_TRUE(engine->prepare(rate, maxBlock, 2));
    ASSERT_TRUE(engine->setThreaded(true));
    const std::size_t length = 64 * 32;
    const StereoSignal in = test::sines(length, rate);
    StereoSignal out(length);
    const int callsBefore = processor->callCount();
    test::feed(*engine, in, out, 0, test::uniformBlocks(length, 32, 0.6));
    const int minJob = engine->minJobLength();
    // The last batch may still be waiting for more input.
    ASSERT_TRUE(test::waitForProcessed(*engine, length - static_cast<std::size_t>(minJob - 1)));
    ASSERT_TRUE(engine->setThreaded(false));
    for (int i = callsBefore; i < processor->callCount(); ++i) {
        if (processor->call(i).reset) continue;
        EXPECT_GE(processor->call(i).count, minJob) << i;
        EXPECT_LE(processor->call(i).count, 2048) << i;
    }
}

TEST(AudioEngineThreading, PrefetchWaitPastDeadlineOverrunsThenStartsOver) {
    auto [processor, engine] = makeEngine();
    ASSERT_TRUE(engine->prepare(rate, maxBlock, 2));
    ASSERT_TRUE(engine->setThreaded(true));
    engine->setPrefetch(true);
    const std::size_t blocks = 24;
    const StereoSignal in = test::sines(blocks * maxBlock, rate);
    const std::vector<BlockPlan> plan = test::uniformBlocks(in.size(), maxBlock);
    const StereoSignal reference = runInline(in, plan);
    StereoSignal out(in.size());
    test::feed(*engine, in, out, 0, test::uniformBlocks(4 * maxBlock, maxBlock));
    EXPECT_FALSE(engine->overrun());
    // A held worker never answers, so the wait can only end at its deadline.
    ASSERT_TRUE(engine->pauseWorkerForTesting());
    engine->processFloat({in.left.data() + 4 * maxBlock, in.right.data() + 4 * maxBlock},
                         {out.left.data() + 4 * maxBlock, out.right.data() + 4 * maxBlock}, maxBlock, 1.0, false,
                         monotonicNanoseconds() + 1'000'000);
    EXPECT_TRUE(engine->overrun());
    engine->resumeWorkerForTesting();
    test::feed(*engine, in, out, 5 * maxBlock, test::uniformBlocks((blocks - 5) * maxBlock, maxBlock));
    EXPECT_FALSE(engine->overrun());
    EXPECT_EQ(engine->counters().overruns, 1u);
    EXPECT_EQ(engine->processedUpTo(), in.size()) << "every block after the overrun waited for its processing";
    const std::size_t heardAgain = 5 * maxBlock + static_cast<std::size_t>(engine->lookaheadLength() + engine->rampLength());
    for (std::size_t t = heardAgain; t < in.size(); ++t) ASSERT_EQ(out.left[t], reference.left[t]) << t;
}

// A host that calls process in realtime mode as fast as it can (an export through its realtime
// graph): the engine finds it before the worker is a look-ahead behind, waits for the worker as
// for a prefetching host, and so plays what an inline engine plays.
TEST(AudioEngineThreading, UnpacedRealtimeHostGetsTheInlineOutput) {
    for (int blockSize : {64, maxBlock}) {
        auto [processor, engine] = makeEngine();
        engine->setPaceClockForTesting(nullptr); // the real clock: this host is not paced
        ASSERT_TRUE(engine->prepare(rate, maxBlock, 2));
        ASSERT_TRUE(engine->setThreaded(true));
        const std::size_t length = 2 * static_cast<std::size_t>(rate);
        const StereoSignal in = test::sines(length, rate);
        const std::vector<BlockPlan> plan = test::uniformBlocks(length, blockSize, 0.8);
        StereoSignal out(length);
        test::RealtimeWatch watch;
        test::feed(*engine, in, out, 0, plan);
        // Waiting for the worker is allowed here; allocating or locking never is.
        EXPECT_EQ(watch.counts().allocations, 0) << blockSize;
        EXPECT_EQ(watch.counts().locks, 0) << blockSize;
        EXPECT_EQ(engine->counters().lateSamples, 0u) << blockSize;
        EXPECT_EQ(engine->counters().unpacedEntries, 1u) << blockSize;
        EXPECT_TRUE(engine->waitingForUnpacedHost()) << blockSize;
        const StereoSignal reference = runInline(in, plan);
        EXPECT_EQ(out.left, reference.left) << blockSize;
        EXPECT_EQ(out.right, reference.right) << blockSize;
    }
}

TEST(AudioEngineThreading, NonFiniteInputNeverReachesTheOutput) {
    // Held after 8 blocks, the worker's output lasts 8 more (the look-ahead); the 8 after that come
    // from the dry fallback.
    const std::size_t pauseAt = 8 * maxBlock, length = 24 * maxBlock;
    StereoSignal clean = test::sines(length, rate), dirty = clean;
    for (std::size_t i = 50; i < length; i += 101) {
        clean.left[i] = clean.right[i] = 0.0f;
        dirty.left[i] = std::numeric_limits<float>::quiet_NaN();
        dirty.right[i] = (i % 2) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    std::array<StereoSignal, 2> outs{StereoSignal(length), StereoSignal(length)};
    for (int k = 0; k < 2; ++k) {
        auto [processor, engine] = makeEngine();
        ASSERT_TRUE(engine->prepare(rate, maxBlock, 2));
        ASSERT_TRUE(engine->setThreaded(true));
        AudioEngine& e = *engine;
        test::feed(e, k == 0 ? clean : dirty, outs[k], 0, test::uniformBlocks(length, maxBlock),
                   [&](std::size_t, std::size_t end) {
                       if (end <= pauseAt) test::waitForProcessed(e, end);
                       if (end == pauseAt) e.pauseWorkerForTesting();
                   });
    }
    EXPECT_EQ(outs[0].left, outs[1].left);
    EXPECT_EQ(outs[0].right, outs[1].right);
}

TEST(AudioEngineThreading, InPlaceBuffersGiveTheSameOutput) {
    for (bool threaded : {false, true}) {
        const StereoSignal in = test::sines(10000, rate);
        std::array<StereoSignal, 2> outs{StereoSignal(in.size()), in};
        for (int k = 0; k < 2; ++k) {
            auto [processor, engine] = makeEngine();
            ASSERT_TRUE(engine->prepare(rate, 4096, 2)); // host blocks of two engine chunks
            ASSERT_TRUE(engine->setThreaded(threaded));
            engine->setPrefetch(true);
            test::feed(*engine, k == 0 ? in : outs[1], outs[k], 0, test::uniformBlocks(in.size(), 4096, 0.8));
        }
        EXPECT_EQ(outs[0].left, outs[1].left) << (threaded ? "threaded" : "inline");
        EXPECT_EQ(outs[0].right, outs[1].right) << (threaded ? "threaded" : "inline");
    }
}

} // namespace
} // namespace tovin
