#include "report/platform/win32/ReportDialog.h"

#include "report/ReportDialogModel.h"
#include "report/openProductPage.h"
#include "report/platform/win32/Win32Clipboard.h"
#include "report/platform/win32/Win32Shell.h"
#include "text/platform/win32/WideText.h"

#include <exception>
#include <optional>

namespace tovin {

namespace {

// One open dialog: its behaviour, and the shell its links go to (null: the system's, from the dialog).
struct DialogSession {
    ReportDialogModel model;
    Shell* shell = nullptr;
};

int controlId(ReportControl control) noexcept { return static_cast<int>(control); }

void showStatus(HWND dialog, const ReportDialogModel& model) noexcept {
    try {
        SetDlgItemTextW(dialog, controlId(ReportControl::status), text::wideFromUtf8(model.status()).c_str());
    } catch (const std::exception&) {
        // Out of memory for a one-line text: the status line keeps its previous text.
    }
}

bool consentTicked(HWND dialog) noexcept {
    return IsDlgButtonChecked(dialog, controlId(ReportControl::consent)) == BST_CHECKED;
}

void openDialog(HWND dialog, DialogSession& session) noexcept {
    try {
        SetDlgItemTextW(dialog, controlId(ReportControl::preview), text::wideFromUtf8(session.model.preview()).c_str());
    } catch (const std::exception&) {
        // The preview stays empty; Copy still builds the text afresh.
    }
    EnableWindow(GetDlgItem(dialog, controlId(ReportControl::copy)), session.model.copyEnabled() ? TRUE : FALSE);
}

// True when the command was one of the dialog's own.
bool runCommand(HWND dialog, DialogSession& session, int command) noexcept {
    ReportDialogModel& model = session.model;
    if (command == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return true;
    }
    if (command == controlId(ReportControl::consent)) {
        model.setConsent(consentTicked(dialog));
        EnableWindow(GetDlgItem(dialog, controlId(ReportControl::copy)), model.copyEnabled() ? TRUE : FALSE);
        return true;
    }
    if (command == controlId(ReportControl::copy)) {
        // The box itself decides, whatever enabled the button.
        model.setConsent(consentTicked(dialog));
        Win32Clipboard clipboard{dialog};
        if (model.copyDetails(clipboard)) showStatus(dialog, model);
        return true;
    }
    if (const std::optional<ReportLink> link = reportLinkForCommand(command)) {
        Win32Shell systemShell{dialog};
        if (model.follow(*link, session.shell ? *session.shell : systemShell)) {
            EndDialog(dialog, IDOK);
        } else {
            showStatus(dialog, model);
        }
        return true;
    }
    return false;
}

INT_PTR CALLBACK reportDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        openDialog(dialog, *reinterpret_cast<DialogSession*>(lParam));
        return TRUE; // the system focuses the first tab stop
    }
    auto* session = reinterpret_cast<DialogSession*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (!session) return FALSE;
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        return runCommand(dialog, *session, LOWORD(wParam)) ? TRUE : FALSE;
    }
    if (message == WM_CLOSE) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

int runDialog(HWND owner, Shell* shell) noexcept {
    HMODULE module = nullptr;
    // The template lives in the module that holds this code (the plug-in, not the host).
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&reportDialogProcedure), &module)) {
        return 0;
    }
    try {
        DialogSession session{ReportDialogModel{}, shell};
        const INT_PTR result = DialogBoxParamW(module, MAKEINTRESOURCEW(reportDialogResource), owner,
                                               &reportDialogProcedure, reinterpret_cast<LPARAM>(&session));
        return result == IDOK || result == IDCANCEL ? static_cast<int>(result) : 0;
    } catch (const std::exception&) {
        return 0; // no memory for the preview: nothing shown
    }
}

} // namespace

int showReportDialog(HWND owner) noexcept { return runDialog(owner, nullptr); }

int showReportDialog(HWND owner, Shell& shell) noexcept { return runDialog(owner, &shell); }

void openProductPage(HWND owner) noexcept {
    Win32Shell shell{owner};
    openProductPage(static_cast<Shell&>(shell));
}

} // namespace tovin
