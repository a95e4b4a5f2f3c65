#include "report/platform/x11/DesktopShell.h"

#include <thread>

namespace tovin::x11 {

bool DesktopShell::open(std::string_view link) noexcept {
    try {
        if (launcher.pending()) launcher.abandon();
        LinkLauncher::Outcome outcome = launcher.start(link);
        // Openers answer within a few hundred milliseconds; the host's loop waits that long at most.
        while (outcome == LinkLauncher::Outcome::pending) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            outcome = launcher.poll(patience);
        }
        return outcome == LinkLauncher::Outcome::opened;
    } catch (...) {
        return false;
    }
}

} // namespace tovin::x11
