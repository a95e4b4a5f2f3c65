#pragma once

#include <memory>

#include "update/UpdateJob.h"

// The background half of a Session, split between the platform's task machinery and the shared steps.
namespace tovin::updates::sessionTask {

// An extra reference to the module holding this code, kept until the task has returned; null when it
// cannot be taken.
void* acquireModule() noexcept;
// Gives back a reference from acquireModule that no task took over.
void releaseModule(void* module) noexcept;
// Runs the task for `*reference` in the background; the task owns and frees `reference`. False when it
// could not be started: `reference` is then still the caller's.
bool submit(std::shared_ptr<UpdateJob>* reference) noexcept;

// The task: fetch while time remains, store the result if still wanted, free the reference, then clear
// the process-wide in-flight flag. `beforeFetch(context)` runs just before the fetch, when given.
void run(std::shared_ptr<UpdateJob>* reference, void (*beforeFetch)(void*), void* context) noexcept;

} // namespace tovin::updates::sessionTask
