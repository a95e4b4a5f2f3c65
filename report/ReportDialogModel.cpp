/*
 * Turns dialog commands into links and the outcomes of copying or opening into status texts. The
 * preview is built once, in the constructor; copying builds the text again from the same
 * constants, so the two agree. Building a text or link can throw, and the noexcept methods turn
 * that into the same status as an ordinary failure.
 */
#include "report/ReportDialogModel.h"

#include "report/ReportCatalog.h"
#include "report/ReportLinks.h"
#include "report/buildReportText.h"

#include <exception>

namespace tovin {

namespace {

constexpr int okCommand = 1; // the dialog's OK command, sent for Enter

std::string reportDetails() { return buildReportText(reportProductIndex, reportVersion(), reportFormatIndex); }

} // namespace

std::string reportLinkAddress(ReportLink link) {
    switch (link) {
    case ReportLink::privateForm: return buildPrivateFormUrl(reportProductIndex, reportVersion(), reportFormatIndex);
    case ReportLink::publicTracker: return buildPublicIssueUrl(reportProductIndex);
    case ReportLink::email: return buildMailLink();
    }
    // Reached only for a value outside the enumerators.
    return {};
}

std::optional<ReportLink> reportLinkForCommand(int commandId) noexcept {
    // For example, 1 and 9201 both give the private form, while 9204, the consent box, falls
    // through to nothing.
    if (commandId == okCommand || commandId == static_cast<int>(ReportControl::privateForm)) {
        return ReportLink::privateForm;
    }
    if (commandId == static_cast<int>(ReportControl::publicTracker)) return ReportLink::publicTracker;
    if (commandId == static_cast<int>(ReportControl::email)) return ReportLink::email;
    return std::nullopt;
}

ReportDialogModel::ReportDialogModel() : preview_(reportDetails()) {}

bool ReportDialogModel::copyDetails(ReportClipboard& clipboard) noexcept {
    if (!consent_) return false;
    bool copied = false;
    try {
        copied = clipboard.placeText(reportDetails());
    } catch (const std::exception&) {
        // Out of memory while building the text: the clipboard was not touched.
    }
    // True is returned for a failed copy as well, since it tells the caller that the status line
    // needs showing.
    status_ = copied ? reportCopiedText : reportClipboardFailedText;
    return true;
}

bool ReportDialogModel::follow(ReportLink link, Shell& shell) noexcept {
    bool opened = false;
    try {
        opened = shell.open(reportLinkAddress(link));
    } catch (const std::exception&) {
        // Out of memory while building the link: nothing reached the shell.
    }
    if (opened) return true;
    status_ = link == ReportLink::email ? reportMailFailedText : reportWebFailedText;
    return false;
}

} // namespace tovin
