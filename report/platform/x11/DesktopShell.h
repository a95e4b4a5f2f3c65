#pragma once

#include <chrono>

#include "report/Shell.h"
#include "report/platform/x11/LinkLauncher.h"

namespace tovin::x11 {

// The system's shell on a Linux desktop: the opener takes the link, and its exit status says whether
// something opened it. Waits at most `patience` for that answer; an opener still busy then is taken
// to have handed the link on. UI thread only.
class DesktopShell final : public Shell {
public:
    explicit DesktopShell(std::string program = "xdg-open",
                          std::chrono::milliseconds patience = std::chrono::milliseconds(1500))
        : launcher(std::move(program)), patience(patience) {}

    bool open(std::string_view link) noexcept override;

private:
    LinkLauncher launcher;
    std::chrono::milliseconds patience;
};

} // namespace tovin::x11
