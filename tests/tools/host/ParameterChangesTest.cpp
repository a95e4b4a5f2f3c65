/*
 * Exercises the fixed-capacity containers that carry automation into a processing block: a queue
 * of offset and value pairs for one parameter, and a set of such queues. There are two ways to
 * fill them. addPoint and addParameterData sort, replace and reuse, while appendPoint and addQueue
 * keep what they are given, even when it is out of order or repeated. Clearing the set makes its
 * storage ready for the next block, and one test measures that this cycle neither allocates nor
 * locks.
 */
#include "tools/host/ParameterChanges.h"

#include "tests/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using tovin::host::ParameterChanges;
using tovin::host::ParamValueQueue;

// A failed read is recorded without leaving the function, because fatal gtest assertions need a
// void return type.
std::vector<std::pair<int32, ParamValue>> pointsOf(IParamValueQueue& queue) {
    std::vector<std::pair<int32, ParamValue>> points;
    for (int32 i = 0; i < queue.getPointCount(); ++i) {
        int32 offset = 0;
        ParamValue value = 0;
        EXPECT_EQ(queue.getPoint(i, offset, value), kResultOk);
        points.emplace_back(offset, value);
    }
    return points;
}

TEST(ParamValueQueue, AddPointKeepsOffsetOrderAndReplacesAtTheSameOffset) {
    ParamValueQueue queue(8);
    queue.reset(3);
    int32 index = -1;
    // The returned index is the point's place after sorting: 100 lands at 0, then 10 goes in front
    // of it at 0, 50 goes between them at 1, and the second 100 overwrites the value at 2, leaving
    // three points.
    ASSERT_EQ(queue.addPoint(100, 0.5, index), kResultOk);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(queue.addPoint(10, 0.1, index), kResultOk);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(queue.addPoint(50, 0.3, index), kResultOk);
    EXPECT_EQ(index, 1);
    ASSERT_EQ(queue.addPoint(100, 0.9, index), kResultOk);
    EXPECT_EQ(index, 2);
    const std::vector<std::pair<int32, ParamValue>> expected = {{10, 0.1}, {50, 0.3}, {100, 0.9}};
    EXPECT_EQ(pointsOf(queue), expected);
    EXPECT_EQ(queue.getParameterId(), 3u);
}

TEST(ParamValueQueue, AppendPointKeepsPointsExactlyAsGiven) {
    ParamValueQueue queue(4);
    queue.reset(1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A negative offset, a late one, a step backwards, a NaN and a repeated offset must all
    // survive unchanged. Four points fill the queue, so the fifth is refused.
    ASSERT_TRUE(queue.appendPoint(-1, 0.2));
    ASSERT_TRUE(queue.appendPoint(600, 0.4));
    ASSERT_TRUE(queue.appendPoint(5, nan));
    ASSERT_TRUE(queue.appendPoint(5, 0.7));
    EXPECT_FALSE(queue.appendPoint(6, 0.8));
    const auto points = pointsOf(queue);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], std::make_pair(-1, 0.2));
    EXPECT_EQ(points[1], std::make_pair(600, 0.4));
    // NaN is unequal even to itself, so this point cannot be compared as a pair like the others.
    EXPECT_TRUE(std::isnan(points[2].second));
    EXPECT_EQ(points[3], std::make_pair(5, 0.7));
}

TEST(ParamValueQueue, RefusesPointsBeyondCapacityAndIndicesOutsideIt) {
    ParamValueQueue queue(2);
    int32 index = 0;
    ASSERT_EQ(queue.addPoint(1, 0.1, index), kResultOk);
    ASSERT_EQ(queue.addPoint(2, 0.2, index), kResultOk);
    EXPECT_EQ(queue.addPoint(3, 0.3, index), kResultFalse);
    // Replacing an existing offset needs no room.
    EXPECT_EQ(queue.addPoint(2, 0.25, index), kResultOk);
    int32 offset = 0;
    ParamValue value = 0;
    EXPECT_EQ(queue.getPoint(-1, offset, value), kResultFalse);
    // Two points are held, so index 2 is the first one past the end.
    EXPECT_EQ(queue.getPoint(2, offset, value), kResultFalse);
}

TEST(ParameterChanges, AddParameterDataReusesTheQueueOfAnIdUntilFull) {
    ParameterChanges changes(2, 4);
    int32 index = -1;
    IParamValueQueue* amount = changes.addParameterData(1, index);
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(index, 0);
    IParamValueQueue* bypass = changes.addParameterData(0, index);
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(index, 1);
    // ID 1 already has a queue, so the same pointer and its index 0 come back and no slot is used.
    // ID 9 would need a third queue and gets null.
    EXPECT_EQ(changes.addParameterData(1, index), amount);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(changes.addParameterData(9, index), nullptr);
    EXPECT_EQ(changes.getParameterCount(), 2);
    EXPECT_EQ(changes.getParameterData(1), bypass);
    EXPECT_EQ(changes.getParameterData(2), nullptr);
    EXPECT_EQ(changes.getParameterData(-1), nullptr);
}

TEST(ParameterChanges, AddQueueAllowsTwoQueuesForOneId) {
    ParameterChanges changes(4, 4);
    // Unlike addParameterData, this does not look for an existing queue, so the same ID takes a
    // second slot.
    ParamValueQueue* first = changes.addQueue(1);
    ParamValueQueue* second = changes.addQueue(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(changes.getParameterCount(), 2);
    EXPECT_EQ(changes.getParameterData(0)->getParameterId(), 1u);
    EXPECT_EQ(changes.getParameterData(1)->getParameterId(), 1u);
}

TEST(ParameterChanges, FillingAndClearingOnTheAudioThreadNeitherAllocatesNorLocks) {
    ParameterChanges changes(4, 16);
    // Declared after the container, so that the allocations made by its constructor come before
    // the watch.
    tovin::test::RealtimeWatch watch;
    for (int block = 0; block < 8; ++block) {
        changes.clear();
        int32 index = 0;
        for (ParamID id = 0; id < 4; ++id) {
            IParamValueQueue* queue = changes.addParameterData(id, index);
            ASSERT_NE(queue, nullptr);
            // Offsets run downwards, so each new point belongs in front of all the earlier ones,
            // the costliest case for a sorted queue. The 16 points fill it exactly.
            for (int32 offset = 15; offset >= 0; --offset) queue->addPoint(offset, 0.5, index);
        }
    }
    EXPECT_TRUE(watch.counts().clean());
    // A cleared queue starts empty when it is handed out again.
    changes.clear();
    int32 index = 0;
    EXPECT_EQ(changes.addParameterData(2, index)->getPointCount(), 0);
}

} // namespace
