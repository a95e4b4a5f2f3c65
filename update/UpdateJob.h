#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "update/FeedEndpoint.h"
#include "update/SteadyClock.h"
#include "update/UpdateRequest.h"

namespace tovin::updates {

// One update check, shared by the session that started it and the background task that runs it; each
// holds one reference and the last one frees it. The task reads the request, endpoint, clock, deadline
// and cancel flag and writes the result; the session writes the cancel flag and reads the result.
struct UpdateJob {
    static constexpr std::int64_t lifetimeNs = 5'000'000'000; // the whole check, whatever the network does
    static constexpr std::uint32_t running = 1;               // result until the task stores its status

    UpdateRequest request;
    FeedEndpoint endpoint;
    std::shared_ptr<const SteadyClock> clock = SteadyClock::real();
    std::int64_t deadlineNs = 0; // on `clock`
    void* module = nullptr;      // the task's reference to the plug-in module (platform's handle)
    std::atomic<bool> cancelled{false};
    std::atomic<std::uint32_t> result{running};
};

// 0 once the job is cancelled or past its deadline on its clock; otherwise the milliseconds left, a fraction counting
// as one more, so a job with any time left never reports 0.
std::uint32_t remainingMs(const UpdateJob& job) noexcept;

} // namespace tovin::updates
