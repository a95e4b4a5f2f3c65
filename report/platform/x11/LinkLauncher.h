#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

namespace tovin::x11 {

// Hands an address to the desktop's opener (xdg-open): started directly, with the address as its only
// argument, so no shell ever reads the address. The opener's exit status tells whether something
// took the link; a launch is watched without blocking and polled from the UI thread's timers.
class LinkLauncher {
public:
    enum class Outcome { pending, opened, refused };

    // `program` is looked up on the search path when it has no slash.
    explicit LinkLauncher(std::string program = "xdg-open") : program(std::move(program)) {}
    LinkLauncher(const LinkLauncher&) = delete;
    LinkLauncher& operator=(const LinkLauncher&) = delete;
    // A launch still running is left to finish; its exit is collected by later launches.
    ~LinkLauncher() { abandon(); }

    // Starts the opener; refused at once when it cannot be started or a launch is still pending.
    Outcome start(std::string_view address);
    // The state of the last launch. An opener that is still running after `patience` is taken to
    // have handed the link on (some stay in the foreground while the page is open).
    Outcome poll(std::chrono::milliseconds patience = std::chrono::milliseconds(3000));
    bool pending() const noexcept { return child > 0; }
    // Stops watching the current launch without its result.
    void abandon() noexcept;

private:
    std::string program;
    pid_t child = -1;
    std::chrono::steady_clock::time_point startedAt{};
};

} // namespace tovin::x11
