// The accessibility tree: children per menu state, what each reports, and what clients can do.

#include <string>

#include <gtest/gtest.h>

#include "KnobViewFixture.h"

namespace tovin::test {
namespace {

using updates::UpdateStatus;
namespace st = accessiblestate;

// Opens the menu and brings the update status to `status` through the session.
void openMenuWithStatus(ViewFixture& f, UpdateStatus status) {
    // Help toggles the menu, so it must be closed on entry; a call with the menu already open
    // would close it instead.
    f.logic.accessibility.doDefaultAction(accessible::help);
    if (status == UpdateStatus::idle) return;
    // Set the answer before the check starts, because the fake's poll() hands back whatever `next`
    // holds at that moment.
    f.updates.next = status;
    f.logic.accessibility.doDefaultAction(accessible::checkUpdates);
    // One tick is enough: FakeUpdateCheck gives its final answer on the first poll. For `checking`
    // no tick is needed, as a successful start already leaves that status.
    if (status != UpdateStatus::checking) f.logic.timers.timer(TimerId::updatePoll);
    // A fatal assertion in a helper returns from the helper only; the calling test carries on with
    // its own checks.
    ASSERT_EQ(f.logic.menu.status(), status);
}

// One menu state and the number of children it must expose; `status` is ignored when `menuOpen` is
// false.
struct CountCase {
    bool menuOpen;
    UpdateStatus status;
    int count;
};

// Children are numbered from 1, so the count is also the last valid id, and 0 stands for the view
// itself. The closed view has 5; an open menu adds three rows, a finished check adds a status row,
// and an available version adds one more: 5 + 3 + 1 + 1 = 10.
TEST(KnobViewAccessibilityTest, ChildCountPerMenuState) {
    const CountCase cases[] = {
        {false, UpdateStatus::idle, 5},    {true, UpdateStatus::idle, 8},   {true, UpdateStatus::checking, 8},
        {true, UpdateStatus::upToDate, 9}, {true, UpdateStatus::failed, 9}, {true, UpdateStatus::available, 10},
    };
    // Each case gets a new fixture, so neither the open menu nor a running check leaks into the
    // next one.
    for (const CountCase& c : cases) {
        ViewFixture f;
        if (c.menuOpen) openMenuWithStatus(f, c.status);
        EXPECT_EQ(f.logic.accessibility.childCount(), c.count);
        EXPECT_TRUE(f.logic.accessibility.childValid(c.count));
        EXPECT_FALSE(f.logic.accessibility.childValid(c.count + 1));
        EXPECT_FALSE(f.logic.accessibility.childValid(-1));
    }
    ViewFixture f;
    // Id 6 exists only while the menu is open. With it closed the entry points refuse in different
    // ways: location() returns false, select() reports an invalid argument, and doDefaultAction()
    // reports that nothing was done.
    EXPECT_FALSE(f.logic.accessibility.childValid(6));
    PixelRect r;
    EXPECT_FALSE(f.logic.accessibility.location(6, r));
    EXPECT_EQ(f.logic.accessibility.select(6, true), AccessibleResult::invalidArgument);
    EXPECT_EQ(f.logic.accessibility.doDefaultAction(6), AccessibleResult::nothing);
}

// What a client reads for one child id; id 0 is the view as a whole.
struct ChildCase {
    int child;
    const char* name;
    AccessibleRole role;
    const char* value;
    const char* action;
};

TEST(KnobViewAccessibilityTest, NamesRolesValuesAndActions) {
    const ChildCase cases[] = {
        {0, "Varnel", AccessibleRole::pane, "automatic amount 0.00", ""},
        {1, "Varnel", AccessibleRole::slider, "Auto", "Edit signed amount"},
        {2, "Power", AccessibleRole::checkButton, "On", "Toggle power"},
        {3, "Undo", AccessibleRole::pushButton, "", "Undo"},
        {4, "Redo", AccessibleRole::pushButton, "", "Redo"},
        {5, "Help", AccessibleRole::pushButton, "", "Press"},
        {6, "User guide", AccessibleRole::menuItem, "", "Press"},
        {7, "Report an issue", AccessibleRole::menuItem, "", "Press"},
        {8, "Check for updates", AccessibleRole::menuItem, "", "Press"},
        {9, "A new version is available.", AccessibleRole::staticText, "", ""},
        {10, "Download", AccessibleRole::menuItem, "", "Press"},
    };
    ViewFixture f;
    // Of the statuses in the count test, only `available` brings out all ten children, so this one
    // state covers ids 0 to 10.
    openMenuWithStatus(f, UpdateStatus::available);
    for (const ChildCase& c : cases) {
        // The expectations are not fatal, so the id is streamed to tell which table row failed.
        EXPECT_EQ(f.logic.accessibility.name(c.child), c.name) << c.child;
        EXPECT_EQ(f.logic.accessibility.role(c.child), c.role) << c.child;
        EXPECT_EQ(f.logic.accessibility.value(c.child).view(), c.value) << c.child;
        EXPECT_EQ(f.logic.accessibility.defaultAction(c.child), c.action) << c.child;
    }
}

TEST(KnobViewAccessibilityTest, TextsFollowTheState) {
    ViewFixture f;
    // The normalized value maps to a signed amount around 0.5: (0.4625 - 0.5) * 200 = -7.5. At
    // exactly 0.5 the text is "Auto". The field is written directly and no timer runs before the
    // read, so the text must follow the client's current value.
    f.client.value = 0.4625;
    EXPECT_EQ(f.logic.accessibility.value(1).view(), "-7.5");
    f.client.bypass = true;
    EXPECT_EQ(f.logic.accessibility.value(2).view(), "Off");
    openMenuWithStatus(f, UpdateStatus::checking);
    EXPECT_EQ(f.logic.accessibility.name(8), "Checking...");
    // The check begun above is still running in the fake; changing its answer and ticking once
    // completes it with the menu open.
    f.updates.next = UpdateStatus::upToDate;
    f.logic.timers.timer(TimerId::updatePoll);
    EXPECT_EQ(f.logic.accessibility.name(9), "You're up to date.");
    f.logic.accessibility.doDefaultAction(5); // close: cancels and forgets the status
    // Opens the menu again, so that row 8 exists for the check below.
    f.logic.accessibility.doDefaultAction(5);
    // A refused start must show the failure at once: no poll timer is fired between the action and
    // the name check.
    f.updates.startSucceeds = false;
    f.logic.accessibility.doDefaultAction(8);
    EXPECT_EQ(f.logic.accessibility.name(9), "Could not check for updates.");
}

TEST(KnobViewAccessibilityTest, States) {
    ViewFixture f;
    // Without keyboard focus nothing is focused; the power switch is checked while the lamp is lit.
    EXPECT_EQ(f.logic.accessibility.state(0), 0u);
    // The bits are compared whole here, so an extra flag on a child fails the test as surely as a
    // missing one.
    EXPECT_EQ(f.logic.accessibility.state(1), st::focusable);
    EXPECT_EQ(f.logic.accessibility.state(2), st::focusable | st::checked);
    // Undo and redo stay focusable while their histories are empty; only `unavailable` tells a
    // client that they would do nothing.
    EXPECT_EQ(f.logic.accessibility.state(3), st::focusable | st::unavailable);
    EXPECT_EQ(f.logic.accessibility.state(4), st::focusable | st::unavailable);
    EXPECT_EQ(f.logic.accessibility.state(5), st::focusable);
    f.client.bypass = true;
    EXPECT_EQ(f.logic.accessibility.state(2) & st::checked, 0u);
    EXPECT_EQ(f.logic.paintState().lampOn, false);

    f.focusKnob();
    EXPECT_EQ(f.logic.accessibility.state(1), st::focusable | st::focused);
    // End changes the amount, which records an undo step, so the undo button loses `unavailable`.
    f.key(VirtualKey::end);
    EXPECT_EQ(f.logic.accessibility.state(3), st::focusable);
    // A held press shows as pressed.
    f.key(VirtualKey::tab);
    // Only the key down is sent; f.key() would release at once and the pressed state could not be
    // seen.
    f.keyDownOnly(VirtualKey::space);
    // Bypass is still on from above, so `checked` is absent: the key down alone has not toggled
    // the power.
    EXPECT_EQ(f.logic.accessibility.state(2), st::focusable | st::focused | st::pressed);
    f.keyDownOnly(VirtualKey::escape);

    // With the menu open the keyboard row is the focused child; the check row is unavailable while
    // a check runs; the status row reports nothing but availability.
    openMenuWithStatus(f, UpdateStatus::checking);
    EXPECT_EQ(f.logic.accessibility.state(6), st::focusable | st::focused);
    // Just the focus bit is tested: the power switch had the focus before the menu opened and must
    // give it up, so that two children never claim it together.
    EXPECT_EQ(f.logic.accessibility.state(2) & st::focused, 0u);
    EXPECT_EQ(f.logic.accessibility.state(8), st::focusable | st::unavailable);

    // No window: everything is unavailable.
    f.logic.removed();
    EXPECT_EQ(f.logic.accessibility.state(0), st::unavailable);
    // Child 1 may keep other bits after removal; the view itself, checked above, must report
    // `unavailable` alone.
    EXPECT_NE(f.logic.accessibility.state(1) & st::unavailable, 0u);
}

TEST(KnobViewAccessibilityTest, Focus) {
    ViewFixture f;
    // Attaching does not give the view focus: the fake host's `viewFocused` starts out false.
    EXPECT_EQ(f.logic.accessibility.focus().kind, AccessibleFocus::Kind::none);
    f.focusKnob();
    AccessibleFocus focus = f.logic.accessibility.focus();
    EXPECT_EQ(focus.kind, AccessibleFocus::Kind::child);
    EXPECT_EQ(focus.child, 1);
    // Enter on the knob opens the value box. The fake then moves focus from the view to the box,
    // and the result must name the box rather than child 1.
    f.key(VirtualKey::enter);
    EXPECT_EQ(f.logic.accessibility.focus().kind, AccessibleFocus::Kind::valueEntry);
    // The fake box delivers no keys of its own, so Escape goes straight to the value entry.
    f.logic.valueEntry.keyDown({VirtualKey::escape, 0, 0});
    f.logic.accessibility.doDefaultAction(5);
    // The menu opens with the keyboard on row 6, so one step down lands on 7.
    f.key(VirtualKey::down);
    focus = f.logic.accessibility.focus();
    EXPECT_EQ(focus.child, 7);
    // Only the host's answer changes and no focus-lost event is sent, so focus() has to ask the
    // host on each call.
    f.host.viewFocused = false;
    EXPECT_EQ(f.logic.accessibility.focus().kind, AccessibleFocus::Kind::none);
}

// The pixel rectangle expected for one child at 314 by 317 and at twice that size.
struct LocationCase {
    int child;
    PixelRect design;
    PixelRect doubled;
};

// Edges are rounded after scaling, not doubled from rounded pixels. The left edge of child 2 is
// 233 at the design size but 465 at double size, where doubling the pixel would give 466.
TEST(KnobViewAccessibilityTest, LocationsAtTheDesignSizeAndScaled) {
    // Panel rectangles map through x * w/262 and H + y * (h - H)/221; overlay ones through w/314.
    const LocationCase cases[] = {
        {0, {0, 0, 314, 317}, {0, 0, 628, 634}},         {1, {87, 135, 231, 297}, {175, 269, 463, 593}},
        {2, {233, 233, 288, 288}, {465, 466, 575, 576}}, {3, {214, 13, 242, 39}, {428, 26, 484, 78}},
        {4, {246, 13, 274, 39}, {492, 26, 548, 78}},     {5, {278, 13, 306, 39}, {556, 26, 612, 78}},
        {6, {89, 115, 300, 147}, {178, 230, 600, 294}},  {7, {89, 151, 300, 183}, {178, 302, 600, 366}},
        {8, {89, 185, 300, 217}, {178, 370, 600, 434}},  {9, {89, 217, 300, 246}, {178, 434, 600, 492}},
        {10, {89, 246, 300, 278}, {178, 492, 600, 556}},
    };
    ViewFixture f;
    openMenuWithStatus(f, UpdateStatus::available);
    for (const LocationCase& c : cases) {
        PixelRect r;
        ASSERT_TRUE(f.logic.accessibility.location(c.child, r)) << c.child;
        EXPECT_EQ(r, c.design) << c.child;
    }
    // The menu stays open across the resize, so ids 6 to 10 are still valid in the second pass.
    ASSERT_EQ(f.logic.sizing.setContentScaleFactor(2.0), SizeResult::ok);
    for (const LocationCase& c : cases) {
        PixelRect r;
        ASSERT_TRUE(f.logic.accessibility.location(c.child, r)) << c.child;
        EXPECT_EQ(r, c.doubled) << c.child;
    }
    f.logic.removed();
    PixelRect r;
    EXPECT_FALSE(f.logic.accessibility.location(0, r));
}

// One step from `start`; an expected -1 means there is no child in that direction.
struct NavigateCase {
    bool menuOpen;
    int start;
    NavigateDirection direction;
    int expected;
};

// Next and previous stop at the ends without wrapping, and the last child depends on the menu:
// from 5, next is 6 when open and -1 when closed. Buttons have no children, so firstChild from 2
// gives -1. A start that is not a child also gives -1, even where its neighbour exists, as with
// previous from 6 while closed.
TEST(KnobViewAccessibilityTest, Navigation) {
    const NavigateCase cases[] = {
        {false, 0, NavigateDirection::firstChild, 1}, {false, 0, NavigateDirection::lastChild, 5},
        {true, 0, NavigateDirection::lastChild, 8},   {false, 1, NavigateDirection::next, 2},
        {false, 2, NavigateDirection::previous, 1},   {false, 1, NavigateDirection::previous, -1},
        {false, 5, NavigateDirection::next, -1},      {true, 5, NavigateDirection::next, 6},
        {true, 8, NavigateDirection::next, -1},       {false, 3, NavigateDirection::other, -1},
        {false, 6, NavigateDirection::previous, -1},  {false, 2, NavigateDirection::firstChild, -1},
    };
    for (const NavigateCase& c : cases) {
        ViewFixture f;
        // With the idle status the rows end at 8, which is why lastChild expects 8 here and not
        // 10.
        if (c.menuOpen) openMenuWithStatus(f, UpdateStatus::idle);
        EXPECT_EQ(f.logic.accessibility.navigate(c.start, c.direction), c.expected)
            << c.start << " " << static_cast<int>(c.direction) << (c.menuOpen ? " open" : " closed");
    }
}

struct HitCase {
    bool menuOpen;
    Point overlay; // overlay units; scaled with the view
    int expected;
    const char* label;
};

// Three outcomes are kept apart: a child id, 0 for a point in the view but on no child, and -1
// outside the view. The knob centre in overlay units is 133 * 314/262 = 159.4 across and 52 + 129
// * 265/221 = 206.7 down. Undo under the open menu answers 0, although location() still gives its
// rectangle then.
TEST(KnobViewAccessibilityTest, HitTests) {
    const HitCase cases[] = {
        {false, {133.0 * 314.0 / 262.0, 52.0 + 129.0 * 265.0 / 221.0}, 1, "knob centre"},
        {false, {217.0 * 314.0 / 262.0, 52.0 + 174.0 * 265.0 / 221.0}, 2, "power lamp"},
        {false, {30.0, 100.0}, 0, "panel outside the controls"},
        {false, {228.0, 26.0}, 3, "undo"},
        {false, {228.0, 14.0}, 3, "top of undo: the whole header answers"},
        {false, {260.0, 26.0}, 4, "redo"},
        {false, {290.0, 26.0}, 5, "help"},
        {false, {150.0, 26.0}, 0, "header outside the buttons"},
        {true, {150.0, 130.0}, 6, "user guide"},
        {true, {150.0, 170.0}, 7, "report"},
        {true, {150.0, 200.0}, 8, "check row"},
        {true, {150.0, 230.0}, 9, "status row"},
        {true, {150.0, 260.0}, 10, "download"},
        {true, {228.0, 26.0}, 0, "undo is hidden by the open menu"},
        {false, {-1.0, 100.0}, -1, "left of the view"},
        {false, {314.5, 100.0}, -1, "right of the view"},
        {false, {100.0, 317.5}, -1, "below the view"},
        {false, {100.0, -1.0}, -1, "above the view"},
    };
    for (double scale : {1.0, 2.0}) {
        for (const HitCase& c : cases) {
            ViewFixture f;
            // Scale first: overlayPixel() below converts with the size the view has when it is
            // called.
            ASSERT_EQ(f.logic.sizing.setContentScaleFactor(scale), SizeResult::ok);
            if (c.menuOpen) openMenuWithStatus(f, UpdateStatus::available);
            const Point pixel = f.overlayPixel(c.overlay.x, c.overlay.y);
            EXPECT_EQ(f.logic.accessibility.hitTest(pixel), c.expected) << c.label << " at scale " << scale;
        }
    }
    ViewFixture f;
    f.logic.removed();
    EXPECT_EQ(f.logic.accessibility.hitTest(f.panelPixel(133.0, 129.0)), -1);
}

TEST(KnobViewAccessibilityTest, SetValue) {
    ViewFixture f;
    // -25 becomes 0.5 - 25/200 = 0.375, the value checked further down.
    EXPECT_EQ(f.logic.accessibility.setValue(1, "-25"), AccessibleResult::ok);
    EXPECT_EQ(f.logic.accessibility.value(1).view(), "-25");
    // One call is one complete edit: a single undo step and a gesture that is begun once and
    // closed again.
    EXPECT_EQ(f.logic.edits.history().undo.size(), 1u);
    EXPECT_EQ(f.client.amountBegins, 1);
    EXPECT_FALSE(f.client.gestureOpen());
    EXPECT_EQ(f.logic.accessibility.setValue(1, "abc"), AccessibleResult::invalidArgument);
    // Only the knob takes a value; the power switch refuses one even though it reports On or Off.
    EXPECT_EQ(f.logic.accessibility.setValue(2, "50"), AccessibleResult::invalidArgument);
    EXPECT_EQ(f.logic.accessibility.setValue(1, nullptr), AccessibleResult::invalidArgument);
    EXPECT_EQ(f.client.value, 0.375);
    // The three refused calls must leave no trace in either the value or the history.
    EXPECT_EQ(f.logic.edits.history().undo.size(), 1u);
    // A begin that the host turns into a window teardown answers false and changes nothing.
    f.client.duringBegin = [&] { f.logic.windowDestroyed(); };
    EXPECT_EQ(f.logic.accessibility.setValue(1, "50"), AccessibleResult::nothing);
    // "50" would have stored 0.5 + 50/200 = 0.75, so 0.375 shows that no write came through.
    EXPECT_EQ(f.client.value, 0.375);
    EXPECT_FALSE(f.client.gestureOpen());
    EXPECT_EQ(f.logic.accessibility.setValue(1, "50"), AccessibleResult::invalidArgument); // no window now
}

TEST(KnobViewAccessibilityTest, DefaultActionsAndSelect) {
    ViewFixture f;
    EXPECT_EQ(f.logic.accessibility.doDefaultAction(9), AccessibleResult::nothing);
    EXPECT_EQ(f.logic.accessibility.doDefaultAction(0), AccessibleResult::nothing);
    EXPECT_EQ(f.logic.accessibility.doDefaultAction(5), AccessibleResult::ok);
    EXPECT_TRUE(f.logic.menu.isOpen());
    EXPECT_EQ(f.logic.accessibility.childCount(), 8);
    EXPECT_EQ(f.logic.accessibility.doDefaultAction(9), AccessibleResult::nothing); // not a child in status 0
    // Activating a menu row also closes the menu, which the next check confirms.
    EXPECT_EQ(f.logic.accessibility.doDefaultAction(7), AccessibleResult::ok);
    EXPECT_FALSE(f.logic.menu.isOpen());
    EXPECT_EQ(f.host.reportDialogs, 1);
    // The order matters from here: toggling the power records the step that undo (3) takes back
    // and redo (4) applies again.
    EXPECT_EQ(f.logic.accessibility.doDefaultAction(2), AccessibleResult::ok);
    EXPECT_TRUE(f.client.bypass);
    EXPECT_EQ(f.logic.accessibility.doDefaultAction(3), AccessibleResult::ok);
    EXPECT_FALSE(f.client.bypass);
    EXPECT_EQ(f.logic.accessibility.doDefaultAction(4), AccessibleResult::ok);
    EXPECT_TRUE(f.client.bypass);
    EXPECT_EQ(f.logic.accessibility.doDefaultAction(1), AccessibleResult::ok);
    EXPECT_TRUE(f.logic.valueEntry.isOpen());

    // Select moves the keyboard focus; without take-focus, or on the status row, nothing happens.
    ViewFixture g;
    EXPECT_EQ(g.logic.accessibility.select(3, false), AccessibleResult::nothing);
    // Undo has no history here and is reported unavailable, yet it can still take the focus.
    EXPECT_EQ(g.logic.accessibility.select(3, true), AccessibleResult::ok);
    EXPECT_EQ(g.logic.focusTarget(), FocusTarget::undo);
    EXPECT_TRUE(g.logic.hasFocusFlag());
    EXPECT_TRUE(g.host.viewFocused);
    openMenuWithStatus(g, UpdateStatus::failed);
    // The status row is a real child in this state, so the answer is `nothing`, not the invalid
    // argument an unknown id gets.
    EXPECT_EQ(g.logic.accessibility.select(9, true), AccessibleResult::nothing);
    EXPECT_EQ(g.logic.accessibility.select(8, true), AccessibleResult::ok);
    // Menu rows and child ids share their numbers, so selecting child 8 puts the keyboard on row
    // 8.
    EXPECT_EQ(g.logic.menu.keyboardRow(), 8);
}

TEST(KnobViewAccessibilityTest, EventsForMenuAndStatusChanges) {
    ViewFixture f;
    f.logic.accessibility.doDefaultAction(5);
    // Reorder is raised on 0 because the set of children under the view changed. Only the last
    // event is compared, so opening may raise others before it.
    EXPECT_EQ(f.host.events.back(), (AccessibleEventRecord{AccessibleEventKind::reorder, 0}));
    f.updates.next = UpdateStatus::upToDate;
    f.logic.accessibility.doDefaultAction(8);
    // Events from opening the menu and starting the check are dropped, so that the next comparison
    // can be exact.
    f.host.events.clear();
    f.logic.timers.timer(TimerId::updatePoll); // the status arrives: the status row appears
    EXPECT_EQ(f.host.events, (std::vector<AccessibleEventRecord>{{AccessibleEventKind::reorder, 0}}));
    f.host.events.clear();
    // The fake stopped running after its answer, so a second poll would read idle; that must not
    // be announced as a change.
    f.logic.timers.timer(TimerId::updatePoll); // nothing new
    EXPECT_TRUE(f.host.events.empty());
}

} // namespace
} // namespace tovin::test
