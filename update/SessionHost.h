#pragma once

#include <cstdint>
#include <string_view>

namespace tovin::updates {

// What a Session needs from the editor window it serves; the editor's shell implements it with the
// platform's timers, repaint, accessibility events and shell.
//
// User-interface thread only.
class SessionHost {
public:
    // Starts (or restarts) the repeating timer `timerId`; false when the system refuses it.
    virtual bool startPollTimer(std::uint32_t timerId, std::uint32_t intervalMs) = 0;
    virtual void stopPollTimer(std::uint32_t timerId) = 0;
    // The status changed: repaint, and raise the accessibility reorder event for the client object.
    virtual void statusChanged() = 0;
    // Opens a web address with the system's shell ("open", normal window). Only checked addresses come.
    virtual void openAddress(std::string_view address) = 0;

protected:
    ~SessionHost() = default;
};

} // namespace tovin::updates
