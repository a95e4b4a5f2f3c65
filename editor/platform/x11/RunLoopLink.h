#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "pluginterfaces/gui/iplugview.h"

namespace tovin::x11 {

// The view's timers and its X connection's descriptor, registered with the host's run loop (Linux
// hosts drive plug-in windows only through it). The run loop names a timer by its handler, so every
// timer has a handler object of its own. Handler objects are reference counted and may outlive the
// link inside a careless host; once unregistered they call nothing.
// UI thread only.
class RunLoopLink {
public:
    enum class Timer : std::uint8_t { frame, updatePoll, count };

    RunLoopLink() = default;
    RunLoopLink(const RunLoopLink&) = delete;
    RunLoopLink& operator=(const RunLoopLink&) = delete;
    ~RunLoopLink() { close(); }

    // Takes a reference on the loop; false (and nothing held) for null.
    bool open(Steinberg::Linux::IRunLoop* loop) noexcept;
    bool isOpen() const noexcept { return loop != nullptr; }

    // A running timer is restarted with the new period. False when the host refuses.
    bool startTimer(Timer timer, std::uint64_t periodMs, std::function<void()> action) noexcept;
    void stopTimer(Timer timer) noexcept;
    bool timerRunning(Timer timer) const noexcept { return timers[index(timer)] != nullptr; }

    // Calls `action` whenever the host sees the descriptor readable. One descriptor at a time.
    bool watch(int fd, std::function<void()> action) noexcept;
    void unwatch() noexcept;
    bool watching() const noexcept { return events != nullptr; }

    // Unregisters everything and lets go of the loop.
    void close() noexcept;

private:
    class TimerHandler;
    class EventHandler;
    static std::size_t index(Timer timer) noexcept { return static_cast<std::size_t>(timer); }

    Steinberg::Linux::IRunLoop* loop = nullptr;
    std::array<TimerHandler*, static_cast<std::size_t>(Timer::count)> timers{};
    EventHandler* events = nullptr;
};

} // namespace tovin::x11
