// Renders side by side: results come back in input order however the work finishes, no more run
// at once than asked, and an interruption lets the started ones finish and starts no more.

#include "tools/render/RenderJobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace tovin::render {
namespace {

using namespace std::chrono_literals;

// Work callbacks that only sleep and fill in a FileResult are handed to RenderJobs::run, so the
// scheduling is tested without any audio. They may overlap on several threads and so count through
// atomics, while the order list is a plain vector that only the report callback appends to. The
// sleeps shape the schedule: they make files overlap, finish out of order or stay unfinished for a
// while.
TEST(RenderJobs, HandsResultsBackInInputOrderWithAtMostTheJobsAtOnce) {
    for (const int jobs : {1, 3, 8, 20}) {
        constexpr std::size_t count = 8;
        std::atomic<int> running{0}, most{0};
        std::vector<std::size_t> order;
        const std::vector<FileResult> results = RenderJobs::run(
            count, jobs,
            [&](std::size_t index, std::atomic<double>& secondsDone) {
                const int now = ++running;
                // Raises `most` to `now` unless another thread stored as much already. A failed
                // exchange reloads `seen`: with `now` at 3 and `most` at 2, it retries until 3 is
                // stored or `seen` has reached 3.
                for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {}
                // The first files take longest, so later ones finish first.
                std::this_thread::sleep_for(std::chrono::milliseconds(2 * (count - index)));
                secondsDone = 1.0;
                --running;
                FileResult result;
                result.inputPath = std::to_string(index);
                return result;
            },
            [&](std::size_t index, const FileResult& result) {
                EXPECT_EQ(result.inputPath, std::to_string(index));
                order.push_back(index);
            },
            {}, nullptr);
        EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7})) << jobs << " jobs";
        ASSERT_EQ(results.size(), count);
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(results[i].inputPath, std::to_string(i));
        // With 20 jobs the bound is 8, since there are only 8 files to run.
        EXPECT_LE(most, std::min(jobs, static_cast<int>(count))) << jobs << " jobs";
        if (jobs > 1) {
            EXPECT_GT(most, 1) << jobs << " jobs: nothing ran side by side";
        }
    }
}

TEST(RenderJobs, AnInterruptionFinishesWhatStartedAndStartsNothingMore) {
    InterruptFlag interrupted{0};
    std::atomic<int> started{0};
    const std::vector<FileResult> results = RenderJobs::run(
        10, 2,
        [&](std::size_t index, std::atomic<double>&) {
            ++started;
            if (index == 2) interrupted = 1; // as Ctrl-C while the third file renders
            std::this_thread::sleep_for(5ms);
            FileResult result;
            if (index >= 2) result.code = ExitCode::interrupted;
            return result;
        },
        [](std::size_t, const FileResult&) {}, {}, &interrupted);
    // Only file 2 raises the flag, so files 0, 1 and 2 have started in every schedule.
    EXPECT_GE(results.size(), 3u);
    EXPECT_LE(results.size(), 4u) << "one more may have been taken by the other job before the signal";
    EXPECT_EQ(static_cast<int>(results.size()), started.load());
    EXPECT_TRUE(results[0].done());
    EXPECT_EQ(results[2].code, ExitCode::interrupted);
}

TEST(RenderJobs, ReportsProgressOverAllFiles) {
    double last = 0.0;
    RenderJobs::run(
        2, 2,
        [](std::size_t, std::atomic<double>& secondsDone) {
            secondsDone = 1.5;
            std::this_thread::sleep_for(200ms);
            return FileResult{};
        },
        [](std::size_t, const FileResult&) {}, [&](double seconds) { last = seconds; }, nullptr);
    // `last` keeps just the latest call's value, so the final one must be the sum over both files:
    // 1.5 + 1.5.
    EXPECT_DOUBLE_EQ(last, 3.0);
}

} // namespace
} // namespace tovin::render
