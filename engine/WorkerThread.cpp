#include "engine/WorkerThread.h"

namespace tovin {

void WorkerThread::enter(void* self) noexcept {
    // The fields are written before the thread is created and stay put until it is joined: the
    // object is neither copied nor moved and joins before it goes away.
    const auto* thread = static_cast<const WorkerThread*>(self);
    thread->entry(thread->context);
}

} // namespace tovin
