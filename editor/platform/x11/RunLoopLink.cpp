/*
 * Lends callbacks to the host's run loop by wrapping each in a reference-counted handler: one slot
 * for each timer and one for a watched descriptor. A loop must be set with `open` first, as
 * `startTimer` and `watch` return false without one. The host's calls arrive in `onTimer` or
 * `onFDIsSet` and go through the shared `run` to the stored action. `close` takes everything down
 * again and gives up the loop.
 */
#include "editor/platform/x11/RunLoopLink.h"

#include <atomic>
#include <new>
#include <utility>

namespace tovin::x11 {

namespace {

template <typename Interface>
class Handler : public Interface {
public:
    explicit Handler(std::function<void()> action) : action(std::move(action)) {}
    virtual ~Handler() = default;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid) ||
            Steinberg::FUnknownPrivate::iidEqual(iid, Interface::iid)) {
            addRef();
            *obj = static_cast<Interface*>(this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override {
        // Kept in a local because the object, and its counter with it, may be gone after the
        // delete.
        const Steinberg::uint32 left = --references;
        if (left == 0) delete this;
        return left;
    }

    // After this the host may still hold and even call the handler; it does nothing.
    void detach() noexcept { action = nullptr; }

protected:
    void run() {
        // A copy: the action may stop its own timer and so detach this handler while it runs.
        if (!action) return;
        // The action may unregister this very handler; the host's reference may then be the last.
        addRef();
        // The copy is made inside the try because copying a std::function can itself throw.
        try {
            std::function<void()> current = action;
            current();
        } catch (...) {
            // Nothing may cross into the host's loop; the view's own steps report their failures.
        }
        release();
    }

private:
    // Starts at one for the link's own reference, which stopping, unwatching or a failed
    // registration gives back.
    std::atomic<Steinberg::uint32> references{1};
    std::function<void()> action;
};

} // namespace

class RunLoopLink::TimerHandler final : public Handler<Steinberg::Linux::ITimerHandler> {
public:
    using Handler::Handler;
    void PLUGIN_API onTimer() override { run(); }
};

class RunLoopLink::EventHandler final : public Handler<Steinberg::Linux::IEventHandler> {
public:
    using Handler::Handler;
    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor) override { run(); }
};

bool RunLoopLink::open(Steinberg::Linux::IRunLoop* newLoop) noexcept {
    close();
    if (newLoop == nullptr) return false;
    newLoop->addRef();
    loop = newLoop;
    return true;
}

bool RunLoopLink::startTimer(Timer timer, std::uint64_t periodMs, std::function<void()> action) noexcept {
    if (loop == nullptr || timer >= Timer::count) return false;
    // The old timer goes first, so if registration then fails the slot stays empty.
    stopTimer(timer);
    auto* handler = new (std::nothrow) TimerHandler(std::move(action));
    if (handler == nullptr) return false;
    if (loop->registerTimer(handler, periodMs) != Steinberg::kResultOk) {
        handler->detach();
        handler->release();
        return false;
    }
    timers[index(timer)] = handler;
    return true;
}

void RunLoopLink::stopTimer(Timer timer) noexcept {
    if (timer >= Timer::count) return;
    // Emptying the slot first means a nested stop finds null and cannot release the handler twice.
    TimerHandler* handler = std::exchange(timers[index(timer)], nullptr);
    if (handler == nullptr) return;
    handler->detach();
    if (loop != nullptr) loop->unregisterTimer(handler);
    // When an action stops its own timer, the link's reference and the one from `run` make at
    // least 2; this leaves 1, and the handler lives until `run` releases it.
    handler->release();
}

bool RunLoopLink::watch(int fd, std::function<void()> action) noexcept {
    // A negative descriptor is refused before `unwatch`, so the current watch stays in place.
    if (loop == nullptr || fd < 0) return false;
    unwatch();
    auto* handler = new (std::nothrow) EventHandler(std::move(action));
    if (handler == nullptr) return false;
    if (loop->registerEventHandler(handler, fd) != Steinberg::kResultOk) {
        handler->detach();
        handler->release();
        return false;
    }
    events = handler;
    return true;
}

void RunLoopLink::unwatch() noexcept {
    EventHandler* handler = std::exchange(events, nullptr);
    if (handler == nullptr) return;
    handler->detach();
    if (loop != nullptr) loop->unregisterEventHandler(handler);
    handler->release();
}

void RunLoopLink::close() noexcept {
    // Handlers go while `loop` is still set; with it null, the unregister calls would be skipped.
    for (std::size_t i = 0; i < timers.size(); ++i) stopTimer(static_cast<Timer>(i));
    unwatch();
    if (loop != nullptr) std::exchange(loop, nullptr)->release();
}

} // namespace tovin::x11
