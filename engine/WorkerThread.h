#pragma once
// One joinable thread running a plain function, with creation failure reported as false instead
// of an exception. No priority or name is set. Not copyable; join before destruction or let the
// destructor join.

#include <cstdint>

namespace tovin {

class WorkerThread {
public:
    using Entry = void (*)(void* context) noexcept;

    WorkerThread() noexcept = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts entry(context) on a new thread; false if one is already running or the system refuses.
    bool start(Entry entry, void* context) noexcept;

    // Waits for the thread to return; does nothing if none was started.
    void join() noexcept;

    bool joinable() const noexcept { return started; }

    // First call on the new thread, made by the platform's start routine with the object's address.
    static void enter(void* self) noexcept;

private:
    // The platform's part: create the thread running enter(this) and record its handle; wait for
    // it to return and release the handle.
    bool launch() noexcept;
    void awaitExit() noexcept;

    Entry entry = nullptr;
    void* context = nullptr;
    std::uintptr_t handle = 0;
    bool started = false;
};

} // namespace tovin
