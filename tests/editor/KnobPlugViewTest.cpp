// The IPlugView side both shells share: the host's calls reach the logic, the SDK's rectangle
// follows the view's size however the host's frame answers a content-scale change, and the
// outermost entry ends once however deeply the host calls back.

#include <string>

#include <gtest/gtest.h>

#include "KnobViewFixture.h"
#include "editor/KnobPlugView.h"

namespace tovin::test {
namespace {

using namespace Steinberg;

constexpr char testPlatformType[] = "TestWindow";

// A shell with no window system: ViewHost goes to the recording fake, the resize request to the
// host's frame as every shell sends it.
class TestPlugView final : public KnobPlugView {
public:
    explicit TestPlugView(KnobClient& client) noexcept : KnobPlugView(client, nullptr, testPlatformType) {}

    // Ignores the parent and type, since there is no window to create. The order matters to the
    // logic: begin first, then finish, whose result becomes the answer to the host.
    tresult PLUGIN_API attached(void*, FIDString) override {
        logic.beginAttach();
        return logic.finishAttach() ? kResultOk : kResultFalse;
    }
    // The fixture's destructor calls this for every view, so it also runs for views that were
    // never attached.
    tresult PLUGIN_API removed() override {
        logic.removed();
        return kResultOk;
    }

    FakeViewHost fake;
    // Returned by hostInputBlocked(), so a test can switch the host's wheel and key input off and
    // on while the view lives.
    bool blocked = false;
    // Counts turnEnded() calls, which the base class makes when an outermost entry finishes. Tests
    // reset it to leave out the turns of their own setup.
    int turnsEnded = 0;

private:
    void turnEnded() noexcept override { ++turnsEnded; }
    bool hostInputBlocked() const noexcept override { return blocked; }

    // From here down each override only forwards to the fake, so the base class and its logic run
    // unchanged while the fake stands in for the window.
    void invalidate() noexcept override { fake.invalidate(); }
    bool startTimer(TimerId id, unsigned periodMs) noexcept override { return fake.startTimer(id, periodMs); }
    void stopTimer(TimerId id) noexcept override { fake.stopTimer(id); }
    double nowSeconds() noexcept override { return fake.nowSeconds(); }
    double doubleClickIntervalSeconds() noexcept override { return fake.doubleClickIntervalSeconds(); }
    void setWindowSize(int width, int height) noexcept override { fake.setWindowSize(width, height); }
    void captureMouse() noexcept override { fake.captureMouse(); }
    void releaseMouse() noexcept override { fake.releaseMouse(); }
    void takeFocus() noexcept override { fake.takeFocus(); }
    bool viewHasFocus() noexcept override { return fake.viewHasFocus(); }
    bool shiftHeld() noexcept override { return fake.shiftHeld(); }
    bool controlHeld() noexcept override { return fake.controlHeld(); }
    bool openWebAddress(std::string_view address) noexcept override { return fake.openWebAddress(address); }
    void openReportDialog() noexcept override { fake.openReportDialog(); }
    bool createValueEntry() noexcept override { return fake.createValueEntry(); }
    bool valueEntryAlive() noexcept override { return fake.valueEntryAlive(); }
    void placeValueEntry(const ValueEntryLayout& layout) noexcept override { fake.placeValueEntry(layout); }
    void setValueEntryText(std::string_view text) noexcept override { fake.setValueEntryText(text); }
    std::size_t valueEntryText(char* buffer, std::size_t capacity) noexcept override {
        return fake.valueEntryText(buffer, capacity);
    }
    TextSelection valueEntrySelection() noexcept override { return fake.valueEntrySelection(); }
    void setValueEntrySelection(TextSelection selection) noexcept override { fake.setValueEntrySelection(selection); }
    void showValueEntry() noexcept override { fake.showValueEntry(); }
    bool valueEntryHasFocus() noexcept override { return fake.valueEntryHasFocus(); }
    void editValueEntry(const EntryEditCommand& command) noexcept override { fake.editValueEntry(command); }
    void destroyValueEntry() noexcept override { fake.destroyValueEntry(); }
    void raiseAccessibleEvent(AccessibleEventKind kind, int child) noexcept override {
        fake.raiseAccessibleEvent(kind, child);
    }
};

// The host's frame: optionally delivers the size from inside the request, then answers.
class ScriptedFrame final : public IPlugFrame {
public:
    // Delivery and answer are set separately because a host can do either without the other:
    // resize and then refuse, or accept and never resize.
    bool delivers = true;
    tresult answer = kResultTrue;
    int requests = 0;

    // onSize runs before the answer is returned, so the view is re-entered while its own resize
    // request is still on the stack. A refusal can therefore arrive after the new size has already
    // been applied.
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override {
        ++requests;
        if (delivers) view->onSize(newSize);
        return answer;
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    // The frame is a plain member of the fixture, so its lifetime does not depend on the reference
    // count and a constant is enough.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// The client is declared before the view because the view's constructor takes a reference to it.
// The view is held by a raw pointer since it is reference counted: the destructor gives up the
// fixture's reference with release() instead of deleting it.
struct PlugViewFixture {
    FakeKnobClient client;
    TestPlugView* view = new TestPlugView(client);
    ScriptedFrame frame;

    PlugViewFixture() { view->setFrame(&frame); }
    ~PlugViewFixture() {
        view->removed();
        // Detach the frame before letting go of the view, so the view holds no pointer to a member
        // that is about to be destroyed.
        view->setFrame(nullptr);
        view->release();
    }
    // Asks through getSize() as a host would, so the result can be compared with the size the
    // logic keeps for itself.
    ViewSize sdkSize() const {
        ViewRect rect;
        view->getSize(&rect);
        return {rect.getWidth(), rect.getHeight()};
    }
};

// The doubled size stands only when the frame both delivers and accepts it. In the other rows the
// scale change reports failure and both sizes are back at the design size, even where onSize had
// already brought the doubled one.
TEST(KnobPlugViewTest, TheSdkRectangleFollowsTheViewSizeWhateverTheFrameAnswers) {
    const ViewSize design{designWidth, designHeight};
    const ViewSize doubled = scaledViewSize(2.0);
    struct Case {
        bool attached;
        bool delivers;
        tresult answer;
        tresult expected;
        ViewSize size;
        const char* label;
    };
    const Case cases[] = {
        {true, true, kResultTrue, kResultOk, doubled, "delivered and accepted"},
        {true, false, kResultTrue, kResultFalse, design, "accepted but never delivered"},
        {true, true, kResultFalse, kResultFalse, design, "delivered, then refused"},
        {false, true, kResultFalse, kResultFalse, design, "delivered, then refused, before any attach"},
        {false, false, kResultFalse, kResultFalse, design, "refused before any attach"},
    };
    for (const Case& c : cases) {
        // A fresh view for each row, so a scale accepted in one cannot carry over into the next.
        PlugViewFixture f;
        if (c.attached) {
            ASSERT_EQ(f.view->attached(nullptr, testPlatformType), kResultOk) << c.label;
        }
        f.frame.delivers = c.delivers;
        f.frame.answer = c.answer;
        EXPECT_EQ(f.view->setContentScaleFactor(2.0f), c.expected) << c.label;
        // One request for each scale change: a refusal is not retried, and a view that is not
        // attached still asks.
        EXPECT_EQ(f.frame.requests, 1) << c.label;
        EXPECT_EQ(f.view->logicState().sizing.size(), c.size) << c.label;
        EXPECT_EQ(f.sdkSize(), c.size) << c.label;
    }
}

TEST(KnobPlugViewTest, AnEntryTheHostCallsBackIntoEndsOnce) {
    PlugViewFixture f;
    ASSERT_EQ(f.view->attached(nullptr, testPlatformType), kResultOk);
    // Drops whatever attaching counted, so the numbers below belong to the calls made here.
    f.view->turnsEnded = 0;
    // The frame calls onSize from inside the request, itself inside the scale change.
    ASSERT_EQ(f.view->setContentScaleFactor(2.0f), kResultOk);
    // Two entries were open, setContentScaleFactor and the onSize nested in it, but only the outer
    // one ends the turn.
    EXPECT_EQ(f.view->turnsEnded, 1);
    ViewRect rect(0, 0, designWidth * 2, designHeight * 2);
    // Called directly, onSize is itself the outermost entry, so this time it does end a turn and
    // the count goes from 1 to 2.
    f.view->onSize(&rect);
    EXPECT_EQ(f.view->turnsEnded, 2);
}

TEST(KnobPlugViewTest, TheHostsInputReachesTheLogicUnlessBlocked) {
    for (const bool blocked : {false, true}) {
        PlugViewFixture f;
        ASSERT_EQ(f.view->attached(nullptr, testPlatformType), kResultOk);
        ASSERT_EQ(f.view->onFocus(true), kResultOk);
        // Set only after attaching and focusing, so that the block can affect nothing but the
        // wheel and the key.
        f.view->blocked = blocked;
        const double before = f.client.value;
        const tresult wheel = f.view->onWheel(1.0f);
        const tresult key = f.view->onKeyDown(0, hostkey::up, 0);
        // kResultFalse tells the host that the view did not use the input.
        EXPECT_EQ(wheel, blocked ? kResultFalse : kResultTrue) << "blocked " << blocked;
        EXPECT_EQ(key, blocked ? kResultFalse : kResultTrue) << "blocked " << blocked;
        EXPECT_EQ(f.client.value != before, !blocked) << "blocked " << blocked;
        // The wheel step and the key press are separate edits, so each leaves its own undo record:
        // two in all, or none when blocked.
        EXPECT_EQ(f.view->logicState().edits.history().undo.size(), blocked ? 0u : 2u) << "blocked " << blocked;
    }
}

TEST(KnobPlugViewTest, OnlyItsOwnPlatformTypeIsSupported) {
    PlugViewFixture f;
    EXPECT_EQ(f.view->isPlatformTypeSupported(testPlatformType), kResultTrue);
    EXPECT_EQ(f.view->isPlatformTypeSupported("OtherWindow"), kResultFalse);
    EXPECT_EQ(f.view->isPlatformTypeSupported(nullptr), kResultFalse);
}

TEST(KnobPlugViewTest, TheSizeConstraintIsTheScaledSizeAtTheProposedCorner) {
    PlugViewFixture f;
    ASSERT_EQ(f.view->setContentScaleFactor(2.0f), kResultOk);
    // The proposal is only 20 by 20. The constraint keeps its left and top and moves right and
    // bottom, so the host gets the one size allowed at the current scale whatever it proposed.
    ViewRect proposed(10, 20, 30, 40);
    ASSERT_EQ(f.view->checkSizeConstraint(&proposed), kResultOk);
    const ViewSize doubled = scaledViewSize(2.0);
    EXPECT_EQ(proposed.left, 10);
    EXPECT_EQ(proposed.top, 20);
    EXPECT_EQ(proposed.getWidth(), doubled.width);
    EXPECT_EQ(proposed.getHeight(), doubled.height);
    EXPECT_EQ(f.view->checkSizeConstraint(nullptr), kInvalidArgument);
}

} // namespace
} // namespace tovin::test
