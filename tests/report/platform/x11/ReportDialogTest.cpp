// The Linux report dialog on a private X server: its window, the preview, consent before copying to
// the CLIPBOARD, the three links through the shell with the status texts of a refusal, the keyboard
// (Tab order, Enter, Space, Escape) and the window manager's close request.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/platform/cairo/CairoCanvasFactory.h"
#include "editor/platform/x11/RunLoopLink.h"
#include "report/ReportDialogModel.h"
#include "report/buildReportText.h"
#include "report/platform/x11/ReportDialog.h"
#include "tests/editor/platform/x11/X11TestHost.h"
#include "toolkit/platform/x11/SelectionClipboard.h"

namespace tovin::test {
namespace {

using Control = x11::ReportDialog::Control;
using std::chrono::milliseconds;

// Appends each link it gets and answers with whatever `accept` holds at that moment, so one dialog
// can meet a desktop that opens links and one that refuses them. Links pile up until a test clears
// them.
class ScriptedShell final : public Shell {
public:
    bool open(std::string_view link) noexcept override {
        links.emplace_back(link);
        return accept;
    }
    bool accept = true;
    std::vector<std::string> links;
};

// Works over two X connections: the dialog and the clipboard live on `display`, while the test
// observes and sends input through `host->display`. The dialog's events are read in pump(), which
// the run loop calls, so a test must let the loop run between an input and its check.
class ReportDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<HostDisplay>();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        // The editor's window stands in as the clipboard's owner, as in the view.
        editorWindow = XCreateSimpleWindow(display, host->window, 0, 0, 100, 100, 0, 0, 0);
        XMapWindow(display, editorWindow);
        clipboard = std::make_unique<x11::SelectionClipboard>(display, editorWindow);
        link.open(&loop);
        // The descriptor wakes pump() when the server sends something. The timer calls it too,
        // because events that Xlib has already read into its own queue, say while waiting for a
        // reply, do not make the descriptor readable again.
        link.watch(ConnectionNumber(display), [this] { pump(); });
        link.startTimer(x11::RunLoopLink::Timer::frame, 40, [this] { pump(); });
        dialog = x11::ReportDialog::open(display, host->window, canvases, shell, *clipboard, 1.0);
        ASSERT_NE(dialog, nullptr);
        // Input sent before the window is viewable would miss it, so the set-up waits for the
        // server's own answer, asked over the host's connection.
        ASSERT_TRUE(until([&] {
            XWindowAttributes attributes;
            XGetWindowAttributes(host->display, dialog->window(), &attributes);
            return attributes.map_state == IsViewable;
        }));
        loop.runFor(milliseconds(80)); // the dialog takes the keyboard once it is mapped
    }
    void TearDown() override {
        // The dialog was given the clipboard, and both were given the display, so they go in this
        // order and the connection closes last. GoogleTest runs TearDown even after a failed
        // SetUp, which is why the display may still be null here.
        dialog.reset();
        clipboard.reset();
        link.close();
        if (display != nullptr) XCloseDisplay(display);
    }

    // Drains the whole queue, then paints at most once for the batch. The flush sends the drawing
    // at once; otherwise it would sit in Xlib's buffer until some later call sent it.
    void pump() {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // The clipboard sees each event first, and one it claims does not reach the dialog.
            if (clipboard->handle(event)) continue;
            if (dialog) dialog->handle(event);
        }
        if (dialog) dialog->paintIfNeeded();
        XFlush(display);
    }
    // Waits by running the loop, so pump() keeps serving the dialog; a plain sleep would leave its
    // events unread.
    bool until(const std::function<bool()>& done) { return loop.runUntil(done, milliseconds(3000)); }
    // Clicks the middle of a control: in a dialog at x 300, a control at x 20 that is 100 wide is
    // hit at 370. The window's position is relative to its parent, so the sum is a screen position
    // only while the dialog sits directly under the root window. The wait is a fixed time because
    // a click on a disabled button changes nothing one could wait for.
    void clickControl(Control control) {
        const RectF r = dialog->controlRect(control);
        XWindowAttributes attributes;
        XGetWindowAttributes(host->display, dialog->window(), &attributes);
        host->click(attributes.x + r.x + r.width / 2, attributes.y + r.y + r.height / 2);
        loop.runFor(milliseconds(60));
    }

    std::unique_ptr<HostDisplay> host;
    Display* display = nullptr;
    Window editorWindow = None;
    TestRunLoop loop;
    x11::RunLoopLink link;
    CairoCanvasFactory canvases;
    ScriptedShell shell;
    std::unique_ptr<x11::SelectionClipboard> clipboard;
    std::unique_ptr<x11::ReportDialog> dialog;
};

TEST_F(ReportDialogTest, OpensOverTheHostWithAFreshState) {
    Window transientFor = None;
    ASSERT_TRUE(XGetTransientForHint(host->display, dialog->window(), &transientFor));
    EXPECT_EQ(transientFor, host->window);
    XTextProperty title;
    ASSERT_TRUE(XGetWMName(host->display, dialog->window(), &title));
    EXPECT_STREQ(reinterpret_cast<const char*>(title.value), "Report an issue");
    // Xlib allocated the property's value, and the caller has to free it.
    XFree(title.value);
    // The sizes fit a base of 7 by 15 pixels, with four horizontal and eight vertical units to the
    // base: 244 * 7 / 4 = 427, and 180 * 15 / 8 = 337.5, rounded to 338.
    EXPECT_EQ(dialog->widthPx(), 427); // 244 x 180 dialog units of a 9-point font
    EXPECT_EQ(dialog->heightPx(), 338);

    EXPECT_EQ(dialog->focusedControl(), Control::privateForm) << "the first tab stop has the focus";
    EXPECT_FALSE(dialog->model().consentGiven());
    EXPECT_FALSE(dialog->model().copyEnabled());
    EXPECT_TRUE(dialog->model().status().empty());
    EXPECT_EQ(dialog->model().preview(), buildReportText(1, "2.0.0", 0));
    EXPECT_EQ(dialog->result(), 0);
}

TEST_F(ReportDialogTest, CopiesTheDetailsOnlyAfterConsent) {
    clickControl(Control::copy);
    EXPECT_TRUE(dialog->model().status().empty()) << "a disabled button does nothing";
    // The disabled button must not even claim the selection, so CLIPBOARD still has no owner.
    EXPECT_EQ(XGetSelectionOwner(host->display, XInternAtom(host->display, "CLIPBOARD", False)), None);

    clickControl(Control::consent);
    ASSERT_TRUE(dialog->model().copyEnabled());
    clickControl(Control::copy);
    EXPECT_EQ(dialog->model().status(), reportCopiedText);
    // An X selection is not stored in the server: its owner answers each request. That owner is in
    // this process, so the read needs the loop to keep pump() running while it waits.
    EXPECT_EQ(host->readClipboard(loop), std::optional<std::string>(buildReportText(1, "2.0.0", 0)));

    // Taking the consent back disables the button again.
    clickControl(Control::consent);
    EXPECT_FALSE(dialog->model().copyEnabled());
}

TEST_F(ReportDialogTest, EachLinkGoesToTheShellAndARefusalKeepsTheDialogOpen) {
    struct Case {
        const char* label;
        std::function<void()> act;
        bool accept;
        ReportLink link;
        std::string_view status;
        // 1 once a link was accepted, 0 while the dialog is still open.
        int result;
    };
    const Case cases[] = {
        {"Enter is the private form", [&] { host->stroke(XK_Return); }, true, ReportLink::privateForm, "", 1},
        {"Public on GitHub", [&] { clickControl(Control::publicTracker); }, true, ReportLink::publicTracker, "", 1},
        {"Open email", [&] { clickControl(Control::email); }, true, ReportLink::email, "", 1},
        {"no browser", [&] { clickControl(Control::privateForm); }, false, ReportLink::privateForm, reportWebFailedText,
         0},
        {"no browser for the tracker", [&] { clickControl(Control::publicTracker); }, false, ReportLink::publicTracker,
         reportWebFailedText, 0},
        {"no mail program", [&] { clickControl(Control::email); }, false, ReportLink::email, reportMailFailedText, 0},
    };
    for (const Case& c : cases) {
        // An accepted link ends the dialog, so the case after it needs a new one. The first case
        // uses the dialog from SetUp, the next three open their own, and the last two reuse the
        // one that the fourth case's refusal left open.
        if (!dialog || dialog->result() != 0) {
            // The new dialog is opened before the assignment destroys the old one, so both exist
            // for a moment.
            dialog = x11::ReportDialog::open(display, host->window, canvases, shell, *clipboard, 1.0);
            ASSERT_TRUE(until([&] {
                XWindowAttributes attributes;
                XGetWindowAttributes(host->display, dialog->window(), &attributes);
                return attributes.map_state == IsViewable;
            }));
            loop.runFor(milliseconds(80));
        }
        shell.accept = c.accept;
        // Starting from an empty list makes the wait below end on this case's link, and the
        // comparison then also catches a link sent twice.
        shell.links.clear();
        c.act();
        ASSERT_TRUE(until([&] { return !shell.links.empty(); })) << c.label;
        EXPECT_EQ(shell.links, std::vector<std::string>{reportLinkAddress(c.link)}) << c.label;
        EXPECT_EQ(dialog->model().status(), c.status) << c.label;
        EXPECT_EQ(dialog->result(), c.result) << c.label;
    }
}

TEST_F(ReportDialogTest, TabVisitsTheControlsInOrderAndSkipsADisabledButton) {
    // Without consent the copy button is disabled, so Tab goes from the consent box straight to
    // Close, and from there wraps round to the private form.
    const Control forward[] = {Control::publicTracker, Control::email, Control::preview,
                               Control::consent,       Control::close, Control::privateForm};
    for (Control expected : forward) {
        host->stroke(XK_Tab);
        ASSERT_TRUE(until([&] { return dialog->focusedControl() == expected; }))
            << "expected control " << static_cast<int>(expected) << ", at "
            << static_cast<int>(dialog->focusedControl());
    }
    // Backwards from the first stop wraps to Close, and the next step skips the disabled copy
    // button again.
    host->stroke(XK_Tab, {XK_Shift_L});
    ASSERT_TRUE(until([&] { return dialog->focusedControl() == Control::close; }));
    host->stroke(XK_Tab, {XK_Shift_L});
    ASSERT_TRUE(until([&] { return dialog->focusedControl() == Control::consent; }));

    // Space ticks the box; now Copy details is a tab stop, and Space on it copies.
    host->stroke(XK_space);
    ASSERT_TRUE(until([&] { return dialog->model().consentGiven(); }));
    host->stroke(XK_Tab);
    ASSERT_TRUE(until([&] { return dialog->focusedControl() == Control::copy; }));
    host->stroke(XK_space);
    ASSERT_TRUE(until([&] { return dialog->model().status() == reportCopiedText; }));
}

TEST_F(ReportDialogTest, EscapeCloseAndTheCloseBoxCancel) {
    host->stroke(XK_Escape);
    // 2 is the result of a cancel, and all three ways out below must give it.
    ASSERT_TRUE(until([&] { return dialog->result() == 2; }));

    dialog = x11::ReportDialog::open(display, host->window, canvases, shell, *clipboard, 1.0);
    loop.runFor(milliseconds(80));
    clickControl(Control::close);
    ASSERT_TRUE(until([&] { return dialog->result() == 2; }));

    dialog = x11::ReportDialog::open(display, host->window, canvases, shell, *clipboard, 1.0);
    loop.runFor(milliseconds(80));
    // Builds the message a window manager sends for its close box, so the test needs no window
    // manager. Atoms belong to the server, not to a connection, so those interned through the
    // host's connection mean the same to the dialog.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = dialog->window();
    close.xclient.message_type = XInternAtom(host->display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(host->display, "WM_DELETE_WINDOW", False));
    // With an empty event mask the server delivers the event to the client that created the
    // window, here the dialog's connection.
    XSendEvent(host->display, dialog->window(), False, NoEventMask, &close);
    XFlush(host->display);
    ASSERT_TRUE(until([&] { return dialog->result() == 2; }));
    EXPECT_TRUE(shell.links.empty());
}

} // namespace
} // namespace tovin::test
