// Pointer, wheel and keyboard handling driven by scripted event sequences against the fakes.

#include <gtest/gtest.h>

#include "KnobViewFixture.h"
#include "tests/support/RealtimeWatch.h"

namespace tovin::test {
namespace {

using updates::UpdateStatus;

// One scripted drag on the knob. `expected` is the normalized amount, where 0.5 is shown as Auto,
// and `gestures` is how many edits the host should see begin.
struct DragCase {
    double startAmount;
    std::initializer_list<double> ys; // panel ys after pressing at y 129
    std::uint8_t modifiers;
    double expected;
    int gestures;
    const char* label;
};

TEST(KnobViewInteractionTest, DragMovesTheAmountInOneGesture) {
    const DragCase cases[] = {
        {0.5, {39.0}, 0, 1.0, 1, "90 units up from Auto reaches +100"},
        {0.5, {39.0}, modifier::shift, 0.55, 1, "fine mode: 90 units add 0.05"},
        {0.5, {219.0}, 0, 0.0, 1, "90 units down reaches -100"},
        {0.5, {128.0}, 0, 0.5, 0, "under the 2-unit threshold: no gesture"},
        {0.5, {130.5, 127.5}, 0, 0.5, 0, "wobbling within the threshold"},
        {0.5, {127.0}, 0, 0.5 + 2.0 / 180.0, 1, "exactly 2 units starts the drag"},
        {0.5, {129.0 - 120.0, 129.0 - 100.0}, 0, 1.0 - 20.0 / 180.0, 1, "past the end, then back at once"},
        {0.5, {109.0, 119.0}, 0, 0.5 + 10.0 / 180.0, 1, "up 20 then down 10"},
    };
    for (const DragCase& c : cases) {
        ViewFixture f;
        f.client.value = c.startAmount;
        f.drag(129.0, c.ys, c.modifiers);
        EXPECT_NEAR(f.client.value, c.expected, 1e-12) << c.label;
        EXPECT_EQ(f.client.amountBegins, c.gestures) << c.label;
        EXPECT_FALSE(f.client.gestureOpen()) << c.label;
        EXPECT_EQ(f.logic.edits.history().undo.size(), f.client.value != c.startAmount ? 1u : 0u) << c.label;
        EXPECT_FALSE(f.host.captured) << c.label;
    }
}

TEST(KnobViewInteractionTest, DragReadsTheAmountAnewAtEveryStep) {
    ViewFixture f;
    f.logic.pointer.pointerDown(ViewFixture::at(f.panelPixel(133.0, 129.0)));
    f.logic.pointer.pointerMove(ViewFixture::at(f.panelPixel(133.0, 119.0), PointerButton::none, 0, true));
    f.client.value = 0.2; // automation moves it under the drag
    f.logic.pointer.pointerMove(ViewFixture::at(f.panelPixel(133.0, 109.0), PointerButton::none, 0, true));
    EXPECT_NEAR(f.client.value, 0.2 + 10.0 / 180.0, 1e-12);
}

TEST(KnobViewInteractionTest, EscapeCancelsADragWithoutARecord) {
    ViewFixture f;
    f.logic.pointer.pointerDown(ViewFixture::at(f.panelPixel(133.0, 129.0)));
    f.logic.pointer.pointerMove(ViewFixture::at(f.panelPixel(133.0, 60.0), PointerButton::none, 0, true));
    ASSERT_GT(f.client.value, 0.8);
    EXPECT_TRUE(f.keyDownOnly(VirtualKey::escape));
    EXPECT_EQ(f.client.value, 0.5);
    EXPECT_FALSE(f.client.gestureOpen());
    EXPECT_FALSE(f.logic.edits.history().undoAvailable());
    EXPECT_FALSE(f.host.captured);
    // Nothing running: Escape is not the view's.
    EXPECT_FALSE(f.keyDownOnly(VirtualKey::escape));
}

// One click or double click at a panel point. Since a reset is undoable, `gestures` doubles as the
// expected number of undo records.
struct ResetCase {
    double start;
    std::uint8_t modifiers;
    bool doubleClick;
    Point panel;
    double expected;
    int gestures;
    bool entryOpens;
    const char* label;
};

TEST(KnobViewInteractionTest, ResetsAndDoubleClicks) {
    const ResetCase cases[] = {
        {0.685, modifier::control, false, {133.0, 129.0}, 0.5, 1, false, "ctrl+click at +37 resets to Auto"},
        {0.5, modifier::control, false, {133.0, 129.0}, 0.5, 0, false, "ctrl+click at Auto does nothing"},
        {0.685, modifier::control, false, {120.0, 190.0}, 0.5, 1, false, "ctrl+click on the readout resets"},
        {0.685, 0, true, {133.0, 129.0}, 0.5, 1, false, "double click on the disc resets"},
        {0.685, 0, true, {120.0, 190.0}, 0.685, 0, true, "double click on the readout opens the box"},
        {0.685, modifier::control, true, {120.0, 190.0}, 0.5, 1, false, "ctrl+double click on the readout resets"},
        {0.685, 0, true, {30.0, 30.0}, 0.685, 0, false, "double click outside the knob"},
    };
    for (const ResetCase& c : cases) {
        ViewFixture f;
        f.client.value = c.start;
        if (c.doubleClick)
            f.doubleClickPanel(c.panel.x, c.panel.y, c.modifiers);
        else
            f.clickPanel(c.panel.x, c.panel.y, c.modifiers);
        EXPECT_EQ(f.client.value, c.expected) << c.label;
        EXPECT_EQ(f.client.amountBegins, c.gestures) << c.label;
        EXPECT_EQ(f.logic.valueEntry.isOpen(), c.entryOpens) << c.label;
        EXPECT_EQ(f.logic.edits.history().undo.size(), static_cast<std::size_t>(c.gestures)) << c.label;
    }
}

TEST(KnobViewInteractionTest, CtrlFromHostKeysCountsForClicks) {
    ViewFixture f;
    f.client.value = 0.8;
    f.logic.keys.hostKeyDown(keyFromHost(0, hostkey::controlKey, hostmodifier::command));
    f.clickPanel(133.0, 129.0);
    EXPECT_EQ(f.client.value, 0.5);
    // Releasing another key forgets it.
    f.client.value = 0.8;
    f.logic.keys.hostKeyUp(keyFromHost(u'a', 0, 0));
    f.clickPanel(133.0, 129.0);
    EXPECT_EQ(f.client.value, 0.8);
}

TEST(KnobViewInteractionTest, DoubleClicksNeedTheMenuClosedAndThePanel) {
    ViewFixture f;
    f.client.value = 0.8;
    f.clickOverlay(290.0, 20.0); // open the menu
    ASSERT_TRUE(f.logic.menu.isOpen());
    f.logic.pointer.pointerDoubleClick(ViewFixture::at(f.panelPixel(133.0, 129.0)));
    EXPECT_EQ(f.client.value, 0.8);
}

// `delta` uses 120 per notch, and `handled` is the return value that tells the caller whether the
// view used the event.
struct WheelCase {
    Point panel;
    double delta;
    std::uint8_t modifiers;
    double expected;
    bool handled;
    const char* label;
};

TEST(KnobViewInteractionTest, Wheel) {
    const WheelCase cases[] = {
        {{133.0, 129.0}, 120.0, 0, 0.51, true, "one notch up adds 0.01 (+2)"},
        {{133.0, 129.0}, 120.0, modifier::shift, 0.501, true, "with Shift 0.001 (+0.2)"},
        {{133.0, 129.0}, -240.0, 0, 0.48, true, "two notches down"},
        {{120.0, 190.0}, 120.0, 0, 0.51, true, "over the readout"},
        {{30.0, 30.0}, 120.0, 0, 0.5, false, "outside the knob"},
        {{133.0, -10.0}, 120.0, 0, 0.5, false, "over the header"},
    };
    for (const WheelCase& c : cases) {
        ViewFixture f;
        const Point p = f.panelPixel(c.panel.x, c.panel.y);
        EXPECT_EQ(f.logic.pointer.wheel({p.x, p.y, c.delta, c.modifiers}), c.handled) << c.label;
        EXPECT_NEAR(f.client.value, c.expected, 1e-12) << c.label;
        EXPECT_EQ(f.client.amountBegins, c.handled ? 1 : 0) << c.label;
        EXPECT_EQ(formatAmount(f.client.value).view(), formatAmount(c.expected).view()) << c.label;
    }
}

TEST(KnobViewInteractionTest, HostWheelNeedsTheFocusedKnob) {
    ViewFixture f;
    EXPECT_FALSE(f.logic.pointer.hostWheel(1.0)); // no focus yet
    f.focusKnob();
    EXPECT_TRUE(f.logic.pointer.hostWheel(2.0));
    EXPECT_NEAR(f.client.value, 0.52, 1e-12);
    EXPECT_FALSE(f.logic.pointer.hostWheel(std::nan("")));
    f.key(VirtualKey::tab); // power
    EXPECT_FALSE(f.logic.pointer.hostWheel(1.0));
}

TEST(KnobViewInteractionTest, WheelWithTheMenuOpenDoesNothing) {
    ViewFixture f;
    f.clickOverlay(290.0, 20.0);
    const Point p = f.panelPixel(133.0, 129.0);
    EXPECT_FALSE(f.logic.pointer.wheel({p.x, p.y, 120.0, 0}));
    EXPECT_EQ(f.client.value, 0.5);
}

struct TabCase {
    FocusTarget from;
    bool backward;
    FocusTarget to;
};

// The ring is knob, power, undo, redo and back to knob. With no target yet, Tab enters at the knob
// and Shift+Tab at redo.
TEST(KnobViewInteractionTest, TabOrder) {
    const TabCase cases[] = {
        {FocusTarget::none, false, FocusTarget::knob},  {FocusTarget::none, true, FocusTarget::redo},
        {FocusTarget::knob, false, FocusTarget::power}, {FocusTarget::power, false, FocusTarget::undo},
        {FocusTarget::undo, false, FocusTarget::redo},  {FocusTarget::redo, false, FocusTarget::knob},
        {FocusTarget::knob, true, FocusTarget::redo},   {FocusTarget::power, true, FocusTarget::knob},
    };
    for (const TabCase& c : cases) {
        // Reaches the starting target by tabbing from none; a case that starts at none sends no
        // key here.
        ViewFixture f;
        while (f.logic.focusTarget() != c.from) f.key(VirtualKey::tab);
        f.host.events.clear();
        EXPECT_TRUE(f.key(VirtualKey::tab, c.backward ? modifier::shift : 0));
        EXPECT_EQ(f.logic.focusTarget(), c.to);
        EXPECT_TRUE(f.logic.hasFocusFlag());
        // One Tab must announce focus exactly once. The child number is the target's value plus
        // one, which makes the power switch child 2 in the tests below.
        ASSERT_EQ(f.host.events.size(), 1u);
        EXPECT_EQ(f.host.events[0], (AccessibleEventRecord{AccessibleEventKind::focus, static_cast<int>(c.to) + 1}));
    }
}

struct KnobKeyCase {
    VirtualKey key;
    std::uint8_t modifiers;
    double start;
    double expected;
};

TEST(KnobViewInteractionTest, KnobKeysAreOneGestureEach) {
    const KnobKeyCase cases[] = {
        {VirtualKey::home, 0, 0.7, 0.0},
        {VirtualKey::end, 0, 0.3, 1.0},
        {VirtualKey::up, 0, 0.5, 0.51},
        {VirtualKey::right, 0, 0.5, 0.51},
        {VirtualKey::down, 0, 0.5, 0.49},
        {VirtualKey::left, 0, 0.5, 0.49},
        {VirtualKey::up, modifier::shift, 0.5, 0.501},
        {VirtualKey::down, modifier::shift, 0.5, 0.499},
        {VirtualKey::up, 0, 0.995, 1.0},
    };
    for (const KnobKeyCase& c : cases) {
        ViewFixture f;
        f.client.value = c.start;
        f.focusKnob();
        EXPECT_TRUE(f.key(c.key, c.modifiers));
        EXPECT_NEAR(f.client.value, c.expected, 1e-12);
        EXPECT_EQ(f.client.amountBegins, 1);
        EXPECT_EQ(f.logic.edits.history().undo.size(), 1u);
        EXPECT_GT(f.logic.animateUntil(), f.host.now);
    }
}

TEST(KnobViewInteractionTest, KnobKeysNeedTheFocusRing) {
    ViewFixture f;
    f.clickPanel(133.0, 129.0); // a click targets the knob without the ring
    ASSERT_EQ(f.logic.focusTarget(), FocusTarget::knob);
    f.logic.keys.focusLost();
    EXPECT_FALSE(f.key(VirtualKey::up));
    EXPECT_FALSE(f.key(VirtualKey::enter));
    EXPECT_EQ(f.client.value, 0.5);
    EXPECT_FALSE(f.logic.valueEntry.isOpen());
}

TEST(KnobViewInteractionTest, PowerByMouse) {
    ViewFixture f;
    f.clickPanel(217.0, 174.0);
    EXPECT_TRUE(f.client.bypass);
    EXPECT_EQ(f.client.bypassBegins, 1);
    EXPECT_EQ(f.logic.edits.history().undo.size(), 1u);
    EXPECT_EQ(f.logic.focusTarget(), FocusTarget::power);
    EXPECT_FALSE(f.host.captured);

    // Press, move off, release: no toggle; the lamp looks pressed only while inside.
    f.host.events.clear();
    f.logic.pointer.pointerDown(ViewFixture::at(f.panelPixel(217.0, 174.0)));
    EXPECT_TRUE(f.logic.power.lampPressed());
    EXPECT_TRUE(f.host.captured);
    f.logic.pointer.pointerMove(ViewFixture::at(f.panelPixel(100.0, 30.0), PointerButton::none, 0, true));
    EXPECT_FALSE(f.logic.power.lampPressed());
    f.logic.pointer.pointerUp(ViewFixture::at(f.panelPixel(100.0, 30.0)));
    EXPECT_TRUE(f.client.bypass);
    EXPECT_EQ(f.client.bypassBegins, 1);
    EXPECT_FALSE(f.host.captured);
    const std::vector<AccessibleEventRecord> expected = {
        {AccessibleEventKind::focus, 2}, {AccessibleEventKind::stateChange, 2}, {AccessibleEventKind::stateChange, 2}};
    EXPECT_EQ(f.host.events, expected);
}

TEST(KnobViewInteractionTest, PowerPressCancelledByCaptureLoss) {
    ViewFixture f;
    f.logic.pointer.pointerDown(ViewFixture::at(f.panelPixel(217.0, 174.0)));
    f.logic.pointer.captureLost();
    EXPECT_FALSE(f.logic.power.lampPressed());
    f.logic.pointer.pointerUp(ViewFixture::at(f.panelPixel(217.0, 174.0)));
    EXPECT_FALSE(f.client.bypass);
}

TEST(KnobViewInteractionTest, PowerByKey) {
    ViewFixture f;
    f.key(VirtualKey::tab);
    f.key(VirtualKey::tab);
    ASSERT_EQ(f.logic.focusTarget(), FocusTarget::power);
    // Press and release toggles on the release.
    EXPECT_TRUE(f.keyDownOnly(VirtualKey::space));
    EXPECT_TRUE(f.logic.power.lampPressed());
    EXPECT_FALSE(f.client.bypass);
    KeyEvent up;
    up.key = VirtualKey::space;
    EXPECT_TRUE(f.logic.keys.keyUp(up));
    EXPECT_TRUE(f.client.bypass);
    // Another key's release does not complete it; Escape cancels it.
    EXPECT_TRUE(f.keyDownOnly(VirtualKey::enter));
    up.key = VirtualKey::space;
    EXPECT_FALSE(f.logic.keys.keyUp(up));
    EXPECT_TRUE(f.keyDownOnly(VirtualKey::escape));
    EXPECT_FALSE(f.logic.power.lampPressed());
    up.key = VirtualKey::enter;
    EXPECT_FALSE(f.logic.keys.keyUp(up));
    EXPECT_TRUE(f.client.bypass);
    EXPECT_EQ(f.client.bypassBegins, 1);
    EXPECT_FALSE(f.keyDownOnly(VirtualKey::up)); // not the power switch's
}

TEST(KnobViewInteractionTest, PowerKeyReleaseThroughTheHostCountsItsCharacter) {
    ViewFixture f;
    f.key(VirtualKey::tab);
    f.key(VirtualKey::tab);
    EXPECT_EQ(f.logic.keys.hostKeyDown(keyFromHost(0, hostkey::returnKey, 0)), KeyResult::handled);
    EXPECT_EQ(f.logic.keys.hostKeyUp(keyFromHost(u'\r', 0, 0)), KeyResult::handled);
    EXPECT_TRUE(f.client.bypass);
    EXPECT_EQ(f.logic.keys.hostKeyUp(keyFromHost(u'\r', 0, 0)), KeyResult::notHandled);
}

TEST(KnobViewInteractionTest, UndoRedoButtons) {
    ViewFixture f;
    // Empty stack: no press, no look.
    f.logic.pointer.pointerDown(ViewFixture::at(f.overlayPixel(228.0, 26.0)));
    EXPECT_EQ(f.logic.paintState().pressedLookCode, 0);
    EXPECT_FALSE(f.host.captured);
    f.logic.pointer.pointerUp(ViewFixture::at(f.overlayPixel(228.0, 26.0)));

    f.client.value = 0.5;
    f.focusKnob();
    f.key(VirtualKey::end);
    ASSERT_EQ(f.client.value, 1.0);
    // Press, slide off (look follows), come back, release: undo runs.
    f.logic.pointer.pointerDown(ViewFixture::at(f.overlayPixel(228.0, 26.0)));
    EXPECT_EQ(f.logic.paintState().pressedLookCode, 4);
    f.logic.pointer.pointerMove(ViewFixture::at(f.overlayPixel(150.0, 26.0), PointerButton::none, 0, true));
    EXPECT_EQ(f.logic.paintState().pressedLookCode, 0);
    f.logic.pointer.pointerUp(ViewFixture::at(f.overlayPixel(150.0, 26.0)));
    EXPECT_EQ(f.client.value, 1.0); // released off the button
    f.clickOverlay(228.0, 26.0);
    EXPECT_EQ(f.client.value, 0.5);
    EXPECT_TRUE(f.logic.edits.history().redoAvailable());
    f.clickOverlay(260.0, 26.0);
    EXPECT_EQ(f.client.value, 1.0);
    EXPECT_EQ(f.logic.focusTarget(), FocusTarget::redo);
    EXPECT_FALSE(f.logic.hasFocusFlag());
}

TEST(KnobViewInteractionTest, UndoByKeyCompletesOnRelease) {
    ViewFixture f;
    f.focusKnob();
    f.key(VirtualKey::end);
    f.key(VirtualKey::tab);
    f.key(VirtualKey::tab);
    ASSERT_EQ(f.logic.focusTarget(), FocusTarget::undo);
    EXPECT_TRUE(f.keyDownOnly(VirtualKey::enter));
    EXPECT_EQ(f.logic.paintState().pressedLookCode, 4);
    EXPECT_EQ(f.client.value, 1.0);
    KeyEvent up;
    up.key = VirtualKey::enter;
    EXPECT_TRUE(f.logic.keys.keyUp(up));
    EXPECT_EQ(f.client.value, 0.5);
    EXPECT_EQ(f.logic.paintState().pressedLookCode, 0);
    // Redo through the host's key calls completes on the host's key-up as well.
    f.key(VirtualKey::tab);
    EXPECT_EQ(f.logic.keys.hostKeyDown(keyFromHost(0, hostkey::space, 0)), KeyResult::handled);
    EXPECT_EQ(f.logic.keys.hostKeyUp(keyFromHost(0, hostkey::space, 0)), KeyResult::handled);
    EXPECT_EQ(f.client.value, 1.0);
    // An empty stack: the key does nothing and shows no press.
    EXPECT_TRUE(f.keyDownOnly(VirtualKey::space));
    EXPECT_EQ(f.logic.paintState().pressedLookCode, 0);
}

TEST(KnobViewInteractionTest, FocusLossEndsADragWithoutCancelling) {
    ViewFixture f;
    f.logic.pointer.pointerDown(ViewFixture::at(f.panelPixel(133.0, 129.0)));
    f.logic.pointer.pointerMove(ViewFixture::at(f.panelPixel(133.0, 111.0), PointerButton::none, 0, true));
    f.logic.keys.focusLost();
    EXPECT_NEAR(f.client.value, 0.6, 1e-12);
    EXPECT_FALSE(f.client.gestureOpen());
    EXPECT_EQ(f.logic.edits.history().undo.size(), 1u);
    f.logic.pointer.pointerMove(ViewFixture::at(f.panelPixel(133.0, 39.0), PointerButton::none, 0, true));
    EXPECT_NEAR(f.client.value, 0.6, 1e-12);
}

TEST(KnobViewInteractionTest, HostFocus) {
    ViewFixture f;
    f.logic.keys.hostFocus(true);
    EXPECT_EQ(f.logic.focusTarget(), FocusTarget::knob);
    EXPECT_TRUE(f.logic.hasFocusFlag());
    EXPECT_EQ(f.host.focusTakes, 1);
    f.logic.keys.hostFocus(false);
    EXPECT_FALSE(f.logic.hasFocusFlag());
}

// --- Help menu ---

TEST(KnobViewInteractionTest, MenuOpensClosesAndCancelsChecks) {
    ViewFixture f;
    f.clickOverlay(290.0, 20.0);
    EXPECT_TRUE(f.logic.menu.isOpen());
    EXPECT_EQ(f.logic.menu.keyboardRow(), 6);
    f.clickOverlay(150.0, 200.0); // check for updates
    EXPECT_EQ(f.logic.menu.status(), UpdateStatus::checking);
    EXPECT_TRUE(f.host.pollTimer);
    EXPECT_TRUE(f.logic.menu.isOpen());
    f.clickOverlay(150.0, 200.0); // inert while checking
    EXPECT_EQ(f.updates.starts, 1);
    f.clickOverlay(20.0, 290.0); // outside the card: closes and cancels
    EXPECT_FALSE(f.logic.menu.isOpen());
    EXPECT_EQ(f.logic.menu.status(), UpdateStatus::idle);
    EXPECT_FALSE(f.host.pollTimer);
    EXPECT_GE(f.updates.cancels, 1);
    // A click below the header with the menu closed goes to the panel, not the menu.
    f.clickPanel(133.0, 129.0);
    EXPECT_FALSE(f.logic.menu.isOpen());
}

TEST(KnobViewInteractionTest, UpdateCheckRunsOnThePollTimer) {
    ViewFixture f;
    f.clickOverlay(290.0, 20.0);
    f.clickOverlay(150.0, 200.0);
    f.logic.timers.timer(TimerId::updatePoll);
    EXPECT_EQ(f.logic.menu.status(), UpdateStatus::checking);
    f.updates.next = UpdateStatus::available;
    f.host.events.clear();
    f.logic.timers.timer(TimerId::updatePoll);
    EXPECT_EQ(f.logic.menu.status(), UpdateStatus::available);
    EXPECT_FALSE(f.host.pollTimer);
    EXPECT_EQ(f.host.events, (std::vector<AccessibleEventRecord>{{AccessibleEventKind::reorder, 0}}));
    // Download opens the product page, then closes the menu and resets the status.
    f.clickOverlay(150.0, 260.0);
    ASSERT_EQ(f.host.openedAddresses.size(), 1u);
    EXPECT_EQ(f.host.openedAddresses[0], testProductPage);
    EXPECT_FALSE(f.logic.menu.isOpen());
    EXPECT_EQ(f.logic.menu.status(), UpdateStatus::idle);
}

TEST(KnobViewInteractionTest, UpdateCheckFailures) {
    {
        ViewFixture f; // the session refuses to start
        f.updates.startSucceeds = false;
        f.clickOverlay(290.0, 20.0);
        f.clickOverlay(150.0, 200.0);
        EXPECT_EQ(f.logic.menu.status(), UpdateStatus::failed);
        EXPECT_FALSE(f.host.pollTimer);
    }
    {
        ViewFixture f; // the poll timer cannot be set
        f.host.timersStart = false;
        f.clickOverlay(290.0, 20.0);
        f.clickOverlay(150.0, 200.0);
        EXPECT_EQ(f.logic.menu.status(), UpdateStatus::failed);
        EXPECT_EQ(f.updates.cancels, 1);
    }
    {
        ViewFixture f; // a session that lost its job answers idle, which shows as failed
        f.clickOverlay(290.0, 20.0);
        f.clickOverlay(150.0, 200.0);
        f.updates.running = false;
        f.logic.timers.timer(TimerId::updatePoll);
        EXPECT_EQ(f.logic.menu.status(), UpdateStatus::failed);
    }
    {
        FakeKnobClient client; // no session at all
        FakeViewHost host;
        KnobViewLogic logic(client, host, nullptr, testProductPage);
        logic.beginAttach();
        logic.finishAttach();
        logic.accessibility.doDefaultAction(accessible::help);
        logic.accessibility.doDefaultAction(accessible::checkUpdates);
        EXPECT_EQ(logic.menu.status(), UpdateStatus::failed);
    }
}

TEST(KnobViewInteractionTest, MenuRowsOpenTheGuideAndTheReport) {
    ViewFixture f;
    f.clickOverlay(290.0, 20.0);
    f.clickOverlay(150.0, 130.0);
    EXPECT_FALSE(f.logic.menu.isOpen());
    EXPECT_EQ(f.host.openedAddresses, std::vector<std::string>{std::string(testProductPage)});
    f.clickOverlay(290.0, 20.0);
    f.clickOverlay(150.0, 170.0);
    EXPECT_FALSE(f.logic.menu.isOpen());
    EXPECT_EQ(f.host.reportDialogs, 1);
}

// `row` is the expected keyboard row and `hover` the highlight that has to move with it.
struct MenuKeyCase {
    UpdateStatus status;
    std::initializer_list<VirtualKey> keys;
    int row;
    HitCode hover;
    const char* label;
};

TEST(KnobViewInteractionTest, MenuKeyboardRowsWrap) {
    const MenuKeyCase cases[] = {
        {UpdateStatus::idle, {VirtualKey::down}, 7, HitCode::reportIssue, "down"},
        {UpdateStatus::idle, {VirtualKey::tab, VirtualKey::tab}, 8, HitCode::checkUpdates, "tab twice"},
        {UpdateStatus::idle, {VirtualKey::up}, 8, HitCode::checkUpdates, "up from the first wraps to the last"},
        {UpdateStatus::upToDate,
         {VirtualKey::down, VirtualKey::down, VirtualKey::down},
         6,
         HitCode::userGuide,
         "down from check wraps to the guide: the status row is skipped"},
        {UpdateStatus::available,
         {VirtualKey::down, VirtualKey::down, VirtualKey::down},
         10,
         HitCode::download,
         "download is a row when a version is available"},
        {UpdateStatus::available, {VirtualKey::up}, 10, HitCode::download, "up wraps to download"},
    };
    for (const MenuKeyCase& c : cases) {
        ViewFixture f;
        f.clickOverlay(290.0, 20.0);
        if (c.status != UpdateStatus::idle) {
            f.updates.next = c.status;
            f.clickOverlay(150.0, 200.0);
            f.logic.timers.timer(TimerId::updatePoll);
            ASSERT_EQ(f.logic.menu.status(), c.status) << c.label;
        }
        f.host.events.clear();
        for (VirtualKey k : c.keys) EXPECT_TRUE(f.key(k)) << c.label;
        EXPECT_EQ(f.logic.menu.keyboardRow(), c.row) << c.label;
        EXPECT_EQ(f.logic.menu.hover(), c.hover) << c.label;
        ASSERT_FALSE(f.host.events.empty()) << c.label;
        EXPECT_EQ(f.host.events.back(), (AccessibleEventRecord{AccessibleEventKind::focus, c.row})) << c.label;
        EXPECT_TRUE(f.key(VirtualKey::home)) << c.label; // every key is the menu's while it is open
    }
}

TEST(KnobViewInteractionTest, MenuKeysActivateRows) {
    ViewFixture f;
    f.clickOverlay(290.0, 20.0);
    f.key(VirtualKey::down);
    f.key(VirtualKey::down);
    f.key(VirtualKey::enter); // check for updates
    EXPECT_EQ(f.logic.menu.status(), UpdateStatus::checking);
    EXPECT_TRUE(f.logic.menu.isOpen());
    f.key(VirtualKey::escape);
    EXPECT_FALSE(f.logic.menu.isOpen());
    EXPECT_EQ(f.logic.menu.status(), UpdateStatus::idle);
    EXPECT_FALSE(f.host.pollTimer);
    f.clickOverlay(290.0, 20.0);
    f.key(VirtualKey::space); // the user guide, the first row
    EXPECT_FALSE(f.logic.menu.isOpen());
    EXPECT_EQ(f.host.openedAddresses.size(), 1u);
}

TEST(KnobViewInteractionTest, CheckingAgainFromTheDownloadRowMovesTheKeyboardToCheck) {
    ViewFixture f;
    f.clickOverlay(290.0, 20.0);
    f.updates.next = UpdateStatus::available;
    f.clickOverlay(150.0, 200.0);
    f.logic.timers.timer(TimerId::updatePoll);
    f.key(VirtualKey::up);
    ASSERT_EQ(f.logic.menu.keyboardRow(), 10);
    f.clickOverlay(150.0, 200.0); // Download disappears while checking
    EXPECT_EQ(f.logic.menu.keyboardRow(), 8);
    EXPECT_EQ(f.logic.menu.status(), UpdateStatus::checking);
}

TEST(KnobViewInteractionTest, F1OpensTheReport) {
    ViewFixture f;
    f.clickOverlay(290.0, 20.0);
    f.clickOverlay(150.0, 200.0);
    EXPECT_TRUE(f.key(VirtualKey::f1));
    EXPECT_FALSE(f.logic.menu.isOpen());
    EXPECT_EQ(f.logic.menu.status(), UpdateStatus::idle);
    EXPECT_EQ(f.host.reportDialogs, 1);
    EXPECT_TRUE(f.key(VirtualKey::f1)); // with the menu closed too
    EXPECT_EQ(f.host.reportDialogs, 2);
}

// --- Frame timer ---

TEST(KnobViewInteractionTest, FrameTimerRepaintsOnlyForChanges) {
    ViewFixture f;
    f.logic.timers.timer(TimerId::frame);
    const int quiet = f.host.invalidations;
    f.logic.timers.timer(TimerId::frame);
    EXPECT_EQ(f.host.invalidations, quiet);
    f.client.automateAmount(0.7);
    f.logic.timers.timer(TimerId::frame);
    EXPECT_EQ(f.host.invalidations, quiet + 1);
    // A power change from outside repaints and tells accessibility clients.
    f.host.events.clear();
    f.client.automateBypass(true);
    f.logic.timers.timer(TimerId::frame);
    EXPECT_EQ(f.host.events, (std::vector<AccessibleEventRecord>{{AccessibleEventKind::stateChange, 2}}));
    // An edit animates for 0.28 s: repaints each tick until the clock passes it.
    f.focusKnob();
    f.key(VirtualKey::up);
    f.logic.timers.timer(TimerId::frame);
    const int animating = f.host.invalidations;
    f.host.now += 0.1;
    f.logic.timers.timer(TimerId::frame);
    EXPECT_EQ(f.host.invalidations, animating + 1);
    f.host.now += 0.2;
    f.logic.timers.timer(TimerId::frame); // reaches the end: last repaint, then quiet
    f.logic.timers.timer(TimerId::frame);
    const int after = f.host.invalidations;
    f.logic.timers.timer(TimerId::frame);
    EXPECT_EQ(f.host.invalidations, after);
    EXPECT_EQ(f.logic.animateUntil(), 0.0);
}

TEST(KnobViewInteractionTest, QuietFrameTickAllocatesNothing) {
    ViewFixture f;
    f.logic.valueEntry.open(); // the tick also syncs an untouched box
    f.logic.timers.timer(TimerId::frame);
    f.logic.timers.timer(TimerId::frame);
    RealtimeWatch watch;
    for (int i = 0; i < 100; ++i) {
        f.host.now += 0.04;
        f.logic.timers.timer(TimerId::frame);
    }
    EXPECT_EQ(watch.counts().allocations, 0);
}

} // namespace
} // namespace tovin::test

namespace tovin::test {
namespace {

// `tabs` is the number of Tab presses from no focus, `panel` the ring on the panel and `header`
// the ring code for the header buttons: 4 for undo, 5 for redo, 0 for none.
struct RingCase {
    int tabs;
    ViewPaintState::PanelFocusRing panel;
    std::int32_t header;
};

TEST(KnobViewPaintStateTest, FocusRingsFollowKeyboardFocusOnly) {
    const RingCase cases[] = {
        {1, ViewPaintState::PanelFocusRing::knob, 0},
        {2, ViewPaintState::PanelFocusRing::power, 0},
        {3, ViewPaintState::PanelFocusRing::none, 4},
        {4, ViewPaintState::PanelFocusRing::none, 5},
    };
    // Either the panel or the header shows a ring, never both, so each case checks the two fields
    // together.
    for (const RingCase& c : cases) {
        ViewFixture f;
        for (int i = 0; i < c.tabs; ++i) f.key(VirtualKey::tab);
        EXPECT_EQ(f.logic.paintState().panelFocusRing, c.panel) << c.tabs;
        EXPECT_EQ(f.logic.paintState().focusRingCode, c.header) << c.tabs;
        // A click moves the target but hides the rings.
        f.clickPanel(133.0, 129.0);
        EXPECT_EQ(f.logic.paintState().panelFocusRing, ViewPaintState::PanelFocusRing::none) << c.tabs;
        EXPECT_EQ(f.logic.paintState().focusRingCode, 0) << c.tabs;
    }
    ViewFixture f;
    f.key(VirtualKey::tab);
    // Enter on the focused knob opens the value box, which then shows the amount in place of the
    // readout.
    f.key(VirtualKey::enter); // the box hides the knob's ring and the readout
    const ViewPaintState state = f.logic.paintState();
    EXPECT_EQ(state.panelFocusRing, ViewPaintState::PanelFocusRing::none);
    EXPECT_FALSE(state.showValueText);
}

TEST(KnobViewPaintStateTest, HoverAndMenu) {
    ViewFixture f;
    EXPECT_EQ(f.logic.paintState().hoverCode, -1);
    f.logic.pointer.pointerMove(ViewFixture::at(f.overlayPixel(228.0, 26.0), PointerButton::none));
    EXPECT_EQ(f.logic.paintState().hoverCode, 4);
    f.clickOverlay(290.0, 20.0);
    ViewPaintState state = f.logic.paintState();
    EXPECT_TRUE(state.menuOpen);
    EXPECT_EQ(state.hoverCode, -1); // reset by the Help button
    f.logic.pointer.pointerMove(ViewFixture::at(f.overlayPixel(150.0, 200.0), PointerButton::none));
    EXPECT_EQ(f.logic.paintState().hoverCode, 6);
    f.clickOverlay(150.0, 200.0);
    EXPECT_EQ(f.logic.paintState().updateStatus, updates::UpdateStatus::checking);
    f.client.value = std::nan("");
    EXPECT_EQ(f.logic.paintState().amount, 0.0);
}

} // namespace
} // namespace tovin::test
