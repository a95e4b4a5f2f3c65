// Attach and removal, sizing and content scale, and what happens when host code run from inside a
// call takes the window away.

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "KnobViewFixture.h"

namespace tovin::test {
namespace {

TEST(KnobViewLifecycleTest, AttachStartsTheFrameTimerAndRemovalStopsEverything) {
    ViewFixture f;
    EXPECT_TRUE(f.logic.hasWindow());
    EXPECT_TRUE(f.host.frameTimer);
    const std::uint64_t attached = f.logic.generation();
    f.logic.pointer.pointerDown(ViewFixture::at(f.panelPixel(133.0, 129.0)));
    f.logic.pointer.pointerMove(ViewFixture::at(f.panelPixel(133.0, 100.0), PointerButton::none, 0, true));
    ASSERT_TRUE(f.client.gestureOpen());
    f.logic.removed();
    EXPECT_FALSE(f.logic.hasWindow());
    EXPECT_GT(f.logic.generation(), attached);
    EXPECT_FALSE(f.host.frameTimer);
    EXPECT_FALSE(f.host.captured);
    // The drag ended, not cancelled: its change stays and is recorded.
    EXPECT_FALSE(f.client.gestureOpen());
    EXPECT_GT(f.client.value, 0.5);
    EXPECT_EQ(f.logic.edits.history().undo.size(), 1u);
    // Nothing acts without a window.
    f.host.invalidations = 0;
    f.logic.timers.timer(TimerId::frame);
    f.clickPanel(133.0, 129.0, modifier::control);
    EXPECT_EQ(f.host.invalidations, 0);
    EXPECT_FALSE(f.key(VirtualKey::tab));
}

TEST(KnobViewLifecycleTest, RemovalCancelsARunningUpdateCheck) {
    ViewFixture f;
    f.logic.accessibility.doDefaultAction(accessible::help);
    f.logic.accessibility.doDefaultAction(accessible::checkUpdates);
    ASSERT_TRUE(f.host.pollTimer);
    f.logic.removed();
    EXPECT_FALSE(f.host.pollTimer);
    EXPECT_EQ(f.logic.menu.status(), updates::UpdateStatus::idle);
    EXPECT_FALSE(f.updates.running);
}

TEST(KnobViewLifecycleTest, DestructionClosesAGestureLeftOpen) {
    FakeKnobClient client;
    FakeViewHost host;
    {
        KnobViewLogic logic(client, host, nullptr, testProductPage);
        logic.beginAttach();
        logic.finishAttach();
        logic.pointer.pointerDown(ViewFixture::at(panelToPixel({133.0, 129.0}, logic.sizing.size())));
        logic.pointer.pointerMove(
            ViewFixture::at(panelToPixel({133.0, 100.0}, logic.sizing.size()), PointerButton::none, 0, true));
        ASSERT_TRUE(client.gestureOpen());
    }
    EXPECT_FALSE(client.gestureOpen());
}

// `finishAttach` reports the timer failure through its return value, and `removed()` must cope
// with an attach that never completed.
TEST(KnobViewLifecycleTest, AttachFailsWhenTheTimerCannotStart) {
    FakeKnobClient client;
    FakeViewHost host;
    host.timersStart = false;
    KnobViewLogic logic(client, host, nullptr, testProductPage);
    logic.beginAttach();
    EXPECT_FALSE(logic.finishAttach());
    logic.removed(); // what the shell does next
    EXPECT_FALSE(logic.hasWindow());
}

TEST(KnobViewLifecycleTest, OuterWindowDestructionEndsTheDrag) {
    ViewFixture f;
    f.drag(129.0, {});
    f.logic.pointer.pointerDown(ViewFixture::at(f.panelPixel(133.0, 129.0)));
    f.logic.pointer.pointerMove(ViewFixture::at(f.panelPixel(133.0, 110.0), PointerButton::none, 0, true));
    const std::uint64_t gen = f.logic.generation();
    f.logic.windowDestroyed();
    EXPECT_EQ(f.logic.generation(), gen + 1);
    EXPECT_FALSE(f.client.gestureOpen());
    EXPECT_FALSE(f.host.frameTimer);
    f.logic.windowDestroyed(); // a second report changes nothing
    EXPECT_EQ(f.logic.generation(), gen + 1);
}

// One size offered to a fresh view. For a row that is not ok, the view must keep its starting 314
// by 317.
struct OnSizeCase {
    int width, height;
    SizeResult expected;
};

TEST(KnobViewLifecycleTest, OnSize) {
    const OnSizeCase cases[] = {
        {157, 158, SizeResult::ok},
        {1256, 1268, SizeResult::ok},
        {156, 158, SizeResult::invalidArgument},
        {1256, 1269, SizeResult::invalidArgument},
        {314, 320, SizeResult::refused},
    };
    for (const OnSizeCase& c : cases) {
        ViewFixture f;
        EXPECT_EQ(f.logic.sizing.onSize(c.width, c.height), c.expected) << c.width << "x" << c.height;
        const ViewSize expected = c.expected == SizeResult::ok ? ViewSize{c.width, c.height} : ViewSize{314, 317};
        EXPECT_EQ(f.logic.sizing.size(), expected);
        EXPECT_EQ(f.logic.paintState().widthPx, expected.width);
        if (c.expected == SizeResult::ok) {
            EXPECT_EQ(f.host.windowSize, expected);
        }
    }
}

TEST(KnobViewLifecycleTest, CheckSizeConstraintAnswersTheScaledSize) {
    ViewFixture f;
    f.host.resizeAnswer = ResizeAnswer::accepted;
    ASSERT_EQ(f.logic.sizing.setContentScaleFactor(1.5), SizeResult::ok);
    for (const PixelRect proposed : {PixelRect{0, 0, 100, 100}, PixelRect{10, 20, 2000, 30}}) {
        const PixelRect r = f.logic.sizing.checkSizeConstraint(proposed);
        EXPECT_EQ(r, (PixelRect{proposed.left, proposed.top, proposed.left + 471, proposed.top + 476}));
    }
}

// `answer` is what the frame replies to the resize request, and `delivers` says whether the new
// size then really arrives. They are separate because a frame can agree and still not resize the
// view.
struct ScaleCase {
    double factor;
    ResizeAnswer answer;
    bool delivers;
    SizeResult expected;
    ViewSize size;
    const char* label;
};

TEST(KnobViewLifecycleTest, ContentScale) {
    const ScaleCase cases[] = {
        {2.0, ResizeAnswer::accepted, true, SizeResult::ok, {628, 634}, "cooperating frame"},
        {2.0, ResizeAnswer::noFrame, true, SizeResult::ok, {628, 634}, "no frame: applied directly"},
        {2.0, ResizeAnswer::refused, false, SizeResult::refused, {314, 317}, "frame refuses"},
        {2.0, ResizeAnswer::accepted, false, SizeResult::refused, {314, 317}, "frame says yes, size never comes"},
        {0.49, ResizeAnswer::accepted, true, SizeResult::invalidArgument, {314, 317}, "below 0.5"},
        {4.01, ResizeAnswer::accepted, true, SizeResult::invalidArgument, {314, 317}, "above 4"},
        {std::nan(""), ResizeAnswer::accepted, true, SizeResult::invalidArgument, {314, 317}, "NaN"},
        {0.5, ResizeAnswer::accepted, true, SizeResult::ok, {157, 159}, "smallest"},
        {4.0, ResizeAnswer::accepted, true, SizeResult::ok, {1256, 1268}, "largest"},
    };
    for (const ScaleCase& c : cases) {
        ViewFixture f;
        f.host.resizeAnswer = c.answer;
        f.host.resizeDeliversSize = c.delivers;
        EXPECT_EQ(f.logic.sizing.setContentScaleFactor(c.factor), c.expected) << c.label;
        EXPECT_EQ(f.logic.sizing.size(), c.size) << c.label;
        EXPECT_EQ(f.logic.sizing.contentScale(), c.expected == SizeResult::ok ? c.factor : 1.0) << c.label;
    }
    ViewFixture f;
    f.host.resizeAnswer = ResizeAnswer::accepted;
    EXPECT_EQ(f.logic.sizing.setContentScaleFactor(1.0), SizeResult::ok);
    EXPECT_EQ(f.host.resizeRequests, 0); // the current factor needs no resize
    // A scale request from inside another one is refused.
    SizeResult inner = SizeResult::ok;
    f.host.during = [&](std::string_view call) {
        if (call == "requestResize") inner = f.logic.sizing.setContentScaleFactor(3.0);
    };
    EXPECT_EQ(f.logic.sizing.setContentScaleFactor(2.0), SizeResult::ok);
    EXPECT_EQ(inner, SizeResult::refused);
    EXPECT_EQ(f.logic.sizing.size(), (ViewSize{628, 634}));
}

// Host code run from inside one of the view's calls tears the window down; the rest of the
// operation must not act on the gone window or leave a gesture open.
struct TeardownCase {
    // Compared with the name that the fake host passes to `during`, so it has to match that name
    // exactly for the row to do anything.
    const char* call;
    std::function<void(ViewFixture&)> act;
    const char* label;
};

TEST(KnobViewLifecycleTest, WindowTeardownInsideACallAbandonsTheRest) {
    const TeardownCase cases[] = {
        {"takeFocus", [](ViewFixture& f) { f.drag(129.0, {60.0}); }, "knob press takes the focus"},
        {"takeFocus", [](ViewFixture& f) { f.clickPanel(217.0, 174.0); }, "power press takes the focus"},
        {"captureMouse", [](ViewFixture& f) { f.clickPanel(217.0, 174.0); }, "power press captures"},
        {"takeFocus", [](ViewFixture& f) { f.key(VirtualKey::tab); }, "tab"},
        {"openReportDialog", [](ViewFixture& f) { f.key(VirtualKey::f1); }, "modal report dialog"},
        {"openWebAddress",
         [](ViewFixture& f) {
             f.clickOverlay(290.0, 20.0);
             f.clickOverlay(150.0, 130.0);
         },
         "user guide"},
        {"createValueEntry", [](ViewFixture& f) { f.logic.valueEntry.open(); }, "box creation"},
        {"setValueEntryText", [](ViewFixture& f) { f.logic.valueEntry.open(); }, "box text"},
        {"invalidate",
         [](ViewFixture& f) {
             f.focusKnob();
             f.key(VirtualKey::up);
         },
         "repaint after a change"},
    };
    for (const TeardownCase& c : cases) {
        ViewFixture f;
        bool fired = false;
        f.host.during = [&](std::string_view call) {
            if (!fired && call == c.call && f.logic.hasWindow()) {
                fired = true;
                f.logic.windowDestroyed();
            }
        };
        c.act(f);
        EXPECT_TRUE(fired) << c.label;
        EXPECT_FALSE(f.logic.hasWindow()) << c.label;
        EXPECT_FALSE(f.client.gestureOpen()) << c.label;
        EXPECT_FALSE(f.logic.valueEntry.isOpen()) << c.label;
        EXPECT_FALSE(f.host.entryExists) << c.label;
        EXPECT_FALSE(f.host.frameTimer) << c.label;
        EXPECT_FALSE(f.logic.gesture.armed()) << c.label;
        EXPECT_FALSE(f.client.bypass) << c.label;
        // Nothing is taken over after the window went: no capture is left behind (unless the
        // capture itself was the call that tore the window down).
        if (std::string_view(c.call) != "captureMouse") {
            EXPECT_FALSE(f.host.captured) << c.label;
        }
    }
}

TEST(KnobViewLifecycleTest, RemovalInsideAGestureBeginLeavesNoGestureOpen) {
    ViewFixture f;
    f.client.duringBegin = [&] { f.logic.removed(); };
    f.logic.pointer.pointerDown(ViewFixture::at(f.panelPixel(133.0, 129.0)));
    f.logic.pointer.pointerMove(ViewFixture::at(f.panelPixel(133.0, 60.0), PointerButton::none, 0, true));
    EXPECT_FALSE(f.client.gestureOpen());
    EXPECT_EQ(f.client.amountSets, 0);
    EXPECT_EQ(f.client.value, 0.5);
    EXPECT_FALSE(f.logic.hasWindow());
}

TEST(KnobViewLifecycleTest, RemovalDuringAPowerToggleStillClosesItsGesture) {
    ViewFixture f;
    f.logic.pointer.pointerDown(ViewFixture::at(f.panelPixel(217.0, 174.0)));
    f.host.during = [&](std::string_view call) {
        if (call == "releaseMouse") f.logic.removed();
    };
    f.logic.pointer.pointerUp(ViewFixture::at(f.panelPixel(217.0, 174.0)));
    EXPECT_FALSE(f.client.gestureOpen());
    EXPECT_FALSE(f.client.bypass); // the press was cancelled with the window: no toggle
}

} // namespace
} // namespace tovin::test
