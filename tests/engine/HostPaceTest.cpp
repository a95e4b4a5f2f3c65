// HostPace on hosts with synthetic clocks: hosts in real time, with jitter, bursts, long blocks and
// stalls they catch up on, are never taken for unpaced; a host that renders as fast as it can is, before the
// worker could be a look-ahead behind, and a return to real time is noticed.

#include "engine/HostPace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace tovin {
namespace {

constexpr double rate = 48000.0;
constexpr double nsPerSample = 1e9 / rate;
constexpr std::int64_t ms = 1'000'000;

// What the engine derives from the host's largest block.
struct PaceSetup {
    std::uint64_t lookahead, lead, window;
};
PaceSetup setupFor(int maxBlock) {
    const auto block = static_cast<std::uint64_t>(maxBlock);
    const std::uint64_t lookahead = std::max<std::uint64_t>(2 * block, 4096);
    return {lookahead, lookahead / 2, std::max<std::uint64_t>(12000, 4 * block)};
}

struct PaceTrace {
    std::uint64_t entries = 0;
    std::int64_t firstUnpacedAt = -1; // position of the first block found unpaced
    std::int64_t pacedAgainAt = -1;   // position of the first block found paced after that
};

// Calls observe at the start of every block; callTime gives the wall time of a block from its
// index and position.
PaceTrace run(int maxBlock, int blockSize, double seconds,
              const std::function<std::int64_t(std::int64_t block, std::uint64_t position)>& callTime) {
    const PaceSetup setup = setupFor(maxBlock);
    HostPace pace;
    pace.prepare(rate, setup.window, setup.lead);
    PaceTrace trace;
    std::int64_t previous = 0;
    const auto total = static_cast<std::uint64_t>(seconds * rate);
    std::int64_t block = 0;
    for (std::uint64_t position = 0; position < total; position += static_cast<std::uint64_t>(blockSize), ++block) {
        const std::int64_t now = std::max(previous, callTime(block, position)); // a clock never goes back
        previous = now;
        const bool unpaced = pace.observe(position, now);
        if (unpaced && trace.firstUnpacedAt < 0) trace.firstUnpacedAt = static_cast<std::int64_t>(position);
        if (!unpaced && trace.firstUnpacedAt >= 0 && trace.pacedAgainAt < 0)
            trace.pacedAgainAt = static_cast<std::int64_t>(position);
    }
    trace.entries = pace.entries();
    return trace;
}

std::int64_t realTime(std::uint64_t position) { return static_cast<std::int64_t>(static_cast<double>(position) * nsPerSample); }

TEST(HostPace, HostsInRealTimeAreNeverTakenForUnpaced) {
    std::mt19937 random(5);
    std::uniform_int_distribution<std::int64_t> jitter(0, 10 * ms);
    struct RealTimeCase {
        int maxBlock, blockSize;
        std::function<std::int64_t(std::int64_t, std::uint64_t)> callTime;
        const char* label;
    };
    const std::vector<RealTimeCase> cases = {
        {64, 64, [](std::int64_t, std::uint64_t p) { return realTime(p); }, "64-sample blocks on time"},
        {64, 64, [&](std::int64_t, std::uint64_t p) { return realTime(p) + jitter(random); },
         "64-sample blocks up to 10 ms late, then caught up"},
        {2048, 64, [&](std::int64_t, std::uint64_t p) { return realTime(p / 2048 * 2048) + jitter(random) / 2; },
         "2048-sample periods cut into 64-sample stretches, each period's at once, up to 5 ms late"},
        {8192, 8192, [&](std::int64_t, std::uint64_t p) { return realTime(p) + jitter(random); },
         "8192-sample blocks up to 10 ms late"},
        {512, 512, [](std::int64_t, std::uint64_t p) {
             const auto second = static_cast<std::uint64_t>(rate);
             return p >= second && p < second + 1440 ? realTime(second) + 30 * ms : realTime(p);
         },
         "a 30 ms hiccup, then the missed blocks at once"},
        {64, 64, [](std::int64_t, std::uint64_t p) {
             const auto second = static_cast<std::uint64_t>(rate);
             return p >= second && p < second + 5760 ? realTime(second) + 120 * ms : realTime(p);
         },
         "a 120 ms stall, longer than the lead, then the missed blocks at once"},
        {512, 512, [](std::int64_t, std::uint64_t p) { return static_cast<std::int64_t>(realTime(p) / 1.3); },
         "30 % faster than real time: not well under"},
    };
    for (const RealTimeCase& c : cases) {
        const PaceTrace trace = run(c.maxBlock, c.blockSize, 5.0, c.callTime);
        EXPECT_EQ(trace.entries, 0u) << c.label << ": unpaced at " << trace.firstUnpacedAt;
    }
}

TEST(HostPace, UnpacedHostIsFoundBeforeTheWorkerCouldBeALookaheadBehind) {
    // As fast as a host that does nothing but call process: 2 us per block.
    const auto fast = [](std::int64_t block, std::uint64_t) { return block * 2000; };
    for (const int maxBlock : {64, 512, 2048, 8192}) {
        const PaceSetup setup = setupFor(maxBlock);
        const PaceTrace trace = run(maxBlock, maxBlock, 2.0, fast);
        EXPECT_EQ(trace.entries, 1u) << maxBlock;
        ASSERT_GE(trace.firstUnpacedAt, 0) << maxBlock;
        // Found at the latest in the first block whose output needs processed audio (every block
        // before it played only the look-ahead's silence, whatever the worker had done), and
        // with blocks shorter than half the look-ahead, while the worker still has half of it.
        EXPECT_LE(static_cast<std::uint64_t>(trace.firstUnpacedAt), setup.lookahead) << maxBlock;
        if (2 * static_cast<std::uint64_t>(maxBlock) < setup.lookahead) {
            EXPECT_LE(static_cast<std::uint64_t>(trace.firstUnpacedAt),
                      setup.lookahead / 2 + static_cast<std::uint64_t>(maxBlock))
                << maxBlock;
        }
    }
}

TEST(HostPace, ChangesOfPaceWithoutAResetAreFollowed) {
    const std::uint64_t change = static_cast<std::uint64_t>(3 * rate);
    const PaceSetup setup = setupFor(64);
    // Played in real time, then exported at once: found within the look-ahead of the change.
    const PaceTrace toUnpaced = run(64, 64, 6.0, [&](std::int64_t block, std::uint64_t p) {
        return p < change ? realTime(p) : realTime(change) + (block - static_cast<std::int64_t>(change / 64)) * 2000;
    });
    EXPECT_EQ(toUnpaced.entries, 1u);
    EXPECT_LE(static_cast<std::uint64_t>(toUnpaced.firstUnpacedAt), change + setup.lookahead);
    // Exported, then played in real time: back to paced within the window.
    const PaceTrace toPaced = run(64, 64, 6.0, [&](std::int64_t block, std::uint64_t p) {
        return p < change ? block * 2000 : (static_cast<std::int64_t>(change / 64)) * 2000 + realTime(p - change);
    });
    EXPECT_EQ(toPaced.entries, 1u);
    EXPECT_LE(static_cast<std::uint64_t>(toPaced.firstUnpacedAt), setup.lookahead);
    ASSERT_GT(toPaced.pacedAgainAt, 0);
    EXPECT_GT(static_cast<std::uint64_t>(toPaced.pacedAgainAt), change);
    EXPECT_LE(static_cast<std::uint64_t>(toPaced.pacedAgainAt), change + setup.window);
}

} // namespace
} // namespace tovin
