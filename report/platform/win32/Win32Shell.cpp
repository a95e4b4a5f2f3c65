/*
 * Opens a link by converting it to wide characters for ShellExecuteW.
 */
#include "report/platform/win32/Win32Shell.h"

#include "text/platform/win32/WideText.h"

#include <shellapi.h>

#include <exception>

namespace tovin {

bool Win32Shell::open(std::string_view link) noexcept {
    try {
        const std::wstring wide = text::wideFromUtf8(link);
        const auto result = ShellExecuteW(window_, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        // Values up to 32 are the shell's error codes.
        return reinterpret_cast<INT_PTR>(result) > 32;
    } catch (const std::exception&) {
        // An exception must not leave a noexcept function, so a failed conversion counts as not
        // opened.
        return false;
    }
}

} // namespace tovin
