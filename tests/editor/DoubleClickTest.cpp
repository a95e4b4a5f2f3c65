/*
 * Feeds timed pointer presses to a DoubleClickTracker and checks which of them complete a double
 * click.
 */
#include "editor/DoubleClick.h"

#include <gtest/gtest.h>

namespace tovin {
namespace {

struct Press {
    double x, y, time;
    bool doubleClick;
};

struct Sequence {
    std::initializer_list<Press> presses;
    const char* label;
};

TEST(DoubleClickTest, PairsPressesWithinTimeAndDistance) {
    constexpr double interval = 0.5;
    const Sequence sequences[] = {
        {{{10, 10, 1.0, false}, {10, 10, 1.3, true}}, "two quick presses"},
        {{{10, 10, 1.0, false}, {10, 10, 1.5, true}}, "at the interval"},
        {{{10, 10, 1.0, false}, {10, 10, 1.51, false}}, "too slow"},
        {{{10, 10, 1.0, false}, {14, 6, 1.1, true}}, "within 4 px"},
        {{{10, 10, 1.0, false}, {15, 10, 1.1, false}}, "too far"},
        {{{10, 10, 1.0, false}, {10, 10, 1.1, true}, {10, 10, 1.2, false}, {10, 10, 1.3, true}},
         "a third press starts a new pair"},
        {{{10, 10, 2.0, false}, {10, 10, 1.9, false}}, "a clock going back"},
    };
    for (const Sequence& s : sequences) {
        // A fresh tracker for each sequence keeps the last press of one row from pairing with the
        // first press of the next.
        DoubleClickTracker tracker;
        int i = 0;
        for (const Press& p : s.presses)
            EXPECT_EQ(tracker.press(p.x, p.y, p.time, interval), p.doubleClick) << s.label << " #" << i++;
    }
    DoubleClickTracker tracker;
    tracker.press(10, 10, 1.0, interval);
    // The next press comes 0.1 s later at the same point, well inside the interval, so it would
    // count as a double click if reset() kept the earlier press.
    tracker.reset();
    EXPECT_FALSE(tracker.press(10, 10, 1.1, interval));
}

} // namespace
} // namespace tovin
