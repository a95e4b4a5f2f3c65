/*
 * Drives a SpectralFramer through prepare, process and reset, and checks its statuses, output
 * samples and frame times. Test signals are held as one row per channel; spansAt cuts a stretch
 * out of them and run feeds such stretches to process until the signal is used up. During process
 * the framer calls probeFrame, which logs the frame time in a Probe and lets the test's action
 * inspect or alter the spectra. The Probe is handed to prepare as a raw pointer, so it has to stay
 * alive while the framer processes. Many expectations are exact, comparing one framer with another
 * that received the same samples in a different way.
 */
#include "dsp/spectral/SpectralFramer.h"

#include "tests/support/RealtimeWatch.h"
#include "tests/support/SeededNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace tovin {
namespace {

using Complex = std::complex<float>;
using Signal = std::vector<std::vector<float>>; // one row per channel
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The divisor is n, not n - 1, so copies shifted by n / 4 add up to a constant. For n = 64 the
// values at 0, 16, 32 and 48 are 0, 0.5, 1 and 0.5: their sum is 2 and the sum of their squares
// 1.5. The gains used in these tests, 0.5 and 1 / 1.5, cancel exactly those sums.
std::vector<float> periodicHann(std::size_t n) {
    std::vector<float> w(n);
    for (std::size_t j = 0; j < n; ++j) {
        w[j] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n)));
    }
    return w;
}

Signal noise(std::size_t channels, std::size_t length, std::uint32_t seed) {
    return test::SeededNoise<float>::uniform(seed).rows(channels, length);
}

// The default gain of 0.5 gives unity only for a periodic Hann window in mode 1 with a hop of a
// quarter window, where the overlapping windows sum to 2. Another hop, window or mode needs its
// own gain if the output is to match the input.
FrameGeometry geometry(std::uint64_t channels, std::uint64_t n, std::uint64_t fftSize, std::uint64_t hop,
                       std::uint64_t maxBlock = 4096, float gain = 0.5f, std::uint32_t mode = 1,
                       std::uint64_t offset = 0) {
    FrameGeometry g;
    g.channels = channels;
    g.windowLength = n;
    g.fftSize = fftSize;
    g.hopSize = hop;
    g.maxBlockSize = maxBlock;
    g.overlapAddGain = gain;
    g.windowMode = mode;
    g.firstFrameOffset = offset;
    return g;
}

// Records every frame's time and runs an optional action on it.
struct Probe {
    // Grows by one entry per frame, so a test that forbids allocation has to reserve room first.
    std::vector<std::uint64_t> frameTimes;
    // Returns false to refuse the frame. When left empty the frame passes unchanged.
    std::function<bool(const FrameView&)> action;
};

// The time is recorded before the action runs, so a refused frame is logged too. The context must
// be the Probe given to prepare, as the cast is unchecked.
bool probeFrame(void* context, const FrameView& frame) {
    Probe& probe = *static_cast<Probe*>(context);
    probe.frameTimes.push_back(frame.sampleCount);
    return probe.action ? probe.action(frame) : true;
}

// Views only: the signals they were cut from must outlive them and must not be resized.
struct Spans {
    std::vector<std::span<const float>> main;
    std::vector<std::span<const float>> detector;
    std::vector<std::span<float>> out;
};

// The channel count comes from main, so detector and out need at least as many rows, and from +
// count must lie within each row. Nothing here checks either; the rejection tests rely on that
// freedom and damage the returned spans afterwards.
Spans spansAt(const Signal& main, const Signal& detector, Signal& out, std::size_t from, std::size_t count) {
    Spans s;
    for (std::size_t c = 0; c < main.size(); ++c) {
        s.main.emplace_back(main[c].data() + from, count);
        s.detector.emplace_back(detector[c].data() + from, count);
        s.out.emplace_back(out[c].data() + from, count);
    }
    return s;
}

// Feeds the whole signal in calls whose sizes cycle through `pattern`.
Signal run(SpectralFramer& framer, const Signal& main, const Signal& detector, const std::vector<std::size_t>& pattern) {
    Signal out(main.size(), std::vector<float>(main[0].size(), 0.0f));
    std::size_t pos = 0;
    for (std::size_t call = 0; pos < main[0].size(); ++call) {
        const std::size_t count = std::min(pattern[call % pattern.size()], main[0].size() - pos);
        const Spans s = spansAt(main, detector, out, pos, count);
        EXPECT_EQ(framer.process(s.main, s.detector, s.out, count), FramerStatus::ok) << "call " << call;
        pos += count;
    }
    return out;
}

// Starts from a geometry that is accepted and breaks it one way per case. Two cases carry two
// faults at once to fix the order of the checks: a missing callback is reported before a bad
// geometry, and a bad geometry before a bad window.
TEST(SpectralFramer, PrepareChecksCallbackThenGeometryThenWindows) {
    const std::vector<float> hann64 = periodicHann(64), hann63 = periodicHann(63);
    std::vector<float> nanWindow = hann64;
    nanWindow[7] = nan;
    const FrameGeometry good = geometry(2, 64, 128, 16);
    struct Case {
        const char* label;
        std::function<void(FrameGeometry&)> change;
        std::span<const float> analysis;
        std::span<const float> synthesis;
        bool callback;
        FramerStatus expected;
    };
    const std::span<const float> none;
    // The limits are tested from both sides where it matters: a block of 1'048'577 is refused and
    // 1'048'576 accepted, and the refused transform of 2'097'152 is the next power of two after
    // the accepted 1'048'576. A hop of 24 fails because 64 leaves a remainder of 16. The spans
    // point into the vectors declared above, which therefore have to outlive this table.
    const Case cases[] = {
        {"no callback, bad geometry too", [](FrameGeometry& g) { g.channels = 0; }, hann64, none, false, FramerStatus::noCallback},
        {"no channels", [](FrameGeometry& g) { g.channels = 0; }, hann64, none, true, FramerStatus::invalidGeometry},
        {"three channels", [](FrameGeometry& g) { g.channels = 3; }, hann64, none, true, FramerStatus::invalidGeometry},
        {"empty frame", [](FrameGeometry& g) { g.windowLength = 0; }, hann64, none, true, FramerStatus::invalidGeometry},
        {"transform not a power of two", [](FrameGeometry& g) { g.fftSize = 192; }, hann64, none, true, FramerStatus::invalidGeometry},
        {"transform shorter than two frames", [](FrameGeometry& g) { g.fftSize = 64; }, hann64, none, true, FramerStatus::invalidGeometry},
        {"transform too large", [](FrameGeometry& g) { g.fftSize = 2'097'152; }, hann64, none, true, FramerStatus::invalidGeometry},
        {"no hop", [](FrameGeometry& g) { g.hopSize = 0; }, hann64, none, true, FramerStatus::invalidGeometry},
        {"hop longer than the frame", [](FrameGeometry& g) { g.hopSize = 128; }, hann64, none, true, FramerStatus::invalidGeometry},
        {"hop not dividing the frame", [](FrameGeometry& g) { g.hopSize = 24; }, hann64, none, true, FramerStatus::invalidGeometry},
        {"no block", [](FrameGeometry& g) { g.maxBlockSize = 0; }, hann64, none, true, FramerStatus::invalidGeometry},
        {"block too large", [](FrameGeometry& g) { g.maxBlockSize = 1'048'577; }, hann64, none, true, FramerStatus::invalidGeometry},
        {"first frame after one hop", [](FrameGeometry& g) { g.firstFrameOffset = 17; }, hann64, none, true, FramerStatus::invalidGeometry},
        {"gain not finite", [](FrameGeometry& g) { g.overlapAddGain = infinity; }, hann64, none, true, FramerStatus::invalidGeometry},
        {"window mode 0", [](FrameGeometry& g) { g.windowMode = 0; }, hann64, none, true, FramerStatus::invalidGeometry},
        {"window mode 3", [](FrameGeometry& g) { g.windowMode = 3; }, hann64, none, true, FramerStatus::invalidGeometry},
        {"bad geometry before bad window", [](FrameGeometry& g) { g.hopSize = 0; }, hann63, none, true, FramerStatus::invalidGeometry},
        {"short analysis window", [](FrameGeometry&) {}, hann63, none, true, FramerStatus::invalidWindow},
        {"null analysis window", [](FrameGeometry&) {}, std::span<const float>(static_cast<const float*>(nullptr), 64), none, true, FramerStatus::invalidWindow},
        {"NaN in the analysis window", [](FrameGeometry&) {}, nanWindow, none, true, FramerStatus::invalidWindow},
        {"synthesis window in mode 1", [](FrameGeometry&) {}, hann64, hann64, true, FramerStatus::invalidWindow},
        {"mode 2 without synthesis window", [](FrameGeometry& g) { g.windowMode = 2; }, hann64, none, true, FramerStatus::invalidWindow},
        {"NaN in the synthesis window", [](FrameGeometry& g) { g.windowMode = 2; }, hann64, nanWindow, true, FramerStatus::invalidWindow},
        {"mode 2 with both windows", [](FrameGeometry& g) { g.windowMode = 2; }, hann64, hann64, true, FramerStatus::ok},
        {"largest transform and block", [](FrameGeometry& g) { g.fftSize = 1'048'576; g.maxBlockSize = 1'048'576; }, hann64, none, true, FramerStatus::ok},
    };
    Probe probe;
    for (const Case& c : cases) {
        // A fresh copy and a fresh framer per case, so that neither a changed field nor a
        // successful prepare carries over to the next one.
        FrameGeometry g = good;
        c.change(g);
        SpectralFramer framer;
        EXPECT_EQ(framer.prepare(g, c.analysis, c.synthesis, c.callback ? probeFrame : nullptr, &probe), c.expected) << c.label;
        EXPECT_EQ(framer.prepared(), c.expected == FramerStatus::ok) << c.label;
    }
}

// A refused prepare must not disturb the stream in progress. The split at 100 falls inside a hop,
// since 100 = 6 * 16 + 4, so a partly collected hop has to survive as well as the overlap. The two
// pieces are then compared bit for bit with an uninterrupted run of 300 samples.
TEST(SpectralFramer, FailedPrepareKeepsTheRunningFramer) {
    Probe probe;
    const std::vector<float> window = periodicHann(64);
    SpectralFramer framer;
    ASSERT_EQ(framer.prepare(geometry(1, 64, 128, 16), window, {}, probeFrame, &probe), FramerStatus::ok);
    const Signal x = noise(1, 300, 1);
    const Signal head(1, std::vector<float>(x[0].begin(), x[0].begin() + 100));
    const Signal tail(1, std::vector<float>(x[0].begin() + 100, x[0].end()));
    run(framer, head, head, {100});

    // A hop of 24 does not divide 64, so this is refused; latency and sample count must still be
    // those of the first geometry.
    EXPECT_EQ(framer.prepare(geometry(1, 64, 128, 24), window, {}, probeFrame, &probe), FramerStatus::invalidGeometry);
    EXPECT_EQ(framer.latency(), 64u);
    EXPECT_EQ(framer.sampleCount(), 100u);
    const Signal continued = run(framer, tail, tail, {200});

    SpectralFramer reference;
    ASSERT_EQ(reference.prepare(geometry(1, 64, 128, 16), window, {}, probeFrame, &probe), FramerStatus::ok);
    const Signal whole = run(reference, x, x, {300});
    // The continued output holds samples 100 to 299 of the stream, hence the shift by 100 in the
    // reference.
    EXPECT_TRUE(std::equal(continued[0].begin(), continued[0].end(), whole[0].begin() + 100));
}

// Without a successful prepare even an empty call reports noFramer rather than ok, and reset must
// be harmless.
TEST(SpectralFramer, UnpreparedFramerHasNothingToDo) {
    SpectralFramer framer;
    EXPECT_EQ(framer.process({}, {}, {}, 0), FramerStatus::noFramer);
    framer.reset();
    EXPECT_FALSE(framer.prepared());
    EXPECT_FALSE(framer.failed());
    EXPECT_EQ(framer.latency(), 0u);
}

// A rejected call pushes nothing and writes nothing: what follows matches a framer that never saw it.
TEST(SpectralFramer, RejectedCallsLeaveStateAndOutputsUntouched) {
    constexpr std::size_t maxBlock = 32;
    // Fills the outputs before the rejected call, so that any write shows, including one of zeros.
    constexpr float sentinel = 42.0f;
    const std::vector<float> window = periodicHann(64);
    struct Case {
        const char* label;
        // The signals are passed as mutable references so that a case can plant a bad sample in
        // them before calling process.
        std::function<FramerStatus(SpectralFramer&, Signal& main, Signal& detector, Signal& out)> call;
        FramerStatus expected;
    };
    auto callWith = [](SpectralFramer& f, Signal& main, Signal& detector, Signal& out, std::size_t count) {
        const Spans s = spansAt(main, detector, out, 0, count);
        return f.process(s.main, s.detector, s.out, count);
    };
    const Case cases[] = {
        {"block longer than the maximum",
         [&](SpectralFramer& f, Signal& m, Signal& d, Signal& o) { return callWith(f, m, d, o, maxBlock + 1); },
         FramerStatus::blockMismatch},
        {"one output span for two channels",
         [&](SpectralFramer& f, Signal& m, Signal& d, Signal& o) {
             Spans s = spansAt(m, d, o, 0, 8);
             s.out.pop_back();
             return f.process(s.main, s.detector, s.out, 8);
         },
         FramerStatus::blockMismatch},
        {"three main spans",
         [&](SpectralFramer& f, Signal& m, Signal& d, Signal& o) {
             Spans s = spansAt(m, d, o, 0, 8);
             s.main.push_back(s.main[0]);
             return f.process(s.main, s.detector, s.out, 8);
         },
         FramerStatus::blockMismatch},
        {"detector span shorter than the count",
         [&](SpectralFramer& f, Signal& m, Signal& d, Signal& o) {
             Spans s = spansAt(m, d, o, 0, 8);
             // The other spans still hold 8 samples, so one short span on the second channel is
             // enough to refuse the call.
             s.detector[1] = s.detector[1].first(7);
             return f.process(s.main, s.detector, s.out, 8);
         },
         FramerStatus::blockMismatch},
        {"null main span",
         [&](SpectralFramer& f, Signal& m, Signal& d, Signal& o) {
             Spans s = spansAt(m, d, o, 0, 8);
             s.main[0] = std::span<const float>(static_cast<const float*>(nullptr), 8);
             return f.process(s.main, s.detector, s.out, 8);
         },
         FramerStatus::blockMismatch},
        {"both outputs on one buffer",
         [&](SpectralFramer& f, Signal& m, Signal& d, Signal& o) {
             Spans s = spansAt(m, d, o, 0, 8);
             s.out[1] = s.out[0];
             return f.process(s.main, s.detector, s.out, 8);
         },
         FramerStatus::blockMismatch},
        {"outputs overlapping by one sample",
         [&](SpectralFramer& f, Signal& m, Signal& d, Signal& o) {
             Spans s = spansAt(m, d, o, 0, 8);
             // The first output covers samples 0 to 7 of this buffer and the second 7 to 14, so
             // they share sample 7 alone. Comparing just the start pointers would miss this.
             s.out[1] = std::span<float>(o[0].data() + 7, 8);
             return f.process(s.main, s.detector, s.out, 8);
         },
         FramerStatus::blockMismatch},
        {"NaN main sample",
         [&](SpectralFramer& f, Signal& m, Signal& d, Signal& o) {
             // The bad sample sits in the second channel, past the first few samples. A framer
             // that checked while consuming would already have taken in good samples by then, and
             // the later comparison would fail.
             m[1][5] = nan;
             return callWith(f, m, d, o, 8);
         },
         FramerStatus::nonFiniteInput},
        {"infinite detector sample",
         [&](SpectralFramer& f, Signal& m, Signal& d, Signal& o) {
             // The last sample of the block, and in the detector only: the check has to cover both
             // signals to their ends.
             d[0][7] = infinity;
             return callWith(f, m, d, o, 8);
         },
         FramerStatus::nonFiniteInput},
    };
    const Signal x = noise(2, 200, 2);
    // Cut at 40, which is two hops and a half, so the rejected call arrives while a hop is partly
    // filled.
    Signal headBoth = {std::vector<float>(x[0].begin(), x[0].begin() + 40), std::vector<float>(x[1].begin(), x[1].begin() + 40)};
    Signal tailBoth = {std::vector<float>(x[0].begin() + 40, x[0].end()), std::vector<float>(x[1].begin() + 40, x[1].end())};
    Probe probe;
    SpectralFramer reference;
    ASSERT_EQ(reference.prepare(geometry(2, 64, 128, 16, maxBlock), window, {}, probeFrame, &probe), FramerStatus::ok);
    // Here the blocks start at multiples of 32, while the framers below restart their blocks at
    // 40. The exact comparison therefore also needs output that does not depend on where the calls
    // are cut.
    const Signal expected = run(reference, x, x, {maxBlock});

    for (const Case& c : cases) {
        SpectralFramer framer;
        ASSERT_EQ(framer.prepare(geometry(2, 64, 128, 16, maxBlock), window, {}, probeFrame, &probe), FramerStatus::ok);
        run(framer, headBoth, headBoth, {maxBlock});
        // One sample longer than the maximum block, so that the call that is too long still has
        // real memory behind its spans.
        Signal main = noise(2, maxBlock + 1, 3), detector = main, out(2, std::vector<float>(maxBlock + 1, sentinel));
        EXPECT_EQ(c.call(framer, main, detector, out), c.expected) << c.label;
        for (const auto& row : out) {
            EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](float v) { return v == sentinel; })) << c.label;
        }
        EXPECT_EQ(framer.sampleCount(), 40u) << c.label;
        const Signal rest = run(framer, tailBoth, tailBoth, {maxBlock});
        for (std::size_t ch = 0; ch < 2; ++ch) {
            // The tail's output must continue the reference from sample 40, as though the rejected
            // call had not happened.
            EXPECT_TRUE(std::equal(rest[ch].begin(), rest[ch].end(), expected[ch].begin() + 40)) << c.label;
        }
    }
}

// The span count still matches the two channels; null data is acceptable here because the count is
// 0, whereas a null span with a count of 8 is refused.
TEST(SpectralFramer, EmptyCallWithNullSpansChangesNothing) {
    Probe probe;
    SpectralFramer framer;
    const std::vector<float> window = periodicHann(64);
    ASSERT_EQ(framer.prepare(geometry(2, 64, 128, 16), window, {}, probeFrame, &probe), FramerStatus::ok);
    const std::span<const float> nullIn[] = {{}, {}};
    const std::span<float> nullOut[] = {{}, {}};
    EXPECT_EQ(framer.process(nullIn, nullIn, nullOut, 0), FramerStatus::ok);
    EXPECT_EQ(framer.sampleCount(), 0u);
    EXPECT_TRUE(probe.frameTimes.empty()); // the frame due at 0 waits for the first sample
}

// With unity frames the output is the input delayed by exactly n, bit for bit the same however
// the input is cut, with frames at firstFrameOffset + k * hop.
TEST(SpectralFramer, ReproducesTheInputDelayedByOneFrameWhateverTheCalls) {
    struct Case {
        const char* label;
        FrameGeometry geometry;
        std::vector<float> synthesis;
    };
    // Each gain undoes the sum of the overlapping windows. Mode 1 weights a frame once, giving 2 *
    // 0.5 = 1; with a synthesis window the Hann applies twice, giving 1.5 * (1 / 1.5) = 1. A
    // changed window or hop needs a matching gain here.
    const Case cases[] = {
        {"mono, overlap 4", geometry(1, 64, 128, 16, 256), {}},
        {"stereo, 48 kHz geometry", geometry(2, 2048, 4096, 512, 1024), {}},
        {"zero-padded four times, first frame at one hop", geometry(1, 64, 256, 16, 256, 0.5f, 1, 16), {}},
        {"first frame at 5", geometry(2, 64, 128, 16, 256, 0.5f, 1, 5), {}},
        {"synthesis window", geometry(1, 64, 128, 16, 256, 1.0f / 1.5f, 2), periodicHann(64)},
    };
    for (const Case& c : cases) {
        const std::size_t n = c.geometry.windowLength;
        // The extra 17 leaves a short last call and an end that is off the hop grid. For the first
        // case the length is 4 * 64 + 3 * 256 + 17 = 1041, or four calls of 256 and one of 17.
        const std::size_t length = 4 * n + 3 * c.geometry.maxBlockSize + 17;
        const std::size_t channels = c.geometry.channels;
        const Signal x = noise(channels, length, static_cast<std::uint32_t>(n));
        // Largest blocks, single samples, an irregular mix, and calls around the hop. With a hop
        // of 16 the last pattern ends its calls at 15, 32, 47, 64 and so on, alternately one
        // sample before a frame time and right on it. No size may exceed the case's maxBlockSize.
        const std::vector<std::vector<std::size_t>> patterns = {
            {c.geometry.maxBlockSize}, {1}, {7, 100, 3, 1}, {c.geometry.hopSize - 1, c.geometry.hopSize + 1}};
        Signal first;
        std::vector<std::uint64_t> firstTimes;
        for (const auto& pattern : patterns) {
            Probe probe;
            SpectralFramer framer;
            // The analysis window is a temporary that is gone after this statement, so the runs
            // below depend on prepare not holding on to it.
            ASSERT_EQ(framer.prepare(c.geometry, periodicHann(n), c.synthesis, probeFrame, &probe), FramerStatus::ok);
            const Signal y = run(framer, x, x, pattern);
            // The first pattern supplies the reference output and frame times; the later ones must
            // equal it exactly, without a tolerance.
            if (first.empty()) {
                first = y;
                firstTimes = probe.frameTimes;
                for (std::size_t k = 0; k < firstTimes.size(); ++k) {
                    ASSERT_EQ(firstTimes[k], c.geometry.firstFrameOffset + k * c.geometry.hopSize) << c.label;
                }
                // A frame runs once the sample at its own time has arrived, so the last possible
                // time is length - 1. With length 1041, hop 16 and offset 0 that gives 1040 / 16 +
                // 1 = 66 frames; with offset 5 it gives 1035 / 16 + 1 = 65 in integer division.
                ASSERT_EQ(firstTimes.size(), (length - 1 - c.geometry.firstFrameOffset) / c.geometry.hopSize + 1) << c.label;
                continue;
            }
            EXPECT_EQ(probe.frameTimes, firstTimes) << c.label << ", pattern starting " << pattern[0];
            EXPECT_EQ(y, first) << c.label << ", pattern starting " << pattern[0];
        }

        // Up to the first frame that holds any input the output must be exactly zero. A frame at
        // time 0 has no samples before it, so with offset 0 that is the frame one hop later;
        // otherwise it is the first frame itself. From there to n the true output is still
        // silence, but the transforms may leave rounding noise, hence the small tolerance.
        const std::size_t exactZeros = c.geometry.firstFrameOffset == 0 ? c.geometry.hopSize : c.geometry.firstFrameOffset;
        for (std::size_t ch = 0; ch < channels; ++ch) {
            for (std::size_t t = 0; t < exactZeros; ++t) ASSERT_EQ(first[ch][t], 0.0f) << c.label << " t " << t;
            for (std::size_t t = exactZeros; t < n; ++t) ASSERT_NEAR(first[ch][t], 0.0f, 1e-6f) << c.label << " t " << t;
            for (std::size_t t = n; t < length; ++t) ASSERT_NEAR(first[ch][t], x[ch][t - n], 1e-5f) << c.label << " t " << t;
        }
    }
}

// The callback sees both signals of every channel and its changes to the main spectra are heard.
TEST(SpectralFramer, CallbackSeesTheGeometryAndBothSignals) {
    constexpr std::size_t n = 64, fftSize = 128, hop = 16, bins = fftSize / 2 + 1;
    const Signal main = noise(2, 400, 4), detector = noise(2, 400, 5);
    Probe probe;
    bool viewOk = true;
    // The checks are gathered in a flag and asserted after the run, so one wrong view in any frame
    // is enough to clear it.
    probe.action = [&](const FrameView& v) {
        viewOk = viewOk && v.channels == 2 && v.windowLength == n && v.fftSize == fftSize && v.hopSize == hop &&
                 v.bins() == bins && v.mainSpectra[0].size() == bins && v.mainSpectra[1].size() == bins &&
                 v.detectorSpectra[0].size() == bins && v.detectorSpectra[1].size() == bins;
        // Replace what is heard by the detector signal.
        for (std::size_t c = 0; c < 2; ++c) std::copy(v.detectorSpectra[c].begin(), v.detectorSpectra[c].end(), v.mainSpectra[c].begin());
        return true;
    };
    SpectralFramer framer;
    ASSERT_EQ(framer.prepare(geometry(2, n, fftSize, hop), periodicHann(n), {}, probeFrame, &probe), FramerStatus::ok);
    const Signal y = run(framer, main, detector, {50});
    EXPECT_TRUE(viewOk);
    for (std::size_t c = 0; c < 2; ++c) {
        // The main spectra were overwritten with the detector's, so the output has to be the
        // detector signal delayed by n, not the main one.
        for (std::size_t t = n; t < 400; ++t) ASSERT_NEAR(y[c][t], detector[c][t - n], 1e-5f) << "channel " << c << " t " << t;
    }

    Probe monoProbe;
    // Here the result of the checks is the return value: a wrong view refuses the frame, which the
    // framer then reports through failed(). The unused second channel must be an empty span with a
    // null pointer.
    monoProbe.action = [&](const FrameView& v) {
        return v.channels == 1 && v.mainSpectra[1].data() == nullptr && v.mainSpectra[1].empty() &&
               v.detectorSpectra[1].data() == nullptr && v.detectorSpectra[0].size() == bins;
    };
    SpectralFramer mono;
    ASSERT_EQ(mono.prepare(geometry(1, n, fftSize, hop), periodicHann(n), {}, probeFrame, &monoProbe), FramerStatus::ok);
    const Signal monoIn = noise(1, 100, 6);
    run(mono, monoIn, monoIn, {100});
    EXPECT_FALSE(mono.failed());
}

// The detector's spectra must be its own signal's whatever it shares with the main signal: the
// same memory, equal samples in other memory, or equal samples with a stretch of difference (the
// frames around it, and the first frames after it, need their own transforms). The oracle is a
// framer given the detector signal as its main signal, whose main spectra are always transformed.
TEST(SpectralFramer, DetectorSpectraFollowTheDetectorSignalWhenItMatchesTheMain) {
    constexpr std::size_t n = 64, fftSize = 128, hop = 16, length = 600;
    struct Case {
        const char* label;
        // Equal bounds mean no difference at all. With a window of four hops, a single differing
        // sample falls into four consecutive frames, which then cannot reuse the main signal's
        // transform.
        std::size_t differFrom, differTo; // detector = main outside [differFrom, differTo)
        bool sharedMemory;
        std::vector<std::size_t> calls;
    };
    const Case cases[] = {
        {"same memory", 0, 0, true, {50}},
        {"equal samples in other memory", 0, 0, false, {1, 7, 64, 13}},
        {"one differing sample", 301, 302, false, {50}},
        {"a differing stretch, small calls", 200, 260, false, {1, 7, 64, 13}},
        {"differing at the start", 0, 10, false, {128}},
    };
    using Frames = std::vector<std::vector<Complex>>;
    // Captures the list by reference, so it must outlive the framer's run. The spectra are copied
    // because the view's contents may change with the next frame. Entries are stored frame by
    // frame and channel by channel, so with two channels entry f belongs to frame f / 2 and
    // channel f % 2.
    const auto recorder = [](Frames& frames, bool detector) {
        return [&frames, detector](const FrameView& v) {
            for (std::size_t c = 0; c < v.channels; ++c) {
                const auto spectrum = detector ? v.detectorSpectra[c] : std::span<const Complex>(v.mainSpectra[c]);
                frames.emplace_back(spectrum.begin(), spectrum.end());
            }
            return true;
        };
    };
    for (const Case& c : cases) {
        const Signal main = noise(2, length, 7);
        Signal detector = main;
        // Only the second channel is altered. The first stays equal to the main signal, so a match
        // has to be judged for each channel separately.
        for (std::size_t t = c.differFrom; t < c.differTo; ++t) detector[1][t] += 0.25f;
        Frames seen, expected;
        Probe probe, oracleProbe;
        probe.action = recorder(seen, true);
        oracleProbe.action = recorder(expected, false);
        SpectralFramer framer, oracle;
        ASSERT_EQ(framer.prepare(geometry(2, n, fftSize, hop), periodicHann(n), {}, probeFrame, &probe),
                  FramerStatus::ok);
        ASSERT_EQ(oracle.prepare(geometry(2, n, fftSize, hop), periodicHann(n), {}, probeFrame, &oracleProbe),
                  FramerStatus::ok);
        run(framer, main, c.sharedMemory ? main : detector, c.calls);
        // Unrelated noise as the oracle's detector, so that its two inputs have nothing in common
        // that could be shared.
        const Signal other = noise(2, length, 8);
        run(oracle, c.sharedMemory ? main : detector, other, {length});
        ASSERT_EQ(seen.size(), expected.size()) << c.label;
        for (std::size_t f = 0; f < seen.size(); ++f) {
            // Compares bytes rather than values, so even a zero with the opposite sign counts as a
            // difference.
            ASSERT_EQ(0, std::memcmp(seen[f].data(), expected[f].data(), seen[f].size() * sizeof(Complex)))
                << c.label << ", frame " << f / 2 << ", channel " << f % 2;
        }
    }
}

// In window mode 1 the whole inverse transform is added, so a delay applied in the frequency
// domain of up to N - n samples reaches the output intact.
TEST(SpectralFramer, FilterTailsUpToTheZeroPaddingReachTheOutput) {
    // The longest delay that does not wrap around: a frame of 64 samples moved by 192 occupies 192
    // to 255, just inside the transform of 256.
    constexpr std::size_t n = 64, fftSize = 256, delay = fftSize - n;
    Probe probe;
    probe.action = [](const FrameView& v) {
        for (std::size_t k = 0; k < v.bins(); ++k) {
            // Worked out in double because the angle grows to hundreds of radians: the last bin
            // has k * delay = 128 * 192 = 24576, which is 96 full turns.
            const double angle = -2.0 * std::numbers::pi * static_cast<double>(k * delay) / static_cast<double>(v.fftSize);
            v.mainSpectra[0][k] *= Complex(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
        }
        // The last bin of a real signal's spectrum is real. Its rotation is a whole number of
        // turns, so the sine contributes only rounding residue, which is cleared here.
        v.mainSpectra[0][v.bins() - 1].imag(0.0f);
        return true;
    };
    SpectralFramer framer;
    ASSERT_EQ(framer.prepare(geometry(1, n, fftSize, n / 4), periodicHann(n), {}, probeFrame, &probe), FramerStatus::ok);
    const Signal x = noise(1, 1000, 7);
    const Signal y = run(framer, x, x, {37});
    // The framer's own delay of 64 and the filter's 192 add up to 256, so the comparison can start
    // only there.
    for (std::size_t t = n + delay; t < 1000; ++t) ASSERT_NEAR(y[0][t], x[0][t - n - delay], 1e-5f) << "t " << t;
}

// Input, detector and output share the same memory, so each block has to be read before it is
// overwritten. Equality with the separate-buffer run is exact.
TEST(SpectralFramer, InPlaceProcessingMatchesSeparateBuffers) {
    constexpr std::size_t n = 64;
    Probe probe;
    SpectralFramer separate, inPlace;
    ASSERT_EQ(separate.prepare(geometry(2, n, 128, 16), periodicHann(n), {}, probeFrame, &probe), FramerStatus::ok);
    ASSERT_EQ(inPlace.prepare(geometry(2, n, 128, 16), periodicHann(n), {}, probeFrame, &probe), FramerStatus::ok);
    const Signal x = noise(2, 500, 8);
    const Signal expected = run(separate, x, x, {50});
    Signal buffer = x;
    for (std::size_t pos = 0; pos < 500; pos += 50) {
        const std::span<const float> in[] = {{buffer[0].data() + pos, 50}, {buffer[1].data() + pos, 50}};
        const std::span<float> out[] = {{buffer[0].data() + pos, 50}, {buffer[1].data() + pos, 50}};
        ASSERT_EQ(inPlace.process(in, in, out, 50), FramerStatus::ok);
    }
    EXPECT_EQ(buffer, expected);
}

TEST(SpectralFramer, FailedFrameIsStickyUntilReset) {
    constexpr std::size_t n = 64, hop = 16;
    constexpr float sentinel = 42.0f;
    struct Case {
        const char* label;
        float gain;
        std::function<bool(const FrameView&)> action;
        float input;
    };
    // Three ways for a frame to fail. The first refuses from the frame at 48 on. The second
    // returns true but leaves a NaN, which the framer must find by itself. In the third, one
    // windowed frame peaks near 3e38, still a finite float, but the overlapping windows sum to 2,
    // and 6e38 is beyond the float range; the gain itself is finite, so prepare accepts it.
    const Case cases[] = {
        {"callback refuses", 0.5f, [](const FrameView& v) { return v.sampleCount < 3 * hop; }, 0.5f},
        {"callback leaves a NaN", 0.5f,
         [](const FrameView& v) {
             if (v.sampleCount == 3 * hop) v.mainSpectra[0][3] = Complex(nan, 0.0f);
             return true;
         },
         0.5f},
        {"overlap-add overflows", 3e38f, nullptr, 1.0f},
    };
    for (const Case& c : cases) {
        Probe probe;
        probe.action = c.action;
        SpectralFramer framer;
        ASSERT_EQ(framer.prepare(geometry(1, n, 128, hop, 256, c.gain), periodicHann(n), {}, probeFrame, &probe),
                  FramerStatus::ok);
        const Signal x(1, std::vector<float>(256, c.input));
        Signal out(1, std::vector<float>(256, sentinel));
        Spans s = spansAt(x, x, out, 0, 256);
        EXPECT_EQ(framer.process(s.main, s.detector, s.out, 256), FramerStatus::frameFailed) << c.label;
        EXPECT_TRUE(framer.failed()) << c.label;
        // Earlier frames in this call may have succeeded, yet the first output sample must remain
        // unwritten when a later frame fails.
        EXPECT_EQ(out[0][0], sentinel) << c.label;
        EXPECT_EQ(framer.process(s.main, s.detector, s.out, 1), FramerStatus::alreadyFailed) << c.label;
        const std::uint64_t stoppedAt = framer.sampleCount();
        // The first frame is at 0, so frame times are multiples of the hop, and the count must
        // have stopped at one of them.
        EXPECT_EQ(stoppedAt % hop, 0u) << c.label;
        // The failure takes precedence over an empty call, which would otherwise return ok.
        EXPECT_EQ(framer.process(s.main, s.detector, s.out, 0), FramerStatus::alreadyFailed) << c.label;

        framer.reset();
        EXPECT_FALSE(framer.failed()) << c.label;
        EXPECT_EQ(framer.sampleCount(), 0u) << c.label;
        probe.action = nullptr;
        probe.frameTimes.clear();
        // Silence, because the gain of the overflow case is still in force after reset and any
        // louder input could fail again.
        const Signal silence(1, std::vector<float>(40, 0.0f));
        const Spans first = spansAt(silence, silence, out, 0, 40);
        EXPECT_EQ(framer.process(first.main, first.detector, first.out, 40), FramerStatus::ok) << c.label;
        // Time restarts at 0: 40 samples reach the frames at 0, 16 and 32, but not the one at 48.
        EXPECT_EQ(probe.frameTimes, (std::vector<std::uint64_t>{0, 16, 32})) << c.label;
    }
}

TEST(SpectralFramer, ResetReturnsToTheJustPreparedState) {
    constexpr std::size_t n = 64;
    Probe probe;
    SpectralFramer framer;
    // The offset of 3 makes reset restore the time of the first frame too, not just clear the
    // signal history.
    ASSERT_EQ(framer.prepare(geometry(2, n, 128, 16, 256, 0.5f, 1, 3), periodicHann(n), {}, probeFrame, &probe),
              FramerStatus::ok);
    const Signal x = noise(2, 300, 9);
    const Signal before = run(framer, x, x, {33});
    // Differing main and detector noise, ending at sample 377, leaves leftovers in the framer that
    // reset has to remove before the repeat can match exactly.
    run(framer, noise(2, 77, 10), noise(2, 77, 11), {77});
    framer.reset();
    EXPECT_EQ(run(framer, x, x, {33}), before);
}

TEST(SpectralFramer, ProcessAndResetNeitherAllocateNorLock) {
    constexpr std::size_t n = 4096, maxBlock = 2048;
    Probe probe;
    // probeFrame appends to this list while the watch is active, so without the reserve the test's
    // own allocation would be counted.
    probe.frameTimes.reserve(1000);
    SpectralFramer framer;
    ASSERT_EQ(framer.prepare(geometry(2, n, 8192, 1024, maxBlock), periodicHann(n), {}, probeFrame, &probe),
              FramerStatus::ok);
    const Signal x = noise(2, 3 * maxBlock, 12);
    Signal out(2, std::vector<float>(3 * maxBlock));
    // Span lists are built before watching: only the framer's own calls are measured.
    std::vector<Spans> calls;
    std::size_t pos = 0;
    // A single sample first, so that the full block which follows is off the hop grid, and an
    // empty call in between. The sizes add up to 5096, within the 6144 samples available.
    for (const std::size_t count : {std::size_t{1}, maxBlock, std::size_t{1000}, std::size_t{0}, std::size_t{2047}}) {
        calls.push_back(spansAt(x, x, out, pos, count));
        pos += count;
    }
    const Spans tooLong = spansAt(x, x, out, 0, maxBlock + 1);
    test::RealtimeWatch watch;
    for (const Spans& s : calls) {
        EXPECT_EQ(framer.process(s.main, s.detector, s.out, s.main[0].size()), FramerStatus::ok);
    }
    framer.reset();
    // The rejection path is measured as well, since it must be as free of allocation and locks as
    // a normal call.
    EXPECT_EQ(framer.process(tooLong.main, tooLong.detector, tooLong.out, maxBlock + 1), FramerStatus::blockMismatch);
    EXPECT_TRUE(watch.counts().clean());
    // 5096 samples with a hop of 1024 give frames at 0, 1024, 2048, 3072 and 4096, which shows
    // that real transforms ran under the watch.
    EXPECT_GE(probe.frameTimes.size(), 5u);
}

} // namespace
} // namespace tovin
