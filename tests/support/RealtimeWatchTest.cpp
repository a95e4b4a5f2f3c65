/*
 * Provokes an allocation, a lock and a syscall on purpose and checks that a watch reports them,
 * that its scope decides whose events count, and that plain arithmetic leaves every count at zero.
 */
#include "tests/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tovin::test {
namespace {

// The no-allocation tests elsewhere are only as good as this detector: prove it sees each fault.
TEST(RealtimeWatch, SeesAllocationLockAndSyscallOnItsThread) {
    std::mutex mutex;
    RealtimeWatch watch;
    auto value = std::make_unique<int>(1);
#if defined(__linux__)
    if (lockCountingAvailable()) {
        std::lock_guard lock(mutex);
        syscall(SYS_getpid);
    }
#endif
    // Read before the expectations, so that nothing they allocate can enter the counts.
    const RealtimeCounts counts = watch.counts();
    EXPECT_EQ(counts.allocations, 1);
    if (lockCountingAvailable()) {
        EXPECT_EQ(counts.locks, 1);
        EXPECT_EQ(counts.syscalls, 1);
    }
    EXPECT_FALSE(counts.clean());
}

TEST(RealtimeWatch, ThreadScopeIgnoresOtherThreads) {
    std::atomic<int> step{0};
    std::unique_ptr<int> made;
    // The thread starts before the watch because creating it may allocate here. Step 1 releases it
    // once the watch is armed and step 2 reports its allocation done, so the two surely overlap.
    std::thread other([&] {
        while (step.load() == 0) std::this_thread::yield();
        made = std::make_unique<int>(2);
        step.store(2);
    });
    {
        RealtimeWatch watch;
        step.store(1);
        while (step.load() != 2) std::this_thread::yield();
        EXPECT_EQ(watch.counts().allocations, 0);
    }
    other.join();
    EXPECT_NE(made, nullptr);
}

TEST(RealtimeWatch, AllThreadsScopeSeesOtherThreads) {
    std::unique_ptr<int> made;
    std::thread other;
    {
        RealtimeWatch watch(WatchScope::allThreads);
        const auto start = watch.counts().allocations;
        other = std::thread([&made] { made = std::make_unique<int>(4); });
        other.join();
        // At least 1, not exactly 1, since starting the thread may allocate too.
        EXPECT_GE(watch.counts().allocations - start, 1);
    }
}

TEST(RealtimeWatch, CleanWhenNothingHappens) {
    RealtimeWatch watch;
    // Volatile keeps the compiler from removing the loop.
    volatile int sum = 0;
    for (int i = 0; i < 100; ++i) sum = sum + i;
    EXPECT_TRUE(watch.counts().clean());
}

} // namespace
} // namespace tovin::test
