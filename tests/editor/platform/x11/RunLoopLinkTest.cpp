// The view's registrations with the host's run loop: what is registered, that everything is
// unregistered again, refusals, and handlers a host keeps calling after unregistering them.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "editor/platform/x11/RunLoopLink.h"

namespace tovin::x11 {
namespace {

using namespace Steinberg;

// A run loop that only records: the test fires handlers by hand.
class RecordingLoop final : public Linux::IRunLoop {
public:
    // Every interface request is turned down and the out pointer cleared, so a link can only use
    // the loop through the pointer it was given in open.
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    // The count is only a number for the tests to compare. Reaching zero deletes nothing, since
    // each test keeps its loop on the stack.
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override { return --references; }

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override {
        // Refusing comes before addRef, so a refused handler is neither stored nor left with an
        // extra reference.
        if (refuse) return kResultFalse;
        handler->addRef();
        handlers.push_back({handler, fd});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override {
        // The handler pointer is the key, and only the first match goes. A handler registered
        // twice would need unregistering twice.
        auto it = std::find_if(handlers.begin(), handlers.end(), [&](auto& h) { return h.handler == handler; });
        if (it == handlers.end()) return kInvalidArgument;
        handlers.erase(it);
        // The loop's reference goes last, after the entry is erased, because this release may
        // destroy the handler.
        handler->release();
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override {
        if (refuse) return kResultFalse;
        handler->addRef();
        timers.push_back({handler, ms});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override {
        auto it = std::find_if(timers.begin(), timers.end(), [&](auto& t) { return t.handler == handler; });
        if (it == timers.end()) return kInvalidArgument;
        timers.erase(it);
        handler->release();
        return kResultOk;
    }

    struct Timer {
        Linux::ITimerHandler* handler;
        Linux::TimerInterval ms;
    };
    struct Handler {
        Linux::IEventHandler* handler;
        int fd;
    };
    // Entries stay in registration order, which lets the tests address them by index. Each one
    // holds the reference taken when it was registered.
    std::vector<Timer> timers;
    std::vector<Handler> handlers;
    bool refuse = false;
    int references = 0;
};

// Walks one link through its whole life: open, two timers and a descriptor, one firing of each, a
// single stop, then close.
TEST(RunLoopLink, RegistersTimersAndTheDescriptorAndTakesThemAllBack) {
    RecordingLoop loop;
    int frames = 0, polls = 0, reads = 0;
    {
        RunLoopLink link;
        ASSERT_TRUE(link.open(&loop));
        // Opening takes exactly one reference on the loop. The count returns to 0 after close
        // below.
        EXPECT_EQ(loop.references, 1);
        ASSERT_TRUE(link.startTimer(RunLoopLink::Timer::frame, 40, [&] { ++frames; }));
        ASSERT_TRUE(link.startTimer(RunLoopLink::Timer::updatePoll, 75, [&] { ++polls; }));
        ASSERT_TRUE(link.watch(17, [&] { ++reads; }));
        ASSERT_EQ(loop.timers.size(), 2u);
        EXPECT_EQ(loop.timers[0].ms, 40u);
        EXPECT_EQ(loop.timers[1].ms, 75u);
        EXPECT_NE(loop.timers[0].handler, loop.timers[1].handler) << "the loop names a timer by its handler";
        ASSERT_EQ(loop.handlers.size(), 1u);
        EXPECT_EQ(loop.handlers[0].fd, 17);

        // Firing each handler once by hand shows that each callback is wired to its own
        // registration: a mix-up would leave one counter at 0 and another at 2.
        loop.timers[0].handler->onTimer();
        loop.timers[1].handler->onTimer();
        loop.handlers[0].handler->onFDIsSet(17);
        EXPECT_EQ(frames, 1);
        EXPECT_EQ(polls, 1);
        EXPECT_EQ(reads, 1);

        // Stopping one timer must leave the other alone: of the 40 and 75 ms entries, the 40 ms
        // one remains.
        link.stopTimer(RunLoopLink::Timer::updatePoll);
        ASSERT_EQ(loop.timers.size(), 1u);
        EXPECT_EQ(loop.timers[0].ms, 40u);
        // An explicit close has to undo everything at once. The link's destructor then runs at the
        // end of the block on a link that is already closed.
        link.close();
        EXPECT_TRUE(loop.timers.empty());
        EXPECT_TRUE(loop.handlers.empty());
        EXPECT_EQ(loop.references, 0);
    }
}

TEST(RunLoopLink, RestartingATimerReplacesItsRegistration) {
    RecordingLoop loop;
    RunLoopLink link;
    link.open(&loop);
    link.startTimer(RunLoopLink::Timer::updatePoll, 75, [] {});
    link.startTimer(RunLoopLink::Timer::updatePoll, 75, [] {});
    // The recording loop appends without looking for duplicates, so a size of 1 proves that the
    // second start unregistered the first entry.
    EXPECT_EQ(loop.timers.size(), 1u);
}

TEST(RunLoopLink, AHostThatRefusesLeavesNothingRegistered) {
    RecordingLoop loop;
    loop.refuse = true;
    RunLoopLink link;
    // Opening still succeeds, because `refuse` affects registrations only.
    ASSERT_TRUE(link.open(&loop));
    EXPECT_FALSE(link.startTimer(RunLoopLink::Timer::frame, 40, [] {}));
    EXPECT_FALSE(link.watch(3, [] {}));
    // After a refusal the link must also report the timer as not running, or its own state would
    // disagree with the host's.
    EXPECT_FALSE(link.timerRunning(RunLoopLink::Timer::frame));
    EXPECT_FALSE(link.watching());
    EXPECT_FALSE(RunLoopLink().open(nullptr));
    // Without a loop there is nowhere to register, so starting a timer has to fail instead of
    // reaching through a null pointer.
    RunLoopLink unopened;
    EXPECT_FALSE(unopened.startTimer(RunLoopLink::Timer::frame, 40, [] {}));
}

TEST(RunLoopLink, AHandlerKeptPastItsUnregistrationCallsNothing) {
    RecordingLoop loop;
    int frames = 0;
    Linux::ITimerHandler* kept = nullptr;
    {
        RunLoopLink link;
        link.open(&loop);
        link.startTimer(RunLoopLink::Timer::frame, 40, [&] { ++frames; });
        kept = loop.timers[0].handler;
        // This extra reference keeps the handler object alive after the link's destructor has
        // unregistered it, so the call below reaches a live object.
        kept->addRef(); // a careless host holds on to it
    }
    kept->onTimer();
    // `frames` outlives the link, so a callback that still ran would show up here as 1.
    EXPECT_EQ(frames, 0);
    kept->release();
}

TEST(RunLoopLink, ATimerMayStopItselfFromItsOwnTick) {
    RecordingLoop loop;
    RunLoopLink link;
    link.open(&loop);
    int ticks = 0;
    link.startTimer(RunLoopLink::Timer::updatePoll, 75, [&] {
        ++ticks;
        // The stop erases the loop's entry and releases the handler while its onTimer is still on
        // the stack, so both handler and callback must survive until the call returns.
        link.stopTimer(RunLoopLink::Timer::updatePoll);
    });
    Linux::ITimerHandler* handler = loop.timers[0].handler;
    handler->onTimer(); // unregisters and drops the last references while running
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(loop.timers.empty());
}

} // namespace
} // namespace tovin::x11
