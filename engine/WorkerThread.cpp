#include "engine/WorkerThread.h"

namespace tovin {

void WorkerThread::enter(void* self) noexcept {
    // The fields are written before the thread is created and stay put until it is joined: the
    // object is neither copied nor moved and joins before it goes away.
    const auto* thread = static_cast<const WorkerThread*>(self);
    thread->entry(thread->context);
}

WorkerThread::~WorkerThread() { join(); }

bool WorkerThread::start(Entry entryFunction, void* entryContext) noexcept {
    if (started || entryFunction == nullptr) return false;
    entry = entryFunction;
    context = entryContext;
    started = launch();
    return started;
}

void WorkerThread::join() noexcept {
    if (!started) return;
    awaitExit();
    started = false;
    handle = 0;
}

} // namespace tovin
