// The engine's preparation and inline path: derived sizes, refused set-ups, latency, the bypass
// ramp, mono, and re-preparation while threaded.

#include "engine/AudioEngine.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tovin {
namespace {

using test::BlockPlan;
using test::makeEngine;
using test::StereoSignal;

// The fixture's negating processor delays by this much, on top of the engine's own look-ahead. The
// bypass test subtracts it from an unsigned index that starts at 300, so it must not exceed 300 or
// that index wraps.
constexpr int latency = test::ScaledDelayProcessor::defaultLatency;

TEST(AudioEngine, PrepareDerivesSizesFromRateAndBlock) {
    struct Sizes {
        double rate;
        int maxBlock;
        // In these rows this is two processing frames or two host blocks, whichever is longer. At
        // 48 kHz a block of 512 gives 2 * 2048 = 4096, while a block of 65536 gives 131072.
        int lookahead;
        // Two seconds of audio at the given rate, except for the 65536 block: there 96000 samples
        // would not even hold the look-ahead, and the expected length is eight blocks, 524288.
        std::int64_t history;
        std::int64_t jobs;
        // One eighth of the processing frame in each row, for example 2048 / 8 = 256 at 48 kHz and
        // 1024 / 8 = 128 at 22.05 kHz.
        int minJob;
        // The host block capped at 2048, so a block of 64 stays 64 and one of 8192 is worked
        // through in pieces of 2048.
        int maxChunk;
    };
    // Look-ahead and batches follow the core's frame: half of 48 kHz's at 22.05 and 32 kHz, four
    // and eight times it at 176.4/192 and 352.8/384 kHz.
    const Sizes cases[] = {
        {48000.0, 512, 4096, 96000, 8192, 256, 512},         {96000.0, 8192, 16384, 192000, 65536, 512, 2048},
        {44100.0, 64, 4096, 88200, 8192, 256, 64},           {88200.0, 4096, 8192, 176400, 32768, 512, 2048},
        {48000.0, 65536, 131072, 524288, 524288, 256, 2048}, {22050.0, 512, 2048, 44100, 8192, 128, 512},
        {32000.0, 64, 2048, 64000, 8192, 128, 64},           {176400.0, 512, 16384, 352800, 32768, 1024, 512},
        {192000.0, 64, 16384, 384000, 32768, 1024, 64},      {352800.0, 4096, 32768, 705600, 65536, 2048, 2048},
        {384000.0, 512, 32768, 768000, 65536, 2048, 512},
    };
    for (const Sizes& c : cases) {
        auto [processor, engine] = makeEngine();
        ASSERT_TRUE(engine->prepare(c.rate, c.maxBlock, 2)) << c.rate << "/" << c.maxBlock;
        EXPECT_EQ(engine->lookaheadLength(), c.lookahead) << c.rate << "/" << c.maxBlock;
        EXPECT_EQ(engine->historyLength(), c.history) << c.rate << "/" << c.maxBlock;
        EXPECT_EQ(engine->jobCapacity(), c.jobs) << c.rate << "/" << c.maxBlock;
        EXPECT_EQ(engine->minJobLength(), c.minJob) << c.rate << "/" << c.maxBlock;
        EXPECT_EQ(engine->maxChunkLength(), c.maxChunk) << c.rate << "/" << c.maxBlock;
        EXPECT_EQ(engine->totalLatency(), latency + c.lookahead);
        // The fixture's processor rings for 100 samples beyond its latency, and the look-ahead
        // delays that ending by its own length.
        EXPECT_EQ(engine->totalTail(), latency + 100 + c.lookahead);
        EXPECT_EQ(processor->largestBlock(), 2048) << "the processor always gets full-size chunks";
        // Preparation ends in inline mode; a caller that wants the worker has to ask for it with
        // setThreaded afterwards.
        EXPECT_FALSE(engine->threaded());
    }
}

TEST(AudioEngine, RefusedPreparationLeavesEngineUnpreparedAndSilent) {
    struct Refusal {
        double rate;
        int maxBlock;
        int channels;
        bool processorFails;
        const char* label;
    };
    // Several rows sit right beside an accepted value: 65536 passes in the test above where 65537
    // fails here, and 48000.5 shows that a rate is matched exactly instead of being rounded to a
    // supported one.
    const Refusal refusals[] = {
        {48000.0, 65537, 2, false, "block above 65536"},     {48000.0, 0, 2, false, "empty block"},
        {48000.0, 512, 3, false, "three channels"},          {48000.0, 512, 0, false, "no channels"},
        {16000.0, 512, 2, false, "unsupported rate"},        {48000.5, 512, 2, false, "rate not exact"},
        {768000.0, 512, 2, false, "above the highest rate"}, {48000.0, 512, 2, true, "processor fails"},
    };
    for (const Refusal& r : refusals) {
        auto [processor, engine] = makeEngine(latency, r.processorFails);
        // A good preparation first: a refused one must not leave it usable.
        if (!r.processorFails) {
            // The row with the failing processor skips this step, since its first preparation
            // would already be refused and end the test here.
            ASSERT_TRUE(engine->prepare(48000.0, 512, 2));
        }
        EXPECT_FALSE(engine->prepare(r.rate, r.maxBlock, r.channels)) << r.label;
        EXPECT_FALSE(engine->prepared()) << r.label;
        EXPECT_FALSE(engine->setThreaded(true)) << r.label;
        EXPECT_FALSE(engine->threaded()) << r.label;
        // The 7 marks the output as untouched. An unprepared engine has to return without writing,
        // so even a buffer cleared to zero would fail the comparison below.
        std::vector<float> in(64, 1.0f), out(64, 7.0f);
        engine->processFloat({in.data(), in.data()}, {out.data(), out.data()}, 64, 1.0, false, 0);
        EXPECT_EQ(out, std::vector<float>(64, 7.0f)) << r.label;
    }
}

TEST(AudioEngine, InlineImpulseLeavesAfterTotalLatency) {
    // Knob at -100: processed share 0, so the output is exactly the latency-aligned dry signal,
    // whatever the processor does.
    for (bool useDouble : {false, true}) {
        auto [processor, engine] = makeEngine();
        ASSERT_TRUE(engine->prepare(48000.0, 512, 2));
        const auto total = static_cast<std::size_t>(engine->totalLatency());
        ASSERT_EQ(total, 4096u + latency);
        const std::size_t length = total + 1000;
        // The outputs start at 9, a value the signal does not contain, so a sample the engine
        // fails to write shows up as a mismatch.
        std::vector<double> inL(length, 0.0), inR(length, 0.0), outL(length, 9.0), outR(length, 9.0);
        inL[0] = 1.0;
        // The right channel gets another position, sign and size than the left, so swapped or
        // mixed channels cannot pass.
        inR[3] = -0.5;
        for (std::size_t at = 0; at < length; at += 512) {
            const int n = static_cast<int>(std::min<std::size_t>(512, length - at));
            if (useDouble) {
                engine->processDouble({inL.data() + at, inR.data() + at}, {outL.data() + at, outR.data() + at}, n, 0.0,
                                      false, 0);
            } else {
                // The float run goes through temporary buffers and is widened back to double. 1
                // and -0.5 are exact in both formats, so the checks below can demand equality.
                std::vector<float> fl(inL.begin() + at, inL.begin() + at + n),
                    fr(inR.begin() + at, inR.begin() + at + n);
                std::vector<float> gl(n), gr(n);
                engine->processFloat({fl.data(), fr.data()}, {gl.data(), gr.data()}, n, 0.0, false, 0);
                std::copy(gl.begin(), gl.end(), outL.begin() + at);
                std::copy(gr.begin(), gr.end(), outR.begin() + at);
            }
        }
        for (std::size_t i = 0; i < length; ++i) {
            ASSERT_EQ(outL[i], i == total ? 1.0 : 0.0) << i << (useDouble ? " double" : " float");
            ASSERT_EQ(outR[i], i == total + 3 ? -0.5 : 0.0) << i << (useDouble ? " double" : " float");
        }
    }
}

TEST(AudioEngine, BypassMidBlockReachesDryExactlyOneRampLater) {
    struct RateCase {
        double rate;
        int rampLength;
    };
    // The ramp is 5 ms rounded to the nearest sample: 44100 * 0.005 = 220.5 becomes 221, and 22050
    // * 0.005 = 110.25 becomes 110.
    const RateCase rates[] = {{44100.0, 221}, {48000.0, 240},  {88200.0, 441},  {96000.0, 480},   {22050.0, 110},
                              {32000.0, 160}, {176400.0, 882}, {192000.0, 960}, {352800.0, 1764}, {384000.0, 1920}};
    for (const RateCase& r : rates) {
        auto [processor, engine] = makeEngine();
        ASSERT_TRUE(engine->prepare(r.rate, 512, 2));
        ASSERT_EQ(engine->rampLength(), r.rampLength);
        const auto lookahead = static_cast<std::size_t>(engine->lookaheadLength());
        const std::size_t switchAt = 300; // inside the first 512-sample host block
        // The 600 extra samples cover the 500 that are checked after the ramp's end.
        const std::size_t length = lookahead + switchAt + r.rampLength + 600;
        const StereoSignal in = test::sines(length, r.rate);
        StereoSignal out(length);
        // The effect cuts the host block at the parameter change and hands over both pieces.
        std::vector<BlockPlan> plan{{static_cast<int>(switchAt), 1.0, false},
                                    {512 - static_cast<int>(switchAt), 1.0, true}};
        for (std::size_t done = 512; done < length; done += 512)
            plan.push_back({static_cast<int>(std::min<std::size_t>(512, length - done)), 1.0, true});
        test::feed(*engine, in, out, 0, plan);

        // A switch at input sample 300 is heard at output sample 300 + look-ahead, because the
        // parameters are delayed by the look-ahead alone. The audio there is older by the
        // processor's latency as well, hence the two different offsets.
        for (std::size_t k = 0; k < static_cast<std::size_t>(r.rampLength) + 500; ++k) {
            const std::size_t t = lookahead + switchAt + k; // output sample
            const std::size_t source = t - lookahead - latency;
            const double dry = in.left[source];
            const double processed = -1.0 * static_cast<double>(in.left[source]);
            // The first sample of the ramp has already moved by one step. With 240 samples the
            // share is 239/240 at k = 0, 1/240 at k = 238 and exactly 0 at k = 239.
            const double share =
                k + 1 >= static_cast<std::size_t>(r.rampLength) ? 0.0 : 1.0 - static_cast<double>(k + 1) / r.rampLength;
            ASSERT_NEAR(out.left[t], dry + share * (processed - dry), 1e-6) << r.rate << " k=" << k;
            if (k + 1 >= static_cast<std::size_t>(r.rampLength)) {
                // The tolerance above is for rounding in the blend. From the ramp's end the input
                // has to come through bit for bit.
                ASSERT_EQ(out.left[t], in.left[source]) << r.rate << ": dry from ramp end, k=" << k;
            }
        }
        // One sample before the ramp ends the blend is not yet dry (the signal is not silent there).
        const std::size_t lastBlended = lookahead + switchAt + r.rampLength - 2;
        // This is k = rampLength - 2, where one step of processed signal is left. A ramp that
        // finished a sample early would make both sides equal.
        EXPECT_NE(out.left[lastBlended], in.left[lastBlended - lookahead - latency]) << r.rate;
    }
}

TEST(AudioEngine, MonoWritesOnlyTheFirstChannel) {
    auto [processor, engine] = makeEngine();
    ASSERT_TRUE(engine->prepare(48000.0, 256, 1));
    // 6144 is 24 whole blocks of 256, so the loop needs no shorter last block, and it is long
    // enough to leave samples to compare after the total latency.
    const StereoSignal in = test::sines(6144, 48000.0);
    std::vector<float> out(6144), untouched(6144, 3.0f);
    // The right input is null but the right output is a real buffer, so a stray write to the
    // second channel is caught by its fill value of 3.
    for (std::size_t at = 0; at < 6144; at += 256)
        engine->processFloat({in.left.data() + at, nullptr}, {out.data() + at, untouched.data() + at}, 256, 1.0, false,
                             0);
    const auto total = static_cast<std::size_t>(engine->totalLatency());
    for (std::size_t i = total; i < 6144; ++i) ASSERT_FLOAT_EQ(out[i], -in.left[i - total]) << i;
    EXPECT_EQ(untouched, std::vector<float>(6144, 3.0f));
}

TEST(AudioEngine, PreparingAgainWhileThreadedStopsWorkerAndEndsInline) {
    auto [processor, engine] = makeEngine();
    ASSERT_TRUE(engine->prepare(48000.0, 512, 2));
    ASSERT_TRUE(engine->setThreaded(true));
    const StereoSignal in = test::sines(20000, 96000.0);
    StereoSignal out(20000);
    // Nothing waits for the worker after these 16 blocks, so queued or half-done work can still
    // exist when the next preparation starts.
    test::feed(*engine, in, out, 0, test::uniformBlocks(8192, 512));
    // The worker may be mid-run here; the new preparation must join it before reallocating.
    ASSERT_TRUE(engine->prepare(96000.0, 1024, 2));
    // The second preparation starts from an inline engine and changes the block size alone, so
    // sizes are derived again without a worker to stop.
    ASSERT_TRUE(engine->prepare(96000.0, 2048, 2));
    EXPECT_FALSE(engine->threaded());
    StereoSignal fresh(20000);
    test::feed(*engine, in, fresh, 0, test::uniformBlocks(20000, 2048));
    const auto total = static_cast<std::size_t>(engine->totalLatency());
    // The leading zeros prove that no audio from before the preparations is left in the history.
    // After them comes the negated input, delayed by the newly derived latency.
    for (std::size_t i = 0; i < 20000; ++i) ASSERT_FLOAT_EQ(fresh.left[i], i < total ? 0.0f : -in.left[i - total]) << i;
}

} // namespace
} // namespace tovin
