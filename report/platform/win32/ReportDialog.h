#pragma once
// The modal report dialog (template 9200 in the module's resources) and the help menu's product
// page, on Windows. UI thread only.

#include "report/Shell.h"

#include <windows.h>

namespace tovin {

// Runs the report dialog over the owner window. 1: a link went to the shell and the dialog closed;
// 2: closed with Close or the close box; 0: nothing shown (module or template not found).
int showReportDialog(HWND owner) noexcept;

// The same with links handed to the given shell instead of the system's (tests, other routing).
int showReportDialog(HWND owner, Shell& shell) noexcept;

// Hands the product page to the system's shell; whether it opened is not reported.
void openProductPage(HWND owner) noexcept;

} // namespace tovin
