/*
 * Runs the real Win32 dialog over a parent window and checks it from inside. Each test gives
 * driveReportDialog a callback that receives the dialog's handle while the dialog is up, clicks
 * its controls and reads them back; the call then returns the dialog's result, 1 after an accepted
 * link and 2 after a cancel. A RecordingShell keeps the links it is handed and gives the same
 * answer to each, so no browser or mail program is needed. The clipboard is the system's own,
 * shared with other programs, so tests that must prove it unchanged first put known text on it.
 */
#include "report/platform/win32/ReportDialog.h"

#include "DialogDriver.h"
#include "report/ReportDialogModel.h"
#include "report/ReportLinks.h"
#include "tests/report/ReportFakes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace tovin {
namespace {

using test::click;
using test::driveReportDialog;
using test::enabled;
using test::itemText;
using test::ParentWindow;
using test::RecordingShell;
using test::ticked;

// GetDlgItem looks these up in the running dialog, so they have to equal the ids the dialog gives
// its controls. The tests write the cancel id as plain 2, which is IDCANCEL.
constexpr int privateForm = 9201, publicTracker = 9202, consent = 9204, copy = 9205, preview = 9206, status = 9207,
              email = 9208;
// Expected both in the preview and on the clipboard. Lines end in CR LF, as Windows edit controls
// and CF_UNICODETEXT want, so the same literal serves both comparisons.
constexpr const wchar_t* details = L"Plugin: Tovin Varnel\r\nVersion: 2.0.0\r\nFormat: VST3";

// Turns each byte into one wchar_t, which is right for ASCII only: a two-byte UTF-8 character
// would come out as two wrong ones.
std::wstring wide(std::string_view text) { return std::wstring(text.begin(), text.end()); }

// Returns a marker when the clipboard cannot be opened, so that failure reads differently from a
// clipboard without text, which gives an empty string.
std::wstring clipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return L"<clipboard not opened>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            // The characters are copied while the block is locked; the handle belongs to the
            // clipboard and must not be used once it is closed.
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. That ends only this
// helper: the test is marked failed but runs on.
void setClipboardText(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // SetClipboardData wants movable memory, and readers rely on the closing zero: "earlier
    // content" has 15 characters, so 16 x 2 = 32 bytes are allocated.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    // From here the system owns the block, so it is not freed.
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

// Another thread keeps the clipboard open, as another program might, until released.
class ClipboardHolder {
public:
    // Blocks until the thread has tried to open the clipboard, so holding is final when the
    // constructor returns and a test can assert it at once.
    ClipboardHolder() {
        std::promise<bool> opened;
        auto isOpen = opened.get_future();
        // The thread that opens the clipboard also has to close it, so it stays alive in between,
        // waiting on release_.
        thread_ = std::thread([this, &opened] {
            opened.set_value(OpenClipboard(nullptr) != FALSE);
            release_.get_future().wait();
            CloseClipboard();
        });
        holding = isOpen.get();
    }
    // The release has to come before the join, or the join would wait forever. Once the destructor
    // returns the clipboard is closed and the next copy can have it.
    ~ClipboardHolder() {
        release_.set_value();
        thread_.join();
    }

    bool holding = false;

private:
    std::promise<void> release_;
    std::thread thread_;
};

TEST(ReportDialog, OpensModallyOverItsParentWithPreviewAndCopyDisabled) {
    ParentWindow parent;
    ASSERT_NE(parent.window, nullptr);
    RecordingShell shell{true};
    bool shown = false;
    const int result = driveReportDialog(
        parent.window, &shell,
        [&](HWND dialog) {
            EXPECT_EQ(GetWindow(dialog, GW_OWNER), parent.window);
            EXPECT_FALSE(IsWindowEnabled(parent.window)) << "the parent is disabled while the dialog runs";
            EXPECT_EQ(test::windowText(dialog), L"Report an issue");
            EXPECT_EQ(itemText(dialog, preview), details);
            EXPECT_FALSE(ticked(dialog, consent));
            EXPECT_FALSE(enabled(dialog, copy));
            EXPECT_EQ(itemText(dialog, status), L"");
            EXPECT_EQ(GetFocus(), GetDlgItem(dialog, privateForm)) << "focus on the first tab stop";
            // The close box: a system close request.
            SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        },
        &shown);
    EXPECT_TRUE(shown);
    // 2 is IDCANCEL: the default dialog handling turns a close request into the Cancel command.
    EXPECT_EQ(result, 2);
    // A parent left disabled would ignore mouse and keyboard after the dialog is gone.
    EXPECT_TRUE(IsWindowEnabled(parent.window));
    EXPECT_TRUE(shell.links.empty());
}

TEST(ReportDialog, CopyWaitsForConsentAndPutsTheThreeLinesOnTheClipboard) {
    ParentWindow parent;
    RecordingShell shell{true};
    // Known text to begin with, so a copy made too early would show up as a change.
    setClipboardText(L"earlier content");
    const int result = driveReportDialog(parent.window, &shell, [&](HWND dialog) {
        click(dialog, consent);
        EXPECT_TRUE(ticked(dialog, consent));
        EXPECT_TRUE(enabled(dialog, copy));
        click(dialog, consent);
        EXPECT_FALSE(enabled(dialog, copy)) << "unticking disables Copy again";
        EXPECT_EQ(clipboardText(), L"earlier content");

        // The third click on the box: on, off, and now on again, so Copy is enabled for the next
        // step.
        click(dialog, consent);
        click(dialog, copy);
        EXPECT_EQ(itemText(dialog, status), wide(reportCopiedText));
        EXPECT_EQ(clipboardText(), details);
        EXPECT_TRUE(IsWindowVisible(dialog)) << "copying does not close the dialog";
        click(dialog, 2);
    });
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(shell.links.empty());
}

// Enabling the button by hand lets the click get through, so this tests the consent check in the
// command itself and not just the greyed button.
TEST(ReportDialog, CopyWithTheBoxUntickedChangesNothingEvenIfTheButtonIsEnabled) {
    ParentWindow parent;
    setClipboardText(L"earlier content");
    // No shell is passed, as no link is clicked here.
    driveReportDialog(parent.window, nullptr, [&](HWND dialog) {
        EnableWindow(GetDlgItem(dialog, copy), TRUE);
        click(dialog, copy);
        EXPECT_EQ(itemText(dialog, status), L"");
        EXPECT_EQ(clipboardText(), L"earlier content");
        click(dialog, 2);
    });
}

TEST(ReportDialog, BusyClipboardIsReportedAndTheNextCopyWorks) {
    ParentWindow parent;
    driveReportDialog(parent.window, nullptr, [&](HWND dialog) {
        click(dialog, consent);
        {
            // The inner block sets how long the clipboard is held: the holder's destructor has
            // closed it before the second copy below.
            ClipboardHolder holder;
            ASSERT_TRUE(holder.holding);
            click(dialog, copy);
            EXPECT_EQ(itemText(dialog, status), wide(reportClipboardFailedText));
        }
        // The consent is still ticked, so the retry needs one click, and its text must replace the
        // failure text.
        click(dialog, copy);
        EXPECT_EQ(itemText(dialog, status), wide(reportCopiedText));
        EXPECT_EQ(clipboardText(), details);
        click(dialog, 2);
    });
}

TEST(ReportDialog, RefusedLinksKeepTheDialogOpenWithTheMatchingText) {
    ParentWindow parent;
    RecordingShell shell{false};
    const int result = driveReportDialog(parent.window, &shell, [&](HWND dialog) {
        struct Refusal {
            int button;
            std::string_view text;
        };
        // Twice round, so each text replaces another one.
        for (int round = 0; round < 2; ++round) {
            // Mail and web alternate, so neighbouring clicks expect different texts and a status
            // left over from the previous click fails the comparison.
            for (const Refusal r :
                 {Refusal{email, reportMailFailedText}, Refusal{privateForm, reportWebFailedText},
                  Refusal{email, reportMailFailedText}, Refusal{publicTracker, reportWebFailedText}}) {
                click(dialog, r.button);
                EXPECT_EQ(itemText(dialog, status), wide(r.text)) << "button " << r.button;
                EXPECT_TRUE(IsWindowVisible(dialog)) << "button " << r.button;
            }
        }
        click(dialog, 2);
    });
    EXPECT_EQ(result, 2);
    const std::vector<std::string> once = {buildMailLink(), buildPrivateFormUrl(1, "2.0.0", 0), buildMailLink(),
                                           buildPublicIssueUrl(1)};
    // Refused links are recorded too: two rounds of four clicks give eight entries, in click
    // order.
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(shell.links, twice);
}

TEST(ReportDialog, AnAcceptedLinkClosesTheDialogWithOk) {
    struct Accepted {
        int button;
        std::string link;
    };
    const Accepted cases[] = {
        {privateForm, buildPrivateFormUrl(1, "2.0.0", 0)},
        {publicTracker, buildPublicIssueUrl(1)},
        {email, buildMailLink()},
        {IDOK, buildPrivateFormUrl(1, "2.0.0", 0)},
    };
    // An accepted link ends the dialog, so each case gets its own parent, shell and dialog.
    for (const auto& c : cases) {
        ParentWindow parent;
        RecordingShell shell{true};
        const int result = driveReportDialog(parent.window, &shell, [&](HWND dialog) {
            if (c.button == IDOK) {
                // IDOK goes straight to the dialog as a command, the way Enter's default action
                // arrives, and has to open the same link as the private form button.
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            } else {
                click(dialog, c.button);
            }
        });
        EXPECT_EQ(result, 1) << "button " << c.button;
        // Comparing the whole list also catches a link opened twice.
        EXPECT_EQ(shell.links, std::vector<std::string>{c.link}) << "button " << c.button;
    }
}

TEST(ReportDialog, EnterOpensThePrivateFormWhereverTheFocusIsOffTheButtons) {
    for (const int focused : {preview, consent}) {
        ParentWindow parent;
        RecordingShell shell{true};
        const int result = driveReportDialog(parent.window, &shell, [&](HWND dialog) {
            HWND control = GetDlgItem(dialog, focused);
            // Unlike a bare SetFocus, this message lets the dialog manager update the default
            // button along with the focus. TRUE says that wParam is a window handle.
            SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
            ASSERT_EQ(GetFocus(), control);
            // Through the dialog's own message loop, as a key press arrives.
            PostMessageW(control, WM_KEYDOWN, VK_RETURN, 1);
            // In a key-up message bits 30 and 31 are set, for a key that was down and is being
            // released; the low 1 is the repeat count.
            PostMessageW(control, WM_KEYUP, VK_RETURN, 0xC0000001);
        });
        EXPECT_EQ(result, 1) << "focus on " << focused;
        EXPECT_EQ(shell.links, std::vector<std::string>{buildPrivateFormUrl(1, "2.0.0", 0)}) << "focus on " << focused;
    }
}

} // namespace
} // namespace tovin
