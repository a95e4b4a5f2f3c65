// What the editor shows of the audio path, through the view's logic: the automatic amount in the
// picture and the accessibility tree, and the fall-back warning that lasts a few seconds.

#include "KnobViewFixture.h"
#include "tests/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovin::test {
namespace {

// Checks how the amount and the counters reported by the audio side reach the view. The tests set
// fields on the fixture's client, fire the frame timer, then read the paint state, the
// accessibility text or the number of repaints. The tick has to come between setting and checking,
// as it is what picks the new numbers up. The host's clock is set by hand, so a warning that lasts
// seconds is tested without waiting.
TEST(ProcessingMonitorTest, TheAutomaticAmountReachesThePictureAndTheTree) {
    struct Case {
        double reported;
        double shown;
        const char* text;
    };
    // Reports outside 0 to 1 are clamped, and 0.4213 is shown as 0.42. NaN has its own row because
    // a plain std::clamp would pass it through, ordering comparisons with it being false; here it
    // must come out as 0.
    const Case cases[] = {
        {0.0, 0.0, "automatic amount 0.00"},
        {0.4213, 0.42, "automatic amount 0.42"},
        {1.0, 1.0, "automatic amount 1.00"},
        {1.7, 1.0, "automatic amount 1.00"},
        {-0.2, 0.0, "automatic amount 0.00"},
        {std::numeric_limits<double>::quiet_NaN(), 0.0, "automatic amount 0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        ViewFixture f;
        f.client.automatic = c.reported;
        f.logic.timers.timer(TimerId::frame);
        EXPECT_DOUBLE_EQ(f.logic.paintState().automaticAmount, c.shown);
        EXPECT_EQ(f.logic.accessibility.value(accessible::self).view(), c.text);
    }
}

TEST(ProcessingMonitorTest, AFrameRepaintsOnlyWhenTheShownAmountMoves) {
    ViewFixture f;
    f.client.automatic = 0.3;
    f.logic.timers.timer(TimerId::frame);
    // Counting from here leaves out earlier repaints, so an equal count later means no repaint and
    // one more means exactly one.
    const int afterFirst = f.host.invalidations;
    EXPECT_GT(afterFirst, 0);
    f.client.automatic = 0.3 + ProcessingMonitor::amountStep * 0.3; // below one step: same picture
    f.logic.timers.timer(TimerId::frame);
    EXPECT_EQ(f.host.invalidations, afterFirst);
    f.client.automatic = 0.31;
    f.logic.timers.timer(TimerId::frame);
    EXPECT_EQ(f.host.invalidations, afterFirst + 1);
}

TEST(ProcessingMonitorTest, TheWarningShowsForAFewSecondsAfterEachFallBack) {
    ViewFixture f;
    // Fall-backs from before the editor opened are not news.
    f.client.counters = {4096, 2, 0};
    // Attaching again makes the view take its starting counts anew, so the first step, still at 2
    // fall-backs, shows nothing.
    f.logic.removed();
    f.logic.beginAttach();
    f.logic.finishAttach();
    struct Step {
        double at;
        std::uint64_t fallbacks;
        bool warning;
        const char* label;
    };
    // The warning lasts about five seconds from the latest fall-back: the one at 101.0 still shows
    // at 105.9 and is gone at 106.1. The one at 111.5 comes while the warning from 107.0 is still
    // up and restarts the time, so 116.4 shows it and 116.6 does not.
    const Step steps[] = {
        {100.0, 2, false, "counts as they were at attach"},
        {101.0, 3, true, "a new fall-back"},
        {105.9, 3, true, "within the few seconds"},
        {106.1, 3, false, "gone once they passed"},
        {107.0, 5, true, "the next one brings it back"},
        {111.5, 6, true, "and each one extends it"},
        {116.4, 6, true, ""},
        {116.6, 6, false, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        f.host.now = s.at;
        f.client.counters.fallbacks = s.fallbacks;
        f.client.counters.lateSamples = 512 * s.fallbacks;
        f.logic.timers.timer(TimerId::frame);
        EXPECT_EQ(f.logic.paintState().processingWarning, s.warning) << s.at;
        const std::string description(f.logic.accessibility.description(accessible::self).view());
        if (s.warning) {
            // The text gives running totals, not what is new: at 101.0 it reads 3 fall-backs and
            // 1536 late samples, though one fall-back was added since attaching.
            EXPECT_EQ(description, "processing late: " + std::to_string(s.fallbacks) + " fall-backs to dry, " +
                                       std::to_string(512 * s.fallbacks) + " late samples, 0 overruns");
        } else {
            EXPECT_EQ(description, "");
        }
        EXPECT_TRUE(f.logic.accessibility.description(accessible::knob).view().empty());
    }
}

// The frame timer stays as cheap with the amount moving and the warning coming and going.
TEST(ProcessingMonitorTest, FramesWithAMovingAmountAndFallBacksAllocateNothing) {
    ViewFixture f;
    // One frame runs before the watch starts, so what only a first frame has to set up is not
    // counted.
    f.logic.timers.timer(TimerId::frame);
    RealtimeWatch watch;
    for (int i = 0; i < 400; ++i) {
        f.host.now += 0.04;
        f.client.automatic = (i % 50) / 49.0;
        // Frames 0 and 130 add a fall-back. At 0.04 s a frame they are 5.2 s apart, long enough
        // for the warning to go out and come back while allocations are watched.
        if (i % 130 == 0 && i < 200) ++f.client.counters.fallbacks; // the last 10 s before the end
        f.logic.timers.timer(TimerId::frame);
        [[maybe_unused]] const auto text = f.logic.accessibility.description(accessible::self);
    }
    EXPECT_EQ(watch.counts().allocations, 0);
    EXPECT_FALSE(f.logic.paintState().processingWarning) << "the last fall-back is long past";
}

} // namespace
} // namespace tovin::test
