// The Linux editor view in a test host on a private X server: embedding and the host's run loop,
// input by XTest (drag, wheel, keys, value entry with the clipboard, menu, power, Undo and Redo),
// content scaling, and what the server shows compared with the cairo picture of the same state.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "editor/EditorFactory.h"
#include "editor/Geometry.h"
#include "editor/ViewPaintState.h"
#include "editor/ViewPainter.h"
#include "editor/platform/x11/KnobView.h"
#include "editor/platform/x11/ViewDrawing.h"
#include "effect/Effect.h"
#include "report/Shell.h"
#include "tests/editor/platform/x11/X11TestHost.h"
#include "tests/effect/HostFakes.h"

namespace tovin::test {
namespace {

using namespace Steinberg;
using std::chrono::milliseconds;

// Stands in for the desktop's link opener: it keeps each address and reports success, so nothing
// is launched while a test can still check what would have been opened.
class RecordingShell final : public Shell {
public:
    bool open(std::string_view link) noexcept override {
        links.emplace_back(link);
        return true;
    }
    std::vector<std::string> links;
};

// An update check that reports "checking" for a few polls, then "up to date".
class ScriptedUpdateCheck final : public x11::OwnedUpdateCheck {
public:
    bool start() noexcept override {
        // Starting again rewinds the script, so a second check also goes through its "checking"
        // phase.
        polls = 0;
        return true;
    }
    updates::UpdateStatus poll() noexcept override {
        // The counter is raised before the comparison: polls one to three answer "checking", the
        // fourth and later ones "up to date".
        return ++polls < 4 ? updates::UpdateStatus::checking : updates::UpdateStatus::upToDate;
    }
    void cancel() noexcept override {}
    bool acceptsDownloadAddress(std::string_view) const noexcept override { return false; }
    int polls = 0;
};

// Builds the effect, its handler and the view by hand, around a host window and a run loop that
// the test drives itself. Nothing in the view's loop advances unless a test runs it through
// until(), settle() or loop.runFor().
class X11ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sized to the view, as a host sizes the window it embeds a view in; the frame follows.
        host = std::make_unique<HostDisplay>(314, 317);
        frame.display = host->display;
        frame.hostWindow = host->window;
        // Composed as the module composes it: with this shell's view factory.
        FUnknown* created = Effect::createInstance(&createEditorView);
        ASSERT_NE(created, nullptr);
        // The cast goes through IComponent because several interfaces of the effect derive from
        // FUnknown, which makes a direct cast ambiguous. It relies on createInstance returning the
        // FUnknown that belongs to IComponent.
        effect = static_cast<Effect*>(static_cast<Vst::IComponent*>(created));
        ASSERT_EQ(effect->initialize(nullptr), kResultOk);
        effect->setComponentHandler(&handler);
        auto shellOwner = std::make_unique<RecordingShell>();
        // The plain pointers are taken before ownership moves into the view. They are valid only
        // as long as the view lives.
        shell = shellOwner.get();
        auto checkOwner = std::make_unique<ScriptedUpdateCheck>();
        updateCheck = checkOwner.get();
        // The view is constructed directly instead of through createView(), which is what lets the
        // test hand in its own shell and update check.
        view = new x11::KnobView(effect->knobClient(), x11::ViewDrawing::create(), std::move(checkOwner),
                                 std::move(shellOwner));
        view->setFrame(&frame);
    }
    void TearDown() override {
        // The order matters. removed() comes while the frame is still set, because the view's
        // timers and handler are registered with that frame's loop, and the view is released
        // before the effect whose client it was given. Some tests have already called removed(),
        // so a second call has to be harmless.
        if (view != nullptr) {
            view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        if (effect != nullptr) {
            effect->terminate();
            effect->release();
        }
    }

    bool attach() {
        if (view->attached(host->parent(), kPlatformTypeX11EmbedWindowID) != kResultOk) return false;
        // The first paint follows the window's first exposure.
        loop.runFor(milliseconds(150));
        return true;
    }
    // The view's window relative to the host's window: where XTest must point.
    tovin::Point pixelOfPanel(double x, double y) const {
        // The conversion uses the view's current size, so the same panel coordinates keep hitting
        // the same control after the content scale changes.
        return panelToPixel({x, y}, view->logicState().sizing.size());
    }
    tovin::Point pixelOfOverlay(double x, double y) const {
        return overlayToPixel({x, y}, view->logicState().sizing.size());
    }
    void clickPanel(double x, double y) {
        const tovin::Point p = pixelOfPanel(x, y);
        host->click(p.x, p.y);
    }
    void clickOverlay(double x, double y) {
        const tovin::Point p = pixelOfOverlay(x, y);
        host->click(p.x, p.y);
    }
    // Runs the host's loop until the condition holds, for at most three seconds. Input sent
    // through the X server arrives asynchronously, so tests wait for its effect instead of
    // assuming a delay.
    bool until(const std::function<bool()>& done) { return loop.runUntil(done, milliseconds(3000)); }
    // For the cases where nothing is expected to happen and there is no condition to wait for. 80
    // ms cover two periods of the view's 40 ms timer.
    void settle() { loop.runFor(milliseconds(80)); }
    // Keyboard focus into the view, as an embedding host gives it.
    void focusView() {
        host->focus(view->childWindow());
        // A failed ASSERT in a helper leaves only the helper. The test itself goes on, with the
        // failure recorded.
        ASSERT_TRUE(until([&] { return view->logicState().hasFocusFlag(); }));
    }
    std::vector<std::string> editsOf(int parameter) const {
        std::vector<std::string> edits;
        std::string id(" ");
        id.append(std::to_string(parameter));
        // The handler's record may hold other calls too, so those that are not part of an edit
        // gesture are left out. The order of the calls is kept, which lets tests check what comes
        // first and last.
        for (const std::string& call : handler.calls)
            if (call.rfind("begin", 0) == 0 || call.rfind("perform", 0) == 0 || call.rfind("end", 0) == 0)
                if (call.find(id) != std::string::npos) edits.push_back(call);
        return edits;
    }

    std::unique_ptr<HostDisplay> host;
    TestRunLoop loop;
    // The frame points at the loop, so the loop has to be declared before it and outlive it.
    TestFrame frame{&loop};
    FakeComponentHandler handler;
    // Both are reference-counted objects held by plain pointers; TearDown gives up the references.
    Effect* effect = nullptr;
    x11::KnobView* view = nullptr;
    RecordingShell* shell = nullptr;
    ScriptedUpdateCheck* updateCheck = nullptr;
};

//------------------------------------------------------------------------ embedding and the run loop

TEST_F(X11ViewTest, EmbedsAChildWindowAndRegistersWithTheHostsLoop) {
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeNSView), kResultFalse);

    ASSERT_TRUE(attach());
    const std::vector<Window> children = host->children();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0], view->childWindow());
    XWindowAttributes attributes;
    XGetWindowAttributes(host->display, view->childWindow(), &attributes);
    EXPECT_EQ(attributes.width, 314);
    EXPECT_EQ(attributes.height, 317);
    // IsViewable means that the window and all its ancestors are mapped, which is more than the
    // view's window having been mapped itself.
    EXPECT_EQ(attributes.map_state, IsViewable);

    // One timer and one handler are the whole idle footprint of an attached view. Later tests
    // count from this baseline, for instance when the update check adds a second timer.
    ASSERT_EQ(loop.timers.size(), 1u);
    EXPECT_EQ(loop.timers[0].ms, 40u);
    ASSERT_EQ(loop.handlers.size(), 1u);
    EXPECT_GT(loop.references, 0);

    // The second attach has to be refused without disturbing the first, whose registrations the
    // checks after removed() then see disappear.
    EXPECT_EQ(view->attached(host->parent(), kPlatformTypeX11EmbedWindowID), kResultFalse) << "already attached";

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_TRUE(loop.handlers.empty());
    EXPECT_EQ(loop.references, 0) << "the view let go of the run loop";
    XSync(host->display, False);
    EXPECT_TRUE(host->children().empty());

    // And again, as hosts do when the editor is closed and reopened.
    ASSERT_TRUE(attach());
    EXPECT_EQ(host->children().size(), 1u);
    EXPECT_EQ(loop.timers.size(), 1u);
    EXPECT_EQ(loop.handlers.size(), 1u);
    // The number of registrations keeps counting over the loop's life: one for each of the two
    // attaches, while only one handler was present at a time.
    EXPECT_EQ(loop.handlerRegistrations, 2);
    view->removed();
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_TRUE(loop.handlers.empty());
}

TEST_F(X11ViewTest, RefusesAHostWithoutARunLoop) {
    struct Case {
        const char* label;
        IPlugFrame* frame;
        void* parent;
        FIDString type;
    };
    TestFrame frameWithoutLoop(nullptr);
    const Case cases[] = {
        {"frame without a run loop", &frameWithoutLoop, host->parent(), kPlatformTypeX11EmbedWindowID},
        {"no frame at all", nullptr, host->parent(), kPlatformTypeX11EmbedWindowID},
        {"no parent window", &frame, nullptr, kPlatformTypeX11EmbedWindowID},
        {"another platform's type", &frame, host->parent(), kPlatformTypeHWND},
        {"no type", &frame, host->parent(), nullptr},
        {"a window that does not exist", &frame, reinterpret_cast<void*>(std::uintptr_t{0x7ffffff}),
         kPlatformTypeX11EmbedWindowID},
    };
    for (const Case& c : cases) {
        // All cases use the same view one after another, so anything a refused attach left behind
        // would also show up in the cases that follow.
        view->setFrame(c.frame);
        // A refusal has to be complete: no child window, no timer, no handler and no reference
        // kept on the loop, however far the attach got before it failed.
        EXPECT_EQ(view->attached(c.parent, c.type), kResultFalse) << c.label;
        XSync(host->display, False);
        EXPECT_TRUE(host->children().empty()) << c.label;
        EXPECT_TRUE(loop.timers.empty()) << c.label;
        EXPECT_TRUE(loop.handlers.empty()) << c.label;
        EXPECT_EQ(loop.references, 0) << c.label;
    }
    view->setFrame(&frame);
    EXPECT_TRUE(attach()) << "a refused attach leaves the view as it was";
}

TEST_F(X11ViewTest, TheEffectHandsOutThisViewForTheEditorOnly) {
    // createView() gives the caller a reference, which the release() below returns. This view is
    // separate from the fixture's, which stays unattached here.
    IPlugView* editor = effect->createView(Vst::ViewType::kEditor);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    editor->setFrame(&frame);
    EXPECT_EQ(editor->attached(host->parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(editor->removed(), kResultOk);
    editor->setFrame(nullptr);
    editor->release();
    EXPECT_EQ(effect->createView("something else"), nullptr);
    EXPECT_EQ(effect->createView(nullptr), nullptr);
}

// A component handler that runs host code from inside the first edit gesture.
class InterferingHandler final : public Vst::IComponentHandler {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        // The macro returns from the function when the requested id matches, so the lines after
        // the two macros run only for an unknown interface.
        QUERY_INTERFACE(iid, obj, FUnknown::iid, Vst::IComponentHandler)
        QUERY_INTERFACE(iid, obj, Vst::IComponentHandler::iid, Vst::IComponentHandler)
        *obj = nullptr;
        return kNoInterface;
    }
    // Constant counts, because the object lives on a test's stack and must not delete itself.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit(Vst::ParamID) override {
        // The function is taken out of the member before it runs. A nested or later beginEdit
        // therefore finds nothing to call, and the callable stays alive as a temporary until it
        // has returned.
        if (onBegin) std::exchange(onBegin, nullptr)();
        return kResultOk;
    }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }
    std::function<void()> onBegin;
};

TEST_F(X11ViewTest, TheHostMayRemoveTheViewFromInsideAGesture) {
    InterferingHandler interfering;
    effect->setComponentHandler(&interfering);
    ASSERT_TRUE(attach());
    bool removedInside = false;
    interfering.onBegin = [&] {
        // This runs while the view is still in the middle of handling the click, so after
        // beginEdit returns the view continues with its window already gone.
        view->removed();
        removedInside = true;
    };
    const tovin::Point lamp = pixelOfPanel(217, 174);
    host->click(lamp.x, lamp.y); // the toggle's gesture begins, and the host removes the view
    ASSERT_TRUE(until([&] { return removedInside; }));
    // Gives the remaining events of the click time to arrive, so that a late use of the removed
    // window would come to light here.
    loop.runFor(milliseconds(100));
    EXPECT_EQ(view->childWindow(), static_cast<Window>(None));
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_TRUE(loop.handlers.empty());
    XSync(host->display, False);
    EXPECT_TRUE(host->children().empty());
    EXPECT_TRUE(attach()) << "the view can be attached again";
    EXPECT_EQ(loop.handlers.size(), 1u);
    effect->setComponentHandler(&handler); // the fixture's outlives the effect
}

TEST_F(X11ViewTest, AHostWindowDestroyedUnderTheViewLeavesItSafe) {
    ASSERT_TRUE(attach());
    // Destroying a window destroys its children too, so the view loses its own window without
    // having been told through removed().
    XDestroyWindow(host->display, host->window);
    XSync(host->display, False);
    ASSERT_TRUE(until([&] { return view->childWindow() == None; }));
    EXPECT_FALSE(view->logicState().hasWindow());
    // Host calls after the loss find no window and harm nothing.
    EXPECT_EQ(view->onWheel(1.0f), kResultFalse);
    EXPECT_EQ(view->onKeyDown(0, 12 /* up */, 0), kResultFalse);
    // The host still makes its regular call, and it has to unregister the timer and the handler
    // although there is no window left.
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_TRUE(loop.handlers.empty());
    // Puts a new window in the fixture's place, so that attaching again has a parent.
    host->window = XCreateSimpleWindow(host->display, DefaultRootWindow(host->display), 0, 0, 700, 700, 0, 0, 0);
    XMapWindow(host->display, host->window);
    XSync(host->display, False);
    EXPECT_TRUE(attach());
}

//------------------------------------------------------------------------ pointer

TEST_F(X11ViewTest, DraggingUpRaisesTheAmountInsideOneHostGesture) {
    ASSERT_TRUE(attach());
    const tovin::Point centre = pixelOfPanel(knobCentre.x, knobCentre.y);
    host->moveTo(centre.x, centre.y);
    host->button(Button1, true);
    settle();
    // Each move is given time to be handled, so the view sees a drag in several steps instead of
    // one jump. The host must still be told of a single gesture.
    for (int step = 1; step <= 6; ++step) {
        host->moveTo(centre.x, centre.y - 10 * step);
        settle();
    }
    host->button(Button1, false);
    // The gesture has two flags, and both must be down before the list of edits is complete.
    ASSERT_TRUE(until([&] { return !view->logicState().gesture.open() && !view->logicState().gesture.armed(); }));

    // 60 pixels are 60 / (265 / 221) panel units, and 180 units span the whole range.
    const double expected = 0.5 + (60.0 / (265.0 / 221.0)) / 180.0;
    // 60 pixels are 60 / 1.199, about 50.04 panel units; divided by 180 that is about 0.278, so
    // the amount goes from 0.5 to about 0.778.
    EXPECT_NEAR(effect->amount(), expected, 1e-9);
    const std::vector<std::string> edits = editsOf(1);
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front(), "begin 1");
    EXPECT_EQ(edits.back(), "end 1");
    // However many performs the moves caused, there is one begin, one end, and one entry to undo.
    EXPECT_EQ(std::count(edits.begin(), edits.end(), "begin 1"), 1);
    EXPECT_EQ(view->logicState().edits.history().undo.size(), 1u);
}

TEST_F(X11ViewTest, WheelNotchesStepTheAmount) {
    ASSERT_TRUE(attach());
    const tovin::Point centre = pixelOfPanel(knobCentre.x, knobCentre.y);
    // X reports wheel notches as button presses: Button4 is up and Button5 is down. One notch is
    // worth 0.01.
    host->click(centre.x, centre.y, Button4);
    host->click(centre.x, centre.y, Button4);
    // The bound sits just below the value after both notches. After the first one the amount is
    // 0.51 and the wait goes on.
    ASSERT_TRUE(until([&] { return effect->amount() > 0.5199; }));
    EXPECT_NEAR(effect->amount(), 0.52, 1e-12);
    host->click(centre.x, centre.y, Button5);
    ASSERT_TRUE(until([&] { return effect->amount() < 0.5101; }));
    EXPECT_NEAR(effect->amount(), 0.51, 1e-12);
    // Shift is held down around the click, as the notch has to carry the modifier with it. The
    // step is then 0.001 instead of 0.01.
    host->key(XK_Shift_L, true);
    host->click(centre.x, centre.y, Button4);
    host->key(XK_Shift_L, false);
    ASSERT_TRUE(until([&] { return effect->amount() > 0.5105; }));
    EXPECT_NEAR(effect->amount(), 0.511, 1e-12) << "Shift makes a notch fine";
    // Outside the knob the wheel does nothing.
    const tovin::Point corner = pixelOfPanel(20, 20);
    host->click(corner.x, corner.y, Button4);
    // Nothing should change, so there is no condition to wait for; a fixed pause gives a wrong
    // step the time to appear.
    settle();
    EXPECT_NEAR(effect->amount(), 0.511, 1e-12);
}

TEST_F(X11ViewTest, PowerLampTogglesOnReleaseInsideOnly) {
    ASSERT_TRUE(attach());
    const tovin::Point lamp = pixelOfPanel(217, 174);
    host->click(lamp.x, lamp.y);
    ASSERT_TRUE(until([&] { return effect->bypassed(); }));
    // The complete list is compared: a toggle is one gesture with exactly one perform, and a
    // bypassed effect has the value 1.
    EXPECT_EQ(editsOf(0), (std::vector<std::string>{"begin 0", "perform 0 1.000000", "end 0"}));
    host->click(lamp.x, lamp.y);
    ASSERT_TRUE(until([&] { return !effect->bypassed(); }));

    // Pressed on the lamp, released off it: no toggle.
    host->moveTo(lamp.x, lamp.y);
    host->button(Button1, true);
    settle();
    const tovin::Point away = pixelOfPanel(20, 20);
    // The pointer must leave the lamp while the button is still down, since it is the place of the
    // release that decides.
    host->moveTo(away.x, away.y);
    settle();
    host->button(Button1, false);
    settle();
    EXPECT_FALSE(effect->bypassed());
}

TEST_F(X11ViewTest, UndoAndRedoButtonsReplayAnEdit) {
    ASSERT_TRUE(attach());
    const tovin::Point centre = pixelOfPanel(knobCentre.x, knobCentre.y);
    host->click(centre.x, centre.y, Button4);
    ASSERT_TRUE(until([&] { return effect->amount() > 0.5; }));
    clickOverlay(228, 26); // Undo
    // An exact comparison: undo has to bring back the earlier value itself, not a sum that merely
    // comes close to it.
    ASSERT_TRUE(until([&] { return effect->amount() == 0.5; }));
    clickOverlay(260, 26); // Redo
    ASSERT_TRUE(until([&] { return effect->amount() > 0.5; }));
    EXPECT_NEAR(effect->amount(), 0.51, 1e-12);
}

TEST_F(X11ViewTest, DoubleClicksPairWithinTheDesktopsInterval) {
    ASSERT_TRUE(attach());
    // A double click on the disc resets to the centre; on the readout it opens the entry box.
    const tovin::Point centre = pixelOfPanel(knobCentre.x, knobCentre.y);
    // Moves the amount away from 0.5 first; otherwise the reset by the double click would have
    // nothing visible to do.
    host->click(centre.x, centre.y, Button4);
    ASSERT_TRUE(until([&] { return effect->amount() > 0.5; }));
    host->click(centre.x, centre.y);
    host->click(centre.x, centre.y);
    ASSERT_TRUE(until([&] { return effect->amount() == 0.5; }));

    const tovin::Point readout = pixelOfPanel(133, 192);
    // This pair follows the one on the disc closely. It has to be taken as a double click of its
    // own at the new place.
    host->click(readout.x, readout.y);
    host->click(readout.x, readout.y);
    ASSERT_TRUE(until([&] { return view->logicState().valueEntry.isOpen(); }));
    // At the centre value of 0.5 the box shows the word and not a number.
    EXPECT_EQ(view->valueEntryContents(), "Auto");
}

//------------------------------------------------------------------------ keyboard

TEST_F(X11ViewTest, KeysMoveTheFocusAndStepTheAmount) {
    ASSERT_TRUE(attach());
    focusView();
    EXPECT_EQ(view->logicState().focusTarget(), FocusTarget::knob);
    // A key, and the focus and amount that must hold after it. The rows build on each other: each
    // starts from the state the one before left.
    struct Step {
        KeySym key;
        bool shift;
        FocusTarget target;
        double amount;
    };
    const Step steps[] = {
        {XK_Up, false, FocusTarget::knob, 0.51},    {XK_Right, true, FocusTarget::knob, 0.511},
        {XK_Down, false, FocusTarget::knob, 0.501}, {XK_Home, false, FocusTarget::knob, 0.0},
        {XK_End, false, FocusTarget::knob, 1.0},    {XK_Tab, false, FocusTarget::power, 1.0},
        {XK_Up, false, FocusTarget::power, 1.0},    {XK_Tab, false, FocusTarget::undo, 1.0},
        {XK_Tab, true, FocusTarget::power, 1.0},    {XK_Tab, true, FocusTarget::knob, 1.0},
        {XK_Left, false, FocusTarget::knob, 0.99},
    };
    for (const Step& s : steps) {
        if (s.shift)
            host->stroke(s.key, {XK_Shift_L});
        else
            host->stroke(s.key);
        // Focus and amount are checked together, so a key that moves the focus must leave the
        // amount alone. From 0.5, Up gives 0.51, Shift+Right adds 0.001, and Down takes 0.01 away
        // for 0.501. Once Tab has reached the power lamp, arrow keys no longer count as steps of
        // the knob.
        ASSERT_TRUE(until([&] {
            return view->logicState().focusTarget() == s.target && std::abs(effect->amount() - s.amount) < 1e-9;
        })) << XKeysymToString(s.key)
            << (s.shift ? " with Shift" : "") << ": amount " << effect->amount();
    }
}

// How a host hands the view its keys: straight from the X server to the view's window, the same
// with IPlugView::onFocus(true) before every key (as some hosts announce focus), or through
// onKeyDown/onKeyUp after onFocus(true).
enum class KeyPath { server, serverAfterHostFocus, hostAfterHostFocus };

class X11ValueEntryKeysTest : public X11ViewTest, public ::testing::WithParamInterface<KeyPath> {
protected:
    // Sends one key by the path under test. Keys sent through the server need time to arrive,
    // while onKeyDown acts before it returns, so only the first kind is followed by a pause.
    void press(KeySym keysym) {
        if (GetParam() != KeyPath::server) view->onFocus(true);
        if (GetParam() != KeyPath::hostAfterHostFocus) {
            host->stroke(keysym);
            settle();
            return;
        }
        // A host passes a printable key as a character with code 0, and Return as a code with
        // character 0. The cast works for digits because X keysyms in the Latin-1 range equal the
        // character codes: XK_5 is '5'.
        const char16 character = keysym == XK_Return ? 0 : static_cast<char16>(keysym);
        const int16 code = keysym == XK_Return ? hostkey::returnKey : 0;
        view->onKeyDown(character, code, 0);
        view->onKeyUp(character, code, 0);
    }
};

TEST_P(X11ValueEntryKeysTest, EnterTyping50EnterCommitsPlus50AsOneEdit) {
    ASSERT_TRUE(attach());
    focusView();
    press(XK_Return);
    ASSERT_TRUE(until([&] { return view->logicState().valueEntry.isOpen(); }));
    EXPECT_EQ(view->valueEntryContents(), "Auto");
    // The box opens with its text selected, so the first digit replaces the word and the second is
    // added behind it. Announcing the focus before each key must not select the text again, or
    // only the 0 would be left.
    press(XK_5);
    press(XK_0);
    ASSERT_TRUE(until([&] { return view->valueEntryContents() == "50"; })) << "typing replaced the selection";
    ASSERT_TRUE(view->logicState().valueEntry.isOpen());
    press(XK_Return);
    ASSERT_TRUE(until([&] { return !view->logicState().valueEntry.isOpen(); }));
    // The box works in percent from -100 to +100, so 50 becomes (50 + 100) / 200 = 0.75.
    EXPECT_DOUBLE_EQ(effect->amount(), 0.75);
    EXPECT_EQ(editsOf(1).front(), "begin 1");
    EXPECT_EQ(editsOf(1).back(), "end 1");
    // Typing inside the box is not part of the editor's history; only the commit counts, as one
    // entry.
    EXPECT_EQ(view->logicState().edits.history().undo.size(), 1u);
    EXPECT_TRUE(view->logicState().hasFocusFlag()) << "the focus is back on the view";

    clickOverlay(228, 26); // Undo
    ASSERT_TRUE(until([&] { return effect->amount() == 0.5; }));
    clickOverlay(260, 26); // Redo
    // Redo has to bring back the committed amount in one step, just as Undo took it away.
    ASSERT_TRUE(until([&] { return effect->amount() == 0.75; }));
}

INSTANTIATE_TEST_SUITE_P(KeyPaths, X11ValueEntryKeysTest,
                         ::testing::Values(KeyPath::server, KeyPath::serverAfterHostFocus,
                                           KeyPath::hostAfterHostFocus),
                         [](const auto& info) {
                             switch (info.param) {
                             case KeyPath::server: return "Server";
                             case KeyPath::serverAfterHostFocus: return "ServerAfterHostFocus";
                             case KeyPath::hostAfterHostFocus: return "HostAfterHostFocus";
                             }
                             // The three values above all return; this line gives the function a
                             // result on every path.
                             return "";
                         });

TEST_F(X11ViewTest, TheBoxEditsWithCaretSelectionAndTheClipboard) {
    ASSERT_TRUE(attach());
    focusView();
    host->stroke(XK_Return);
    ASSERT_TRUE(until([&] { return view->logicState().valueEntry.isOpen(); }));
    // The steps run in order on the same box, and each expected text follows from the one before.
    struct Step {
        const char* label;
        std::function<void()> keys;
        std::string text;
    };
    const Step steps[] = {
        {"typing replaces the selection", [&] { host->typeText("12.5"); }, "12.5"},
        {"Shift+Left twice and Backspace",
         [&] {
             // Two steps to the left from the end select ".5" of "12.5", so one Backspace removes
             // both characters.
             host->stroke(XK_Left, {XK_Shift_L});
             host->stroke(XK_Left, {XK_Shift_L});
             host->stroke(XK_BackSpace);
         },
         "12"},
        {"Home and Delete",
         [&] {
             host->stroke(XK_Home);
             host->stroke(XK_Delete);
         },
         "2"},
        {"typing at the start", [&] { host->typeText("-1"); }, "-12"},
        {"End, Shift+Home and typing",
         [&] {
             // End first puts the caret behind the text, so that Shift+Home selects all of "-12"
             // and the 7 replaces it in one edit. That edit is what the Ctrl+Z of the next row
             // takes back.
             host->stroke(XK_End);
             host->stroke(XK_Home, {XK_Shift_L});
             host->typeText("7");
         },
         "7"},
        {"Ctrl+Z takes the typing back", [&] { host->stroke(XK_z, {XK_Control_L}); }, "-12"},
    };
    for (const Step& s : steps) {
        s.keys();
        ASSERT_TRUE(until([&] { return view->valueEntryContents() == s.text; }))
            << s.label << ": the box holds \"" << view->valueEntryContents() << "\"";
    }

    // Ctrl+A, Ctrl+C: another program reads the text from the CLIPBOARD.
    host->stroke(XK_a, {XK_Control_L});
    host->stroke(XK_c, {XK_Control_L});
    settle();
    // The loop is handed over because the view owns the selection and has to answer the request
    // while the host waits for the text.
    EXPECT_EQ(host->readClipboard(loop), std::optional<std::string>("-12"));

    // Ctrl+V: the text another program offers replaces the selection.
    host->ownClipboard("+30%");
    settle();
    host->stroke(XK_a, {XK_Control_L});
    host->stroke(XK_v, {XK_Control_L});
    ASSERT_TRUE(until([&] {
        // The host is now the owner of the clipboard and has to answer the view's request, which
        // arrives only after the key has been handled. Serving it inside the condition does so on
        // each turn of the wait.
        host->serveClipboard();
        return view->valueEntryContents() == "+30%";
    })) << view->valueEntryContents();

    // Ctrl+X: cut to the clipboard, the box keeps the rest.
    host->stroke(XK_End);
    // From the end this selects the percent sign alone, which is then found on the clipboard while
    // "+30" stays in the box.
    host->stroke(XK_Left, {XK_Shift_L});
    host->stroke(XK_x, {XK_Control_L});
    ASSERT_TRUE(until([&] { return view->valueEntryContents() == "+30"; }));
    EXPECT_EQ(host->readClipboard(loop), std::optional<std::string>("%"));

    host->stroke(XK_Return);
    ASSERT_TRUE(until([&] { return !view->logicState().valueEntry.isOpen(); }));
    // (30 + 100) / 200 = 0.65. The sign typed in front is accepted as part of the number.
    EXPECT_DOUBLE_EQ(effect->amount(), 0.65);
}

TEST_F(X11ViewTest, KeysTheHostDeliversEditTheOpenBox) {
    ASSERT_TRUE(attach());
    focusView();
    // The call does its work before it returns, so this test checks results directly without
    // running the loop.
    ASSERT_EQ(view->onKeyDown(0, hostkey::returnKey, 0), kResultTrue);
    ASSERT_TRUE(view->logicState().valueEntry.isOpen());
    // One key as a host would pass it: character, key code and modifiers, then the text the box
    // must hold. The rows build on each other.
    struct Step {
        const char* label;
        char16 key;
        int16 code;
        int16 modifiers;
        std::string text;
    };
    const Step steps[] = {
        {"a character replaces the selection", u'4', 0, 0, "4"},
        {"a number-pad digit", 0, hostkey::numpad0 + 2, 0, "42"},
        {"Shift+Home selects back to the start", 0, hostkey::home, hostmodifier::shift, "42"},
        {"and typing replaces it", u'-', 0, 0, "-"},
        {"number-pad decimal", 0, hostkey::decimal, 0, "-."},
        {"Backspace", 0, hostkey::back, 0, "-"},
        {"Ctrl+A with Backspace empties the box", u'a', 0, hostmodifier::command, "-"},
        {"", 0, hostkey::back, 0, ""},
        {"Ctrl+Z undoes that", u'z', 0, hostmodifier::command, "-"},
    };
    for (const Step& s : steps) {
        // A row that only moves the selection leaves the text unchanged, and the row after it
        // shows whether the selection was right: Shift+Home keeps "42", and the minus sign then
        // replaces both digits.
        view->onKeyDown(s.key, s.code, s.modifiers);
        EXPECT_EQ(view->valueEntryContents(), s.text) << s.label;
    }
    // The undone text comes back selected, so typing replaces it.
    view->onKeyDown(u'3', 0, 0);
    EXPECT_EQ(view->valueEntryContents(), "3");
    ASSERT_EQ(view->onKeyDown(0, hostkey::returnKey, 0), kResultTrue);
    EXPECT_FALSE(view->logicState().valueEntry.isOpen());
    EXPECT_DOUBLE_EQ(effect->amount(), (3.0 + 100.0) / 200.0);
}

// A desktop clipboard manager on a connection and thread of its own: asked to save the CLIPBOARD,
// it fetches the owner's text and confirms.
class ClipboardManager {
public:
    // The manager is known by owning the CLIPBOARD_MANAGER selection. XSync makes sure the server
    // has recorded that before the test goes on. The thread starts last; from then until the
    // destructor has joined it, only the thread uses the connection.
    ClipboardManager() : display(XOpenDisplay(nullptr)) {
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD_MANAGER", False), window, CurrentTime);
        XSync(display, False);
        worker = std::thread([this] { serve(); });
    }
    ~ClipboardManager() {
        // The thread notices the flag after at most one 20 ms poll when idle. It must have ended
        // before the display it reads from is closed.
        stop = true;
        worker.join();
        XCloseDisplay(display);
    }
    std::string saved() {
        // The text is written by the worker thread, so it is copied out under the same mutex.
        std::lock_guard<std::mutex> lock(mutex);
        return text;
    }

private:
    void serve() {
        const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        const Atom saveTargets = XInternAtom(display, "SAVE_TARGETS", False);
        const Atom property = XInternAtom(display, "MANAGER_COPY", False);
        while (!stop) {
            // XNextEvent would block with no way to notice the stop flag, so the thread waits on
            // the connection's descriptor for a short time instead and then looks at the flag
            // again.
            if (XPending(display) == 0) {
                pollfd readable{ConnectionNumber(display), POLLIN, 0};
                poll(&readable, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(display, &event);
            // Anything but a request to save the clipboard is dropped without an answer.
            if (event.type != SelectionRequest || event.xselectionrequest.target != saveTargets) continue;
            const XSelectionRequestEvent request = event.xselectionrequest;
            // Asks the clipboard's owner for its text as UTF-8. The owner is the view, which at
            // that moment is waiting for this manager, so it has to answer requests during its
            // wait.
            XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
            XEvent answer;
            // Other events that arrive in between are discarded; the loop ends with the owner's
            // answer, whether it brings text or a refusal.
            do XNextEvent(display, &answer);
            while (answer.type != SelectionNotify);
            Atom type = None;
            int format = 0;
            unsigned long items = 0, left = 0;
            unsigned char* data = nullptr;
            // The length counts units of four bytes, so up to 16 KB are read, and True deletes the
            // property once it has been read to its end. If there is no property, data stays null
            // and the saved text is empty.
            XGetWindowProperty(display, window, property, 0, 4096, True, AnyPropertyType, &type, &format, &items, &left,
                               &data);
            {
                std::lock_guard<std::mutex> lock(mutex);
                text = data != nullptr ? std::string(reinterpret_cast<char*>(data), items) : std::string();
            }
            if (data != nullptr) XFree(data);
            // The confirmation goes out after the text has been stored, so whoever waited for it
            // finds the text in saved().
            notifySelection(display, request);
            XFlush(display);
        }
    }

    Display* display;
    Window window = None;
    // Started in the constructor's body, when the members declared below it are initialised too.
    std::thread worker;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::string text;
};

TEST_F(X11ViewTest, CopiedTextGoesToTheClipboardManagerWhenTheViewIsRemoved) {
    ASSERT_TRUE(attach());
    focusView();
    host->stroke(XK_Return);
    ASSERT_TRUE(until([&] { return view->logicState().valueEntry.isOpen(); }));
    host->typeText("-42");
    host->stroke(XK_a, {XK_Control_L});
    host->stroke(XK_c, {XK_Control_L});
    settle();
    // The manager appears only after the copy, so it cannot have picked up the text any earlier
    // than the removal.
    ClipboardManager manager;
    view->removed();
    // The loop is not run in between: the handover has to be complete by the time removed()
    // returns.
    EXPECT_EQ(manager.saved(), "-42");
}

TEST_F(X11ViewTest, EscapeClosesTheBoxWithoutCommittingAndAClickElsewhereCommits) {
    ASSERT_TRUE(attach());
    focusView();
    host->stroke(XK_Return);
    ASSERT_TRUE(until([&] { return view->logicState().valueEntry.isOpen(); }));
    host->typeText("80");
    host->stroke(XK_Escape);
    ASSERT_TRUE(until([&] { return !view->logicState().valueEntry.isOpen(); }));
    // The typed 80 would have given 0.9; Escape has to drop it and leave the amount as it was.
    EXPECT_EQ(effect->amount(), 0.5);

    host->stroke(XK_Return);
    ASSERT_TRUE(until([&] { return view->logicState().valueEntry.isOpen(); }));
    host->typeText("-50");
    ASSERT_TRUE(until([&] { return view->valueEntryContents() == "-50"; }));
    // An empty spot of the panel, so that the click does nothing except take the focus from the
    // box.
    clickPanel(20, 20);
    ASSERT_TRUE(until([&] { return !view->logicState().valueEntry.isOpen(); }));
    // (-50 + 100) / 200 = 0.25.
    EXPECT_DOUBLE_EQ(effect->amount(), 0.25);
}

//------------------------------------------------------------------------ help menu

TEST_F(X11ViewTest, TheMenuOpensAndIsNavigatedByKeys) {
    ASSERT_TRUE(attach());
    focusView();
    clickOverlay(292, 26); // Help
    ASSERT_TRUE(until([&] { return view->logicState().menu.isOpen(); }));
    // Opening the menu already selects its first usable row. The rows that keys can reach are 6, 7
    // and 8.
    EXPECT_EQ(view->logicState().menu.keyboardRow(), 6);
    struct Step {
        KeySym key;
        bool shift;
        int row;
    };
    // Tab moves like Down, and both ends wrap: Down from 8 leads to 6, and Up from 6 leads to 8.
    // The last step leaves the selection on 8, the update check.
    const Step steps[] = {{XK_Down, false, 7}, {XK_Tab, false, 8}, {XK_Down, false, 6}, {XK_Up, false, 8}};
    for (const Step& s : steps) {
        if (s.shift)
            host->stroke(s.key, {XK_Shift_L});
        else
            host->stroke(s.key);
        ASSERT_TRUE(until([&] { return view->logicState().menu.keyboardRow() == s.row; }))
            << XKeysymToString(s.key) << " left the row at " << view->logicState().menu.keyboardRow();
    }

    // Enter on Check for updates: the 75 ms poll timer runs with the host's loop until the result.
    host->stroke(XK_Return);
    ASSERT_TRUE(until([&] { return view->logicState().menu.status() == updates::UpdateStatus::checking; }));
    // The view's own 40 ms timer and the one polling the check. The second must exist only while a
    // check is running.
    EXPECT_EQ(loop.timers.size(), 2u);
    EXPECT_NE(std::find(loop.timerPeriods.begin(), loop.timerPeriods.end(), 75u), loop.timerPeriods.end());
    // The scripted check needs four polls, about 300 ms at this period, which is well within the
    // limit of until().
    ASSERT_TRUE(until([&] { return view->logicState().menu.status() == updates::UpdateStatus::upToDate; }));
    EXPECT_EQ(loop.timers.size(), 1u) << "the poll timer is unregistered once the result is in";

    // Up to User guide and Enter: the product page goes to the shell.
    host->stroke(XK_Up);
    host->stroke(XK_Up);
    ASSERT_TRUE(until([&] { return view->logicState().menu.keyboardRow() == 6; }));
    host->stroke(XK_Return);
    ASSERT_TRUE(until([&] { return !shell->links.empty(); }));
    // Only the page's path is compared, so the test does not depend on the rest of the address.
    EXPECT_NE(shell->links[0].find("/#/plugins/varnel"), std::string::npos);
    EXPECT_FALSE(view->logicState().menu.isOpen());

    // Past the double-click interval, or this press would pair with the first click on Help.
    loop.runFor(milliseconds(450));
    clickOverlay(292, 26);
    ASSERT_TRUE(until([&] { return view->logicState().menu.isOpen(); }));
    host->stroke(XK_Escape);
    ASSERT_TRUE(until([&] { return !view->logicState().menu.isOpen(); }));
}

TEST_F(X11ViewTest, RemovalDuringAnUpdateCheckUnregistersEveryTimerAndHandler) {
    ASSERT_TRUE(attach());
    focusView();
    clickOverlay(292, 26);
    ASSERT_TRUE(until([&] { return view->logicState().menu.isOpen(); }));
    // The selection starts on the first row, and one step up wraps to the last.
    host->stroke(XK_Up); // to Check for updates
    host->stroke(XK_Return);
    // The second timer is the sign that the check is under way, so the removal really happens in
    // the middle of it.
    ASSERT_TRUE(until([&] { return loop.timers.size() == 2u; }));
    view->removed();
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_TRUE(loop.handlers.empty());
    EXPECT_EQ(loop.references, 0);
    // The menu must not stay in "checking": nothing would poll any more, and a view attached again
    // would show a check without an end.
    EXPECT_EQ(view->logicState().menu.status(), updates::UpdateStatus::idle);
}

TEST_F(X11ViewTest, F1OpensTheReportDialogOnTheSameLoop) {
    ASSERT_TRUE(attach());
    focusView();
    host->stroke(XK_F1);
    ASSERT_TRUE(until([&] { return view->reportDialogWindow() != None; }));
    XWindowAttributes attributes;
    // The dialog's window exists before it is shown. Its map state is asked for again on each turn
    // until the server reports it as visible.
    ASSERT_TRUE(until([&] {
        XGetWindowAttributes(host->display, view->reportDialogWindow(), &attributes);
        return attributes.map_state == IsViewable;
    }));
    EXPECT_EQ(loop.handlers.size(), 1u) << "the dialog needs no handler of its own";
    // The dialog has the keyboard now; Escape closes it.
    loop.runFor(milliseconds(100));
    host->stroke(XK_Escape);
    ASSERT_TRUE(until([&] { return view->reportDialogWindow() == None; }));
    view->removed();
    EXPECT_TRUE(loop.handlers.empty());
}

TEST_F(X11ViewTest, TheDialogIsModalToTheEditorAndGoesWithTheView) {
    ASSERT_TRUE(attach());
    focusView();
    host->stroke(XK_F1);
    ASSERT_TRUE(until([&] { return view->reportDialogWindow() != None; }));
    // The id is kept because after the removal the view answers None, and the last check has to
    // look for this very window.
    const Window dialog = view->reportDialogWindow();
    loop.runFor(milliseconds(100));
    const tovin::Point lamp = pixelOfPanel(217, 174);
    host->click(lamp.x, lamp.y);
    settle();
    EXPECT_FALSE(effect->bypassed()) << "clicks on the editor wait for the dialog";
    // Keys from the host are refused as well. Had this one been taken, Home would have set the
    // amount to 0.
    EXPECT_EQ(view->onKeyDown(0, 10 /* home */, 0), kResultFalse);
    EXPECT_EQ(effect->amount(), 0.5);

    view->removed();
    EXPECT_EQ(view->reportDialogWindow(), static_cast<Window>(None));
    XSync(host->display, False);
    Window root = None, parentWindow = None;
    Window* list = nullptr;
    unsigned count = 0;
    // The dialog is a top-level window, so it is searched for among the children of the root
    // window and not of the host's. The list belongs to Xlib and is copied before it is freed.
    XQueryTree(host->display, DefaultRootWindow(host->display), &root, &parentWindow, &list, &count);
    const std::vector<Window> topLevels(list, list + count);
    if (list != nullptr) XFree(list);
    EXPECT_EQ(std::find(topLevels.begin(), topLevels.end(), dialog), topLevels.end()) << "the dialog went too";
}

//------------------------------------------------------------------------ scaling and pictures

// Writes a surface as PNG next to the test binary; returns the path.
std::string writePng(cairo_surface_t* surface, const std::string& name) {
    // The directory is a macro that has to be defined when the test is built. The pictures are
    // there for people to look at; whether writing them worked is not checked.
    std::string path(TOVIN_TEST_OUTPUT_DIR);
    path.append("/").append(name);
    cairo_surface_write_to_png(surface, path.c_str());
    return path;
}

// Pixels that differ in any channel (alpha ignored: the window has none).
int differingPixels(cairo_surface_t* a, cairo_surface_t* b) {
    // Pending drawing must reach the memory before the pixels are read directly.
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    // -1 for surfaces of different size, so that a result of 0 can be taken to mean equal
    // pictures.
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return -1;
    int count = 0;
    for (int y = 0; y < h; ++y) {
        // The stride is counted in bytes and may exceed width * 4, so the row is found on the byte
        // pointer before it is read as 32-bit pixels.
        const auto* ra = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(a) +
                                                                y * cairo_image_surface_get_stride(a));
        const auto* rb = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(b) +
                                                                y * cairo_image_surface_get_stride(b));
        for (int x = 0; x < w; ++x) count += (ra[x] & 0xffffffu) != (rb[x] & 0xffffffu);
    }
    return count;
}

// The cairo picture of the view's current state, drawn off-screen by the same painter.
cairo_surface_t* referencePicture(const x11::KnobView& view) {
    auto drawing = x11::ViewDrawing::create();
    const ViewPaintState state = view.logicState().paintState();
    std::unique_ptr<Bitmap> bitmap = drawing->canvases().createBitmap(state.widthPx, state.heightPx);
    drawing->paint(*bitmap, state);
    LockedPixels pixels;
    // The premultiplied layout is what a cairo ARGB32 surface holds, so the rows can be copied
    // unchanged.
    bitmap->lock(LockAccess::read, PixelLayout::premultiplied, pixels);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height);
    // Copied row by row because the two pictures may have different strides.
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(cairo_image_surface_get_data(copy) + y * cairo_image_surface_get_stride(copy), pixels.row(y),
                    static_cast<std::size_t>(pixels.width) * 4);
    // cairo has to be told that the memory was written behind its back.
    cairo_surface_mark_dirty(copy);
    bitmap->unlock(pixels);
    return copy;
}

TEST_F(X11ViewTest, TheWindowShowsTheCairoPictureAtBothScales) {
    ASSERT_TRUE(attach());
    // A state worth looking at: an amount off the centre and the lamp off.
    const tovin::Point centre = pixelOfPanel(knobCentre.x, knobCentre.y);
    // Five notches of 0.01 bring the amount to 0.55, and the wait below asks for more than 0.549
    // to be sure that all five have arrived.
    for (int i = 0; i < 5; ++i) host->click(centre.x, centre.y, Button4);
    const tovin::Point lamp = pixelOfPanel(217, 174);
    host->click(lamp.x, lamp.y);
    ASSERT_TRUE(until([&] { return effect->bypassed() && effect->amount() > 0.549; }));
    // Past the 0.28 s animation window, so nothing changes between capture and reference.
    host->moveTo(5, 5);
    loop.runFor(milliseconds(450));

    struct Size {
        double scale;
        int width, height;
    };
    for (const Size& s : {Size{1.0, 314, 317}, Size{2.0, 628, 634}}) {
        const int requestsBefore = frame.resizeRequests;
        ASSERT_EQ(view->setContentScaleFactor(static_cast<float>(s.scale)), kResultOk);
        // At scale 1 the view already has its size, so whether it asks again is left open. At
        // scale 2 it has to ask exactly once.
        if (s.scale != 1.0) {
            EXPECT_EQ(frame.resizeRequests, requestsBefore + 1);
        }
        loop.runFor(milliseconds(200));
        ViewRect rect;
        view->getSize(&rect);
        EXPECT_EQ(rect.getWidth(), s.width);
        EXPECT_EQ(rect.getHeight(), s.height);

        char sizeText[32];
        std::snprintf(sizeText, sizeof sizeText, "%dx%d", s.width, s.height);
        const std::string size = sizeText;
        cairo_surface_t* shown = host->capture(view->childWindow());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(cairo_image_surface_get_width(shown), s.width);
        EXPECT_EQ(cairo_image_surface_get_height(shown), s.height);
        cairo_surface_t* reference = referencePicture(*view);
        writePng(shown, std::string("x11-view-").append(size).append(".png"));
        writePng(reference, std::string("x11-view-").append(size).append("-reference.png"));
        // No tolerance at all: both pictures come from the same painter, so a single differing
        // pixel means that something was lost or left stale on its way to the window.
        EXPECT_EQ(differingPixels(shown, reference), 0) << size;
        cairo_surface_destroy(reference);
        cairo_surface_destroy(shown);
    }
}

// A host may give the view a window larger than it asked for (one host sizes it to its own toolbar):
// the view's window covers all of it, the panel at the origin at the asked size and the rest in the
// panel's edge colour, whether the host's window was larger at attach or grew later.
TEST_F(X11ViewTest, AWindowTheHostMadeLargerIsPaintedEverywhere) {
    // Enlarges the host's window and fills it with red, a colour that would count as wrong
    // wherever the view fails to cover it.
    auto growHostWindow = [&](int width, int height) {
        // What a stale strip would show: the host's own drawing where the view is to cover it.
        XResizeWindow(host->display, host->window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        GC gc = XCreateGC(host->display, host->window, 0, nullptr);
        XSetForeground(host->display, gc, 0xff0000);
        XFillRectangle(host->display, host->window, gc, 0, 0, static_cast<unsigned>(width),
                       static_cast<unsigned>(height));
        XFreeGC(host->display, gc);
        XSync(host->display, False);
    };
    // Compares the captured window with two expectations: the reference picture inside the asked
    // size, and the plain edge colour outside it. A failed ASSERT leaves only this lambda, so
    // later sizes are still checked.
    auto checkWholeWindow = [&](int width, int height) {
        const ViewSize asked = view->logicState().sizing.size();
        cairo_surface_t* shown = host->capture(view->childWindow());
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(cairo_image_surface_get_width(shown), width);
        ASSERT_EQ(cairo_image_surface_get_height(shown), height);
        writePng(shown, "x11-view-wider-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
        cairo_surface_t* reference = referencePicture(*view);
        const int stride = cairo_image_surface_get_stride(shown);
        const int referenceStride = cairo_image_surface_get_stride(reference);
        int wrongBeyond = 0, wrongInside = 0;
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(shown) + y * stride);
            // The row is held at the picture's last one so that the pointer stays inside the
            // reference. Below the panel it is not read, because those pixels take the branch for
            // the edge colour.
            const auto* expected = reinterpret_cast<const std::uint32_t*>(
                cairo_image_surface_get_data(reference) + std::min(y, asked.height - 1) * referenceStride);
            for (int x = 0; x < width; ++x) {
                if (x >= asked.width || y >= asked.height)
                    wrongBeyond += (row[x] & 0xffffffu) != (beyondViewColor & 0xffffffu);
                else
                    wrongInside += (row[x] & 0xffffffu) != (expected[x] & 0xffffffu);
            }
        }
        EXPECT_EQ(wrongBeyond, 0) << "pixels beyond the panel not in its edge colour";
        EXPECT_EQ(wrongInside, 0) << "the panel differs from its picture at the asked size";
        cairo_surface_destroy(reference);
        cairo_surface_destroy(shown);
    };

    // Larger from the start, at the design size.
    growHostWindow(314 + 124, 317 + 40);
    ASSERT_TRUE(attach());
    loop.runFor(milliseconds(100));
    {
        SCOPED_TRACE("larger at attach, 1x");
        checkWholeWindow(314 + 124, 317 + 40);
    }

    // Twice the size: the frame sizes the host's window to the view, then the host widens it.
    ASSERT_EQ(view->setContentScaleFactor(2.0f), kResultOk);
    loop.runFor(milliseconds(150));
    growHostWindow(628 + 124, 634 + 40);
    loop.runFor(milliseconds(200));
    {
        SCOPED_TRACE("grown after attach, 2x");
        checkWholeWindow(628 + 124, 634 + 40);
    }

    // Back to the asked size, the view's window follows.
    XResizeWindow(host->display, host->window, 628, 634);
    XSync(host->display, False);
    loop.runFor(milliseconds(200));
    XWindowAttributes attributes;
    XGetWindowAttributes(host->display, view->childWindow(), &attributes);
    EXPECT_EQ(attributes.width, 628);
    EXPECT_EQ(attributes.height, 634);
}

TEST_F(X11ViewTest, PicturesOfTheOpenValueEntryBoxAndTheReportDialog) {
    // Room around the view for the dialog, which opens centred over it and must be on screen whole.
    XResizeWindow(host->display, host->window, 700, 700);
    ASSERT_TRUE(attach());
    focusView();
    host->stroke(XK_Return);
    ASSERT_TRUE(until([&] { return view->logicState().valueEntry.isOpen(); }));
    host->typeText("-12.5");
    // Selects the last two characters, so that the picture shows a selection next to unselected
    // text.
    host->stroke(XK_Left, {XK_Shift_L});
    host->stroke(XK_Left, {XK_Shift_L});
    loop.runFor(milliseconds(120));
    // The view's window covers the host's 700 x 700, so the capture is limited to the panel's part
    // of it.
    cairo_surface_t* box = host->capture(view->childWindow(), 314, 317);
    writePng(box, "x11-view-value-entry.png");
    // The box covers the readout: black inside, light text.
    const PixelRect bounds = valueEntryLayout(view->logicState().sizing.size()).bounds;
    // The probe is three pixels in from the left and two down from the top of the box, a place
    // expected to show background and no text.
    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(box) +
                                                             (bounds.top + 2) * cairo_image_surface_get_stride(box));
    EXPECT_EQ(row[bounds.left + 3] & 0xffffffu, 0u) << "the box's background is black";
    cairo_surface_destroy(box);
    host->stroke(XK_Escape);

    host->stroke(XK_F1);
    ASSERT_TRUE(until([&] { return view->reportDialogWindow() != None; }));
    loop.runFor(milliseconds(250));
    cairo_surface_t* dialog = host->capture(view->reportDialogWindow());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(dialog), 427);
    EXPECT_EQ(cairo_image_surface_get_height(dialog), 338);
    writePng(dialog, "x11-report-dialog.png");
    cairo_surface_destroy(dialog);

    // With the consent ticked and the focus on Copy details.
    for (int i = 0; i < 4; ++i) host->stroke(XK_Tab);
    host->stroke(XK_space);
    host->stroke(XK_Tab);
    host->stroke(XK_space);
    loop.runFor(milliseconds(250));
    cairo_surface_t* copied = host->capture(view->reportDialogWindow());
    ASSERT_NE(copied, nullptr);
    // This state is kept as a picture only; apart from the capture having worked, nothing about it
    // is compared.
    writePng(copied, "x11-report-dialog-copied.png");
    cairo_surface_destroy(copied);
}

} // namespace
} // namespace tovin::test
