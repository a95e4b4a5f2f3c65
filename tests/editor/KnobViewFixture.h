/*
 * Test input and the view's responses pass through here in one thread, with no real window, clock
 * or network. ViewFixture builds the fakes first, binds the logic to them, gives the host pointers
 * back to that logic and then attaches. Its helpers turn panel or overlay coordinates into pixels
 * at the current size and feed pointer and key events to the logic, whose calls land in the fakes'
 * public fields for tests to set and read. Some fake calls re-enter the logic before they return,
 * as a resize or a text change can. Timers only set flags, so time passes when a test changes
 * `now` or fires a timer itself.
 */
#pragma once
// Fakes for driving KnobViewLogic without a window: a knob client that behaves like the effect's
// (gestures, revisions, restore) and logs what the editor did to it, and a view host that records
// what the core asked of the window system and can run a script inside any of its calls (a host
// that destroys the window from inside a request).

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "editor/Geometry.h"
#include "editor/KnobViewLogic.h"
#include "editor/UpdateCheck.h"
#include "editor/ViewHost.h"
#include "params/KnobClient.h"

namespace tovin::test {

// Amount and bypass share one gesture slot, so at most one is open at a time, and a write counts
// only inside its own gesture.
class FakeKnobClient final : public KnobClient {
public:
    enum class Gesture { none, amount, bypass };

    double value = 0.5;
    bool bypass = false;
    // Revisions move only in the automate functions. The editor's own writes and restores leave
    // them alone, so a changed revision means that something outside the editor stepped in.
    std::uint64_t amountRevision = 0;
    std::uint64_t bypassRevision = 0;
    double automatic = 0.0; // what automaticAmount reports
    ProcessingCounters counters{};
    // A host that refuses edits: gestures open, but values do not change.
    bool refuseEdits = false;

    Gesture open = Gesture::none;
    // These count effects, not calls: an ignored begin, a refused set or an end with nothing open
    // adds nothing.
    int amountBegins = 0;
    int bypassBegins = 0;
    int ends = 0;
    int amountSets = 0;
    int bypassSets = 0;
    int restores = 0;
    // Run inside beginAmountEdit (a host reacting to the gesture).
    std::function<void()> duringBegin;

    // A change from outside the editor (host, automation): bumps the revision like the effect does.
    void automateAmount(double v) {
        // Compare before storing; setting the value it already has must not bump the revision.
        if (v != value) ++amountRevision;
        value = v;
    }
    void automateBypass(bool b) {
        if (b != bypass) ++bypassRevision;
        bypass = b;
    }

    double amount() noexcept override { return value; }
    void beginAmountEdit() noexcept override {
        // A begin is ignored while either gesture is open, unlike beginBypassEdit(), which closes
        // the open one and starts its own.
        if (open != Gesture::none) return;
        open = Gesture::amount;
        ++amountBegins;
        // The gesture is already open here, so the callback can end it or tear the view down in
        // mid-edit. It must not throw, since this function is noexcept.
        if (duringBegin) duringBegin();
    }
    void setAmount(double normalized) noexcept override {
        // Writes outside an amount gesture are dropped, as are NaN and infinities, which clamping
        // would not handle sensibly.
        if (open != Gesture::amount || !std::isfinite(normalized) || refuseEdits) return;
        ++amountSets;
        // Clamps to 0..1, so 1.2 is stored as 1.0 and -0.1 as 0.0.
        value = std::fmin(1.0, std::fmax(0.0, normalized));
    }
    void endAmountEdit() noexcept override { endEdit(); }
    bool bypassed() noexcept override { return bypass; }
    void beginBypassEdit() noexcept override {
        // An amount gesture still open is closed first and counted in `ends`, which keeps begins
        // and ends paired.
        endEdit();
        open = Gesture::bypass;
        ++bypassBegins;
    }
    void setBypassed(bool b) noexcept override {
        if (open != Gesture::bypass || refuseEdits) return;
        ++bypassSets;
        bypass = b;
    }
    void endBypassEdit() noexcept override { endEdit(); }
    // Kind 0 is the amount; every other kind reads as bypass.
    std::uint64_t revision(std::uint8_t kind) noexcept override { return kind == 0 ? amountRevision : bypassRevision; }
    // A conditional write for undo and redo: it needs the matching gesture open, the expected
    // revision and exactly the expected current value. If automation moves 0.375 to 0.6 and back,
    // the value matches again but the revision has risen by 2, so the restore is refused.
    bool restore(std::uint8_t kind, double expected, std::uint64_t expectedRevision, double v) noexcept override {
        if (!std::isfinite(v) || open != (kind == 0 ? Gesture::amount : Gesture::bypass) || refuseEdits) return false;
        if (revision(kind) != expectedRevision) return false;
        // Bypass is compared as 1.0 or 0.0, so both kinds can use the same double arguments.
        const double current = kind == 0 ? value : (bypass ? 1.0 : 0.0);
        if (current != expected) return false;
        ++restores;
        if (kind == 0)
            value = v;
        else
            bypass = v >= 0.5;
        return true;
    }

    double automaticAmount() noexcept override { return automatic; }
    ProcessingCounters processingCounters() noexcept override { return counters; }

    bool gestureOpen() const { return open != Gesture::none; }

private:
    // Closes whichever gesture is open, so endAmountEdit() also ends a bypass gesture. A repeated
    // end is harmless and not counted.
    void endEdit() {
        if (open == Gesture::none) return;
        open = Gesture::none;
        ++ends;
    }
};

class FakeUpdateCheck final : public UpdateCheck {
public:
    bool startSucceeds = true;
    // While this stays `checking` the check never finishes; a test sets another status to complete
    // it on the next poll.
    updates::UpdateStatus next = updates::UpdateStatus::checking;
    int starts = 0;
    int polls = 0;
    int cancels = 0;
    bool running = false;

    bool start() noexcept override {
        ++starts;
        // A failed start also clears an earlier run, so later polls read idle.
        running = startSucceeds;
        return startSucceeds;
    }
    updates::UpdateStatus poll() noexcept override {
        ++polls;
        if (!running) return updates::UpdateStatus::idle;
        // A final status is delivered once. The run ends with it, and polls after that return idle
        // until a new start.
        if (next != updates::UpdateStatus::checking) running = false;
        return next;
    }
    void cancel() noexcept override {
        ++cancels;
        running = false;
    }
    bool acceptsDownloadAddress(std::string_view address) const noexcept override {
        return address.starts_with("https://example.invalid/#/plugins/");
    }
};

// Equality by kind and child lets tests compare whole event lists.
struct AccessibleEventRecord {
    AccessibleEventKind kind;
    int child;
    friend bool operator==(const AccessibleEventRecord&, const AccessibleEventRecord&) = default;
};

class FakeViewHost final : public ViewHost {
public:
    // Counters and flags only on the paths a quiet frame tick may touch, so that the fake itself
    // never allocates there.
    int invalidations = 0;
    bool frameTimer = false;
    bool pollTimer = false;
    // Set to false to make both timers refuse to start.
    bool timersStart = true;
    double now = 100.0;
    bool captured = false;
    int focusTakes = 0;
    bool viewFocused = false;
    bool shift = false;
    bool control = false;
    std::vector<std::string> openedAddresses;
    int reportDialogs = 0;
    ResizeAnswer resizeAnswer = ResizeAnswer::noFrame;
    KnobViewLogic* logicForResize = nullptr; // a cooperating frame calls onSize from inside
    bool resizeDeliversSize = true;
    int resizeRequests = 0;
    // Written by setWindowSize() only; a resize request alone does not change it.
    ViewSize windowSize{};

    // The value-entry box.
    bool entryCreatable = true;
    bool entryExists = false;
    bool entryVisible = false;
    bool entryFocused = false;
    std::string entryText;
    TextSelection entrySelection{};
    ValueEntryLayout entryLayout{};
    std::vector<EntryEditCommand> entryEdits;
    KnobViewLogic* logicForEntry = nullptr; // receives change notifications like a real box

    std::vector<AccessibleEventRecord> events;

    // Runs at the start of every call, with the call's name: a test can destroy the window there.
    std::function<void(std::string_view call)> during;

    void invalidate() noexcept override {
        // The hook comes before the state change here and in the calls below, so a script sees the
        // host as it was before the call.
        hook("invalidate");
        ++invalidations;
    }
    // The interval is ignored and nothing fires by itself; the flags only show which timer the
    // logic believes is running.
    bool startTimer(TimerId id, unsigned) noexcept override {
        hook("startTimer");
        if (!timersStart) return false;
        (id == TimerId::frame ? frameTimer : pollTimer) = true;
        return true;
    }
    void stopTimer(TimerId id) noexcept override {
        hook("stopTimer");
        (id == TimerId::frame ? frameTimer : pollTimer) = false;
    }
    double nowSeconds() noexcept override { return now; }
    double doubleClickIntervalSeconds() noexcept override { return 0.5; }
    void setWindowSize(int width, int height) noexcept override { windowSize = {width, height}; }
    ResizeAnswer requestResize(int width, int height) noexcept override {
        hook("requestResize");
        ++resizeRequests;
        // An accepting frame delivers the new size before the request returns, so the caller must
        // cope with onSize() running inside its own call. Clearing `resizeDeliversSize` gives an
        // accepted request with no size.
        if (resizeAnswer == ResizeAnswer::accepted && logicForResize != nullptr && resizeDeliversSize)
            logicForResize->sizing.onSize(width, height);
        return resizeAnswer;
    }
    void captureMouse() noexcept override {
        hook("captureMouse");
        captured = true;
    }
    void releaseMouse() noexcept override {
        hook("releaseMouse");
        captured = false;
    }
    void takeFocus() noexcept override {
        hook("takeFocus");
        ++focusTakes;
        viewFocused = true;
        // View and box cannot both hold the focus, so taking it here removes it from the box.
        entryFocused = false;
    }
    bool viewHasFocus() noexcept override { return viewFocused; }
    bool shiftHeld() noexcept override { return shift; }
    bool controlHeld() noexcept override { return control; }
    bool openWebAddress(std::string_view address) noexcept override {
        hook("openWebAddress");
        openedAddresses.emplace_back(address);
        return true;
    }
    void openReportDialog() noexcept override {
        hook("openReportDialog");
        ++reportDialogs;
    }
    bool createValueEntry() noexcept override {
        hook("createValueEntry");
        // A refused creation returns before any box state is touched.
        if (!entryCreatable) return false;
        entryExists = true;
        entryVisible = false;
        entryText.clear();
        entrySelection = {};
        return true;
    }
    bool valueEntryAlive() noexcept override { return entryExists; }
    void placeValueEntry(const ValueEntryLayout& layout) noexcept override { entryLayout = layout; }
    void setValueEntryText(std::string_view text) noexcept override {
        hook("setValueEntryText");
        entryText = text;
        // The caret goes to the end of the new text with nothing selected.
        entrySelection = {text.size(), text.size()};
        // Text set by the program notifies the logic just as typing does, and does so before this
        // call returns.
        if (logicForEntry != nullptr) logicForEntry->valueEntry.changed(entryText);
    }
    std::size_t valueEntryText(char* buffer, std::size_t capacity) noexcept override {
        // `capacity` must be at least 1 to leave room for the terminator. The full length is
        // returned even when the copy is cut: 12 characters into a buffer of 8 copy 7 and return
        // 12, so the caller can detect it.
        const std::size_t n = std::min(entryText.size(), capacity - 1);
        entryText.copy(buffer, n);
        buffer[n] = '\0';
        return entryText.size();
    }
    TextSelection valueEntrySelection() noexcept override { return entrySelection; }
    void setValueEntrySelection(TextSelection selection) noexcept override { entrySelection = selection; }
    void showValueEntry() noexcept override {
        hook("showValueEntry");
        entryVisible = true;
        entryFocused = true;
        viewFocused = false;
        // Showing the box selects all of its text, so typing would replace it.
        entrySelection = {0, entryText.size()};
    }
    bool valueEntryHasFocus() noexcept override { return entryFocused; }
    // Commands are only recorded; the text and the selection stay as they were.
    void editValueEntry(const EntryEditCommand& command) noexcept override { entryEdits.push_back(command); }
    // The text survives for tests to read until the next creation clears it. Focus does not return
    // to the view here; that takes a takeFocus() call.
    void destroyValueEntry() noexcept override {
        hook("destroyValueEntry");
        entryExists = false;
        entryVisible = false;
        entryFocused = false;
    }
    void raiseAccessibleEvent(AccessibleEventKind kind, int child) noexcept override {
        events.push_back({kind, child});
    }

    // What the user does in the box: the text changes and the box notifies the view.
    void type(std::string_view text) {
        // `text` replaces the whole content and is not inserted at the caret.
        entryText = text;
        if (logicForEntry != nullptr) logicForEntry->valueEntry.changed(entryText);
    }

private:
    void hook(std::string_view call) {
        // Calling an empty std::function throws, and from these noexcept callers that would end
        // the program.
        if (during) during(call);
    }
};

// Starts with the prefix that FakeUpdateCheck accepts.
inline constexpr std::string_view testProductPage = "https://example.invalid/#/plugins/varnel";

// One attached view at the design size over the fakes.
struct ViewFixture {
    FakeKnobClient client;
    FakeViewHost host;
    FakeUpdateCheck updates;
    // Declared last so that the fakes are built before it and destroyed after it.
    KnobViewLogic logic{client, host, &updates, testProductPage};

    ViewFixture() {
        // Both pointers are set before attaching, so calls made during the attach already reach
        // the logic. They point into this object, which therefore has to stay where it is.
        host.logicForResize = &logic;
        host.logicForEntry = &logic;
        logic.beginAttach();
        logic.finishAttach();
    }

    // Converts with the size at the time of the call; a point computed before a resize is stale
    // afterwards.
    Point panelPixel(double x, double y) const { return panelToPixel({x, y}, logic.sizing.size()); }
    Point overlayPixel(double x, double y) const { return overlayToPixel({x, y}, logic.sizing.size()); }

    static PointerEvent at(Point p, PointerButton button = PointerButton::left, std::uint8_t mods = 0,
                           bool leftDown = false) {
        PointerEvent e;
        e.x = p.x;
        e.y = p.y;
        e.button = button;
        e.modifiers = mods;
        e.leftButtonDown = leftDown;
        return e;
    }

    void clickPanel(double x, double y, std::uint8_t mods = 0) {
        logic.pointer.pointerDown(at(panelPixel(x, y), PointerButton::left, mods));
        logic.pointer.pointerUp(at(panelPixel(x, y), PointerButton::left, mods));
    }
    void clickOverlay(double x, double y) {
        logic.pointer.pointerDown(at(overlayPixel(x, y)));
        logic.pointer.pointerUp(at(overlayPixel(x, y)));
    }
    void doubleClickPanel(double x, double y, std::uint8_t mods = 0) {
        clickPanel(x, y, mods);
        // The double-click event takes the place of the second press, so it is followed by one
        // release and no further pointerDown.
        logic.pointer.pointerDoubleClick(at(panelPixel(x, y), PointerButton::left, mods));
        logic.pointer.pointerUp(at(panelPixel(x, y), PointerButton::left, mods));
    }
    // Press on the knob at panel y `fromY`, move through the given panel ys, release at the last.
    void drag(double fromY, std::initializer_list<double> ys, std::uint8_t mods = 0) {
        // Modifiers go with the moves only; press and release are sent without any. An empty list
        // gives a plain click at `fromY`.
        logic.pointer.pointerDown(at(panelPixel(133.0, fromY)));
        double last = fromY;
        for (double y : ys) {
            logic.pointer.pointerMove(at(panelPixel(133.0, y), PointerButton::none, mods, true));
            last = y;
        }
        logic.pointer.pointerUp(at(panelPixel(133.0, last)));
    }
    bool key(VirtualKey k, std::uint8_t mods = 0, char32_t c = 0) {
        KeyEvent e;
        e.key = k;
        e.modifiers = mods;
        e.character = c;
        // The result is that of the key down; the key up is sent whether or not the key was
        // handled.
        const bool down = logic.keys.keyDown(e);
        logic.keys.keyUp(e);
        return down;
    }
    bool keyDownOnly(VirtualKey k, std::uint8_t mods = 0) {
        KeyEvent e;
        e.key = k;
        e.modifiers = mods;
        return logic.keys.keyDown(e);
    }
    // Keyboard focus on the knob with its ring, as after Tab.
    void focusKnob() {
        // Set directly rather than through takeFocus(), so `focusTakes` keeps counting only what
        // the logic asked for. The loop below ends only if Tab can reach the knob.
        host.viewFocused = true;
        logic.keys.focusGained();
        while (logic.focusTarget() != FocusTarget::knob) key(VirtualKey::tab);
    }
};

} // namespace tovin::test
