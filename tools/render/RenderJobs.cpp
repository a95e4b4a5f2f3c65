/*
 * Workers draw file indices from a shared counter and put each result in that file's slot, while
 * the calling thread wakes at intervals and hands back the unbroken run of filled slots. One mutex
 * covers the slots and the counter; the seconds done are atomics, read without it.
 */
#include "tools/render/RenderJobs.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sched.h>
#include <thread>

namespace tovin::render {

std::vector<FileResult> RenderJobs::run(std::size_t count, int jobs, const Work& work, const Finished& finished,
                                        const Progress& progress, const InterruptFlag* interrupted) {
    std::vector<std::optional<FileResult>> results(count);
    const std::unique_ptr<std::atomic<double>[]> secondsDone(new std::atomic<double>[count]);
    for (std::size_t i = 0; i < count; ++i) secondsDone[i] = 0.0;
    std::mutex guard; // over results and started
    std::condition_variable changed;
    std::size_t started = 0;

    auto worker = [&] {
        while (true) {
            std::size_t index = 0;
            {
                // The interrupt flag is read under the same lock that guards the counter, so once
                // the calling thread has seen it set there, no further file starts.
                const std::lock_guard lock(guard);
                if (started == count || interruptRequested(interrupted)) return;
                index = started++;
            }
            FileResult result;
            try {
                result = work(index, secondsDone[index]);
            } catch (const std::exception& e) {
                // Out of memory and the like: this file fails, the others go on.
                result.code = ExitCode::plugin;
                result.error = e.what();
            }
            {
                const std::lock_guard lock(guard);
                results[index] = std::move(result);
            }
            changed.notify_one();
        }
    };
    // No more threads than files, and at least one even for zero files or a jobs value below 1.
    const auto threadCount = static_cast<std::size_t>(
        std::clamp<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), 1, std::max<std::size_t>(count, 1)));
    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    for (std::size_t t = 0; t < threadCount; ++t) threads.emplace_back(worker);

    std::size_t handedBack = 0;
    std::vector<FileResult> ordered;
    while (true) {
        std::unique_lock lock(guard);
        // Woken by a finished file, or often enough for a smooth bar (and to see an interruption).
        changed.wait_for(lock, std::chrono::milliseconds(50));
        // Stops at the first gap: with files 0 and 2 done, only 0 is handed back, and 2 waits for
        // 1.
        std::vector<std::size_t> ready;
        while (handedBack < count && results[handedBack]) ready.push_back(handedBack++);
        const bool stopped = interruptRequested(interrupted);
        // After an interruption the end is reached when every started file is back, not every
        // file.
        const bool over = handedBack == count || (stopped && handedBack == started);
        lock.unlock();
        // Runs without the lock, so a slow callback holds up no worker. A filled slot is not
        // written again.
        for (const std::size_t index : ready) {
            finished(index, *results[index]);
            ordered.push_back(std::move(*results[index]));
        }
        if (over) break;
        if (progress) {
            double total = 0.0;
            for (std::size_t i = 0; i < count; ++i) total += secondsDone[i].load(std::memory_order_relaxed);
            progress(total);
        }
    }
    for (std::thread& thread : threads) thread.join();
    return ordered;
}

int RenderJobs::availableCores() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Falls back on the hardware's count when the affinity cannot be read; that count may be 0
    // when unknown, hence the floor of 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

} // namespace tovin::render
