// The engine's thread primitives: address wait and wake, the worker thread and the progress semaphore.

#include "engine/AddressWait.h"
#include "engine/MonotonicClock.h"
#include "engine/ProgressSemaphore.h"
#include "engine/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace tovin {
namespace {

TEST(AddressWait, ReturnsAtOnceOnChangedWordAndTimesOutOnUnchangedOne) {
    std::atomic<std::uint64_t> word{5};
    EXPECT_TRUE(waitOnAddress(word, 4, -1)) << "value already differs: no sleep";
    EXPECT_FALSE(waitOnAddress(word, 5, 2'000'000));
}

// The worker side of a hand-off: a thread that waits for a counter to move and then echoes it.
struct Echo {
    std::atomic<std::uint64_t> request{0};
    std::atomic<std::uint64_t> reply{0};
    std::atomic<bool> stop{false};
    ProgressSemaphore progress;

    static void run(void* self) noexcept {
        auto& echo = *static_cast<Echo*>(self);
        std::uint64_t seen = 0;
        while (!echo.stop.load()) {
            waitOnAddress(echo.request, seen, -1);
            seen = echo.request.load();
            echo.reply.store(seen);
            echo.progress.post();
        }
    }
};

TEST(WorkerThread, WakesASleepingThreadAndSignalsProgressBack) {
    Echo echo;
    WorkerThread thread;
    ASSERT_TRUE(thread.start(&Echo::run, &echo));
    EXPECT_TRUE(thread.joinable());
    EXPECT_FALSE(thread.start(&Echo::run, &echo)) << "one thread per object";
    for (std::uint64_t i = 1; i <= 200; ++i) {
        echo.request.store(i);
        wakeOneOnAddress(echo.request);
        const std::int64_t deadline = monotonicNanoseconds() + 10'000'000'000;
        while (echo.reply.load() < i) ASSERT_TRUE(echo.progress.waitUntil(deadline)) << i;
    }
    echo.stop.store(true);
    echo.request.fetch_add(1);
    wakeAllOnAddress(echo.request);
    thread.join();
    EXPECT_FALSE(thread.joinable());
}

TEST(ProgressSemaphore, PostsCoalesceUntilTakenAndAPastDeadlineFails) {
    ProgressSemaphore progress;
    EXPECT_FALSE(progress.tryTake());
    EXPECT_FALSE(progress.waitUntil(monotonicNanoseconds() - 1));
    progress.post();
    progress.post(); // the first is still untaken: nothing added
    EXPECT_TRUE(progress.tryTake());
    EXPECT_FALSE(progress.tryTake());
    progress.post();
    EXPECT_TRUE(progress.waitUntil(monotonicNanoseconds() - 1)) << "a waiting count is taken even past the deadline";
}

} // namespace
} // namespace tovin
