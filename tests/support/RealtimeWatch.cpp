#include "tests/support/RealtimeWatch.h"

#include <atomic>
#include <cstdint>
#include <cstdarg>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <dlfcn.h>
#include <pthread.h>
// Both the interposed functions and lockCountingAvailable() depend on this macro, so tests learn
// from the latter whether the hooks exist.
#define TOVIN_COUNT_LOCKS 1
#endif

#if defined(__SANITIZE_THREAD__)
#undef TOVIN_COUNT_LOCKS
#endif

namespace {

// Both arming variables are depths, not flags, so overlapping watches work and the end of an inner
// one leaves the outer one armed.
std::atomic<int> globalArmed{0};
thread_local int threadArmed = 0;

std::atomic<std::int64_t> allocationCount{0};
std::atomic<std::int64_t> lockCount{0};
std::atomic<std::int64_t> syscallCount{0};

// Runs inside the allocation and lock hooks, so it must neither allocate nor lock itself.
bool armedHere() noexcept {
    return threadArmed > 0 || globalArmed.load(std::memory_order_relaxed) > 0;
}

void* countedAllocate(std::size_t size) {
    // Counted before malloc is tried, so a failed allocation counts too. A size of 0 becomes 1
    // because operator new must not return null, which malloc(0) may do.
    if (armedHere()) allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc{};
}

// Over-aligned blocks keep the original pointer just below the aligned one, so one free() path
// serves every delete (the Windows C library has no aligned_alloc).
void* countedAllocateAligned(std::size_t size, std::align_val_t align) {
    if (armedHere()) allocationCount.fetch_add(1, std::memory_order_relaxed);
    const auto alignment = static_cast<std::size_t>(align);
    // Room for the worst alignment gap plus the saved pointer. With raw at 1008 and an alignment
    // of 64, skipping 8 bytes gives 1016, which rounds up to 1024; raw is then stored at 1016. The
    // mask works because alignments are powers of two.
    void* raw = std::malloc(size + alignment + sizeof(void*));
    if (!raw) throw std::bad_alloc{};
    auto address = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    address = (address + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
    reinterpret_cast<void**>(address)[-1] = raw;
    return reinterpret_cast<void*>(address);
}

// Only for blocks from countedAllocateAligned; a plain block has no saved pointer below it.
void freeAligned(void* p) noexcept {
    if (p) std::free(static_cast<void**>(p)[-1]);
}

} // namespace

void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
// The exception has to be caught here, since one leaving a noexcept function would end the
// program.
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
void operator delete(void* p, std::align_val_t) noexcept { freeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { freeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { freeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { freeAligned(p); }

#if defined(TOVIN_COUNT_LOCKS)
// Interposed over the C library's versions; the executable's definitions win over libc's.
extern "C" {

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    using Fn = int (*)(pthread_mutex_t*);
    // RTLD_NEXT finds the definition after this one; calling the function by its own name would
    // recurse. The static keeps the lookup to the first call.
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

// Takes all six arguments a system call can have, as the C library's own entry does: a caller that
// passes fewer leaves the last one to be read from its stack frame, which is valid memory the kernel
// then ignores, but which AddressSanitizer would report when the frame has a guard zone there.
__attribute__((no_sanitize("address"))) long syscall(long number, ...) {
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
    // Three separate loads, so counts still changing on other threads may not belong to one
    // instant.
    return {allocationCount.load(), lockCount.load(), syscallCount.load()};
}
} // namespace

// The starting counts are taken in the initializer list, before arming. A thisThread watch must be
// destroyed on the thread that made it, because the depth it lowers is thread_local.
RealtimeWatch::RealtimeWatch(WatchScope scope_) noexcept : scope(scope_), start(snapshot()) {
    if (scope == WatchScope::thisThread) ++threadArmed;
    else globalArmed.fetch_add(1);
}

RealtimeWatch::~RealtimeWatch() {
    if (scope == WatchScope::thisThread) --threadArmed;
    else globalArmed.fetch_sub(1);
}

// The counters are shared, so events on another thread that is armed at the same time appear here
// as well.
RealtimeCounts RealtimeWatch::counts() const noexcept {
    const RealtimeCounts now = snapshot();
    return {now.allocations - start.allocations, now.locks - start.locks, now.syscalls - start.syscalls};
}

bool lockCountingAvailable() noexcept {
#if defined(TOVIN_COUNT_LOCKS)
    return true;
#else
    return false;
#endif
}

} // namespace tovin::test
