#include "engine/WorkerThread.h"

#include <pthread.h>

namespace tovin {

namespace {

static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t));

void* threadMain(void* self) {
    WorkerThread::enter(self);
    return nullptr;
}

} // namespace

WorkerThread::~WorkerThread() { join(); }

bool WorkerThread::start(Entry entryFunction, void* entryContext) noexcept {
    if (started || entryFunction == nullptr) return false;
    entry = entryFunction;
    context = entryContext;
    pthread_t thread{};
    if (pthread_create(&thread, nullptr, &threadMain, this) != 0) return false;
    handle = static_cast<std::uintptr_t>(thread);
    started = true;
    return true;
}

void WorkerThread::join() noexcept {
    if (!started) return;
    pthread_join(static_cast<pthread_t>(handle), nullptr);
    started = false;
    handle = 0;
}

} // namespace tovin
