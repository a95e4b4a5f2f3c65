#pragma once
// The system's shell on Windows: ShellExecuteW with the verb "open", no parameters, no directory,
// normal show state. Any error the shell itself shows is owned by the given window.

#include "report/Shell.h"

#include <windows.h>

namespace tovin {

class Win32Shell final : public Shell {
public:
    explicit Win32Shell(HWND window) noexcept : window_(window) {}

    bool open(std::string_view link) noexcept override;
    // A window that is made and destroyed more than once (the editor's) sets itself before each open.
    void setOwner(HWND window) noexcept { window_ = window; }

private:
    HWND window_;
};

} // namespace tovin
