/*
 * Checks the report dialog's state without opening a window: the consent box, the copy button, the
 * status line and the mapping from command numbers to links. A recording clipboard and shell take
 * the place of the system's and succeed or fail as told. Each test can therefore compare what was
 * handed over with what the model shows afterwards. The status stays in the model between actions,
 * so cases that expect a particular status start from a new model.
 */
#include "report/ReportDialogModel.h"

#include "ReportFakes.h"
#include "report/ReportLinks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tovin {
namespace {

using test::RecordingClipboard;
using test::RecordingShell;

// The full preview text, which is also exactly what a successful copy must place on the clipboard.
constexpr const char* editorDetails = "Plugin: Tovin Varnel\r\nVersion: 2.0.0\r\nFormat: VST3";

TEST(ReportDialogModel, OpensWithPreviewUntickedBoxDisabledCopyAndNoStatus) {
    const ReportDialogModel model;
    EXPECT_EQ(model.preview(), editorDetails);
    EXPECT_FALSE(model.consentGiven());
    EXPECT_FALSE(model.copyEnabled());
    EXPECT_EQ(model.status(), "");
}

TEST(ReportDialogModel, CopyFollowsTheConsentBoxAndNeverCopiesWithoutIt) {
    ReportDialogModel model;
    RecordingClipboard clipboard{true};
    EXPECT_FALSE(model.copyDetails(clipboard));
    // The clipboard would have accepted the text, so zero calls shows that the model itself held
    // the copy back.
    EXPECT_EQ(clipboard.calls, 0);
    EXPECT_EQ(model.status(), "");

    model.setConsent(true);
    EXPECT_TRUE(model.copyEnabled());
    model.setConsent(false);
    EXPECT_FALSE(model.copyEnabled());
    // Consent counts at the moment of copying; having ticked the box earlier is not enough.
    EXPECT_FALSE(model.copyDetails(clipboard));
    EXPECT_EQ(clipboard.calls, 0);
}

TEST(ReportDialogModel, CopyShowsWhetherTheDetailsArrived) {
    struct CopyCase {
        bool clipboardWorks;
        std::string_view status;
    };
    for (const CopyCase c : {CopyCase{true, reportCopiedText}, CopyCase{false, reportClipboardFailedText}}) {
        ReportDialogModel model;
        RecordingClipboard clipboard{c.clipboardWorks};
        model.setConsent(true);
        // True even when the clipboard fails: the result says that the copy was allowed and tried,
        // and only the status says whether it arrived.
        EXPECT_TRUE(model.copyDetails(clipboard));
        EXPECT_EQ(clipboard.calls, 1);
        EXPECT_EQ(model.status(), c.status);
        // The fake stores nothing when it is told to fail, so there is content to compare only in
        // the working case.
        if (c.clipboardWorks) {
            EXPECT_EQ(clipboard.content, editorDetails);
        }
    }
}

struct LinkCase {
    int command;
    ReportLink link;
    std::string address;
    std::string_view refusedStatus;
};

TEST(ReportDialogModel, EachCommandHandsItsLinkAndARefusalKeepsTheDialogOpen) {
    // Commands 9201 and 1 both lead to the private form. Its address is built from product 1,
    // version 2.0.0 and format 0, the values that the preview shows as Varnel, 2.0.0 and VST3.
    const LinkCase cases[] = {
        {9201, ReportLink::privateForm, buildPrivateFormUrl(1, "2.0.0", 0), reportWebFailedText},
        {1, ReportLink::privateForm, buildPrivateFormUrl(1, "2.0.0", 0), reportWebFailedText},
        {9202, ReportLink::publicTracker, buildPublicIssueUrl(1), reportWebFailedText},
        {9208, ReportLink::email, buildMailLink(), reportMailFailedText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // A wrong mapping ends the test here, before the link is followed.
        ASSERT_EQ(reportLinkForCommand(c.command), std::optional{c.link});

        ReportDialogModel accepted;
        RecordingShell opens{true};
        EXPECT_TRUE(accepted.follow(c.link, opens));
        EXPECT_EQ(opens.links, std::vector<std::string>{c.address});
        EXPECT_EQ(accepted.status(), "");

        ReportDialogModel refused;
        RecordingShell refuses{false};
        EXPECT_FALSE(refused.follow(c.link, refuses));
        EXPECT_EQ(refuses.links, std::vector<std::string>{c.address});
        EXPECT_EQ(refused.status(), c.refusedStatus);
    }
    // Among these are the dialog's Close button (2), consent box (9204), copy button (9205),
    // preview (9206) and status line (9207), none of which may open a link.
    for (const int other : {0, 2, 9200, 9203, 9204, 9205, 9206, 9207, 9209}) {
        EXPECT_EQ(reportLinkForCommand(other), std::nullopt) << other;
    }
}

TEST(ReportDialogModel, StatusLineKeepsTheLatestOutcome) {
    ReportDialogModel model;
    RecordingShell refuses{false};
    RecordingClipboard clipboard{true};
    // Each outcome replaces the one before it, so the line reads mail failure, web failure, copied
    // and finally mail failure again.
    EXPECT_FALSE(model.follow(ReportLink::email, refuses));
    EXPECT_EQ(model.status(), reportMailFailedText);
    EXPECT_FALSE(model.follow(ReportLink::publicTracker, refuses));
    EXPECT_EQ(model.status(), reportWebFailedText);
    model.setConsent(true);
    EXPECT_TRUE(model.copyDetails(clipboard));
    EXPECT_EQ(model.status(), reportCopiedText);
    model.setConsent(false); // unticking changes the button, not the status line
    EXPECT_EQ(model.status(), reportCopiedText);
    EXPECT_FALSE(model.follow(ReportLink::email, refuses));
    EXPECT_EQ(model.status(), reportMailFailedText);
}

} // namespace
} // namespace tovin
