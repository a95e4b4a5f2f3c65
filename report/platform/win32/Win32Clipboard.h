#pragma once
// The Windows clipboard as the report dialog uses it: the text as Unicode in movable global
// memory, which the clipboard owns once placed; on any failure the memory is released here.

#include "report/ReportDialogModel.h"

#include <windows.h>

namespace tovin {

class Win32Clipboard final : public ReportClipboard {
public:
    explicit Win32Clipboard(HWND owner) noexcept : owner_(owner) {}

    bool placeText(std::string_view text) noexcept override;

private:
    HWND owner_;
};

} // namespace tovin
