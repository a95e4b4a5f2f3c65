// The module entry counter: set-up and tear-down run once however hosts nest their entries and exits.

#include "module/EntryCounter.h"

#include <gtest/gtest.h>

namespace {

// The hooks are plain functions without a context argument, so their counts and their answer live
// here. They outlast a single test, which is why the fixture resets them.
int initRuns = 0;
int deinitRuns = 0;
bool hookResult = true;

bool countingInit() {
    ++initRuns;
    return hookResult;
}

bool countingDeinit() {
    ++deinitRuns;
    return hookResult;
}

class EntryCounterTest : public ::testing::Test {
protected:
    void SetUp() override {
        initRuns = 0;
        deinitRuns = 0;
        hookResult = true;
    }
    tovin::EntryCounter counter;
};

TEST_F(EntryCounterTest, NestedEntriesRunEachHookOnce) {
    EXPECT_TRUE(counter.enter(&countingInit));
    EXPECT_TRUE(counter.enter(&countingInit));
    EXPECT_TRUE(counter.exit(&countingDeinit));
    // The inner exit only takes the count from 2 to 1, so the tear-down must still wait.
    EXPECT_EQ(deinitRuns, 0);
    EXPECT_TRUE(counter.exit(&countingDeinit));
    EXPECT_EQ(initRuns, 1);
    EXPECT_EQ(deinitRuns, 1);
    EXPECT_EQ(counter.count(), 0);
}

TEST_F(EntryCounterTest, FirstEntryAndLastExitReportTheHooksResult) {
    hookResult = false;
    EXPECT_FALSE(counter.enter(&countingInit));
    // Later entries do not re-run a failed set-up; they only count.
    EXPECT_TRUE(counter.enter(&countingInit));
    EXPECT_TRUE(counter.exit(&countingDeinit));
    // The count went 1, 2, 1 and now reaches 0. Only this exit runs the tear-down, so only it
    // passes on the hook's false.
    EXPECT_FALSE(counter.exit(&countingDeinit));
    EXPECT_EQ(initRuns, 1);
    EXPECT_EQ(deinitRuns, 1);
}

TEST_F(EntryCounterTest, UnmatchedExitFailsWithoutHookAndStaysNegative) {
    EXPECT_FALSE(counter.exit(&countingDeinit));
    EXPECT_EQ(counter.count(), -1);
    EXPECT_TRUE(counter.enter(&countingInit));
    // This entry brings the count from -1 to 0. The set-up belongs to the step from 0 to 1, which
    // the next entry makes.
    EXPECT_EQ(initRuns, 0);
    EXPECT_TRUE(counter.enter(&countingInit));
    EXPECT_EQ(initRuns, 1);
    EXPECT_EQ(deinitRuns, 0);
}

} // namespace
