#include "tests/support/RealtimeWatch.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <pthread.h>

namespace {

std::atomic<int> globalArmed{0};
thread_local int threadArmed = 0;

std::atomic<std::int64_t> allocationCount{0};
std::atomic<std::int64_t> lockCount{0};
std::atomic<std::int64_t> syscallCount{0};

bool armedHere() noexcept {
    return threadArmed > 0 || globalArmed.load(std::memory_order_relaxed) > 0;
}

void* countedAllocate(std::size_t size) {
    if (armedHere()) allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc{};
}

void* countedAllocateAligned(std::size_t size, std::align_val_t align) {
    if (armedHere()) allocationCount.fetch_add(1, std::memory_order_relaxed);
    const auto alignment = static_cast<std::size_t>(align);
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    if (void* p = std::aligned_alloc(alignment, rounded ? rounded : alignment)) return p;
    throw std::bad_alloc{};
}

} // namespace

void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try { return countedAllocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try { return countedAllocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t align) { return countedAllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return countedAllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

#if !defined(__SANITIZE_THREAD__)
// Interposed over the C library's versions; the executable's definitions win over libc's.
extern "C" {

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    using Fn = int (*)(pthread_mutex_t*);
    static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (armedHere()) lockCount.fetch_add(1, std::memory_order_relaxed);
    return next(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    using Fn = int (*)(pthread_mutex_t*);
    static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
    if (armedHere()) lockCount.fetch_add(1, std::memory_order_relaxed);
    return next(mutex);
}

long syscall(long number, ...) {
    using Fn = long (*)(long, long, long, long, long, long, long);
    static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "syscall"));
    if (armedHere()) syscallCount.fetch_add(1, std::memory_order_relaxed);
    va_list args;
    va_start(args, number);
    long a[6];
    for (long& value : a) value = va_arg(args, long);
    va_end(args);
    return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

} // extern "C"
#endif

namespace tovin::test {

namespace {
RealtimeCounts snapshot() noexcept {
    return {allocationCount.load(), lockCount.load(), syscallCount.load()};
}
} // namespace

RealtimeWatch::RealtimeWatch(WatchScope scope_) noexcept : scope(scope_), start(snapshot()) {
    if (scope == WatchScope::thisThread) ++threadArmed;
    else globalArmed.fetch_add(1);
}

RealtimeWatch::~RealtimeWatch() {
    if (scope == WatchScope::thisThread) --threadArmed;
    else globalArmed.fetch_sub(1);
}

RealtimeCounts RealtimeWatch::counts() const noexcept {
    const RealtimeCounts now = snapshot();
    return {now.allocations - start.allocations, now.locks - start.locks, now.syscalls - start.syscalls};
}

bool lockCountingAvailable() noexcept {
#if defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

} // namespace tovin::test
