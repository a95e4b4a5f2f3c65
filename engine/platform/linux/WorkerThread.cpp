/*
 * Runs the worker on a POSIX thread, which receives the object's own address and returns through
 * threadMain before awaitExit can finish.
 */
#include "engine/WorkerThread.h"

#include <pthread.h>

namespace tovin {

namespace {

// The thread ID is stored in the integer handle, so it must fit.
static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t));

void* threadMain(void* self) {
    WorkerThread::enter(self);
    return nullptr;
}

} // namespace

bool WorkerThread::launch() noexcept {
    pthread_t thread{};
    if (pthread_create(&thread, nullptr, &threadMain, this) != 0) return false;
    handle = static_cast<std::uintptr_t>(thread);
    return true;
}

void WorkerThread::awaitExit() noexcept { pthread_join(static_cast<pthread_t>(handle), nullptr); }

} // namespace tovin
