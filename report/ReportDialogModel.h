#pragma once
// The report dialog's behaviour apart from any window system: which control enables what and
// which status text follows which outcome. A platform dialog shows `preview()`, enables Copy from
// `copyEnabled()`, shows `status()` and closes with OK when `follow` says so. The clipboard and the
// shell are reached through small interfaces, so the whole flow runs in tests without either.
// UI thread only; a fresh model is a freshly opened dialog.

#include "report/Shell.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovin {

// Control identifiers; the Windows dialog template uses the same numbers.
enum class ReportControl : int {
    privateForm = 9201,
    publicTracker = 9202,
    consent = 9204,
    copy = 9205,
    preview = 9206,
    status = 9207,
    email = 9208,
};

inline constexpr int reportDialogResource = 9200;

inline constexpr std::string_view reportCopiedText = "Copied. Paste only where you choose.";
inline constexpr std::string_view reportClipboardFailedText = "Clipboard unavailable. Select and copy the preview.";
inline constexpr std::string_view reportMailFailedText = "No email app opened. Use the private form instead.";
inline constexpr std::string_view reportWebFailedText = "No browser opened. Try Open email instead.";

enum class ReportLink { privateForm, publicTracker, email };

// The link for each way of reaching the maker, with this plug-in's product, version and format.
std::string reportLinkAddress(ReportLink link);

// The link a dialog command stands for: the private form (also the dialog's OK command, Enter),
// the public tracker or e-mail; nothing for other commands.
std::optional<ReportLink> reportLinkForCommand(int commandId) noexcept;

class ReportClipboard {
public:
    virtual ~ReportClipboard() = default;

    // Replaces the clipboard's content with the text; false when the clipboard could not be used.
    virtual bool placeText(std::string_view text) noexcept = 0;
};

class ReportDialogModel {
public:
    ReportDialogModel();

    const std::string& preview() const noexcept { return preview_; }
    bool consentGiven() const noexcept { return consent_; }
    bool copyEnabled() const noexcept { return consent_; }
    std::string_view status() const noexcept { return status_; }

    // The consent box after a click (or as the platform control reads now).
    void setConsent(bool ticked) noexcept { consent_ = ticked; }

    // Copy details: without consent nothing happens and false is returned. Otherwise the details go
    // to the clipboard, the status line tells whether they arrived, and true is returned.
    bool copyDetails(ReportClipboard& clipboard) noexcept;

    // Hands the link to the shell. True when the shell took it: the dialog is to close with OK.
    // False: the status line says what to try instead and the dialog stays open.
    bool follow(ReportLink link, Shell& shell) noexcept;

private:
    std::string preview_;
    bool consent_ = false;
    std::string_view status_; // always one of the fixed texts, or empty
};

} // namespace tovin
