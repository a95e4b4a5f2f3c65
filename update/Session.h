#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "update/FeedEndpoint.h"
#include "update/SessionHost.h"
#include "update/SteadyClock.h"
#include "update/UpdateJob.h"
#include "update/UpdateRequest.h"
#include "update/UpdateStatus.h"

namespace tovin::updates {

// One editor's update check: starts the download of the maker's feed as a background task, which the
// editor collects by polling every 75 ms, and shows the result. At most one task runs in the whole
// process: a second start anywhere while one runs is refused (shown as failed). Every check ends within
// 5 seconds as far as the editor is concerned, whatever the network does; the task itself keeps the
// module's code loaded until it has returned.
//
// User-interface thread only; never blocks, and start, poll and cancel never throw. Destruction
// cancels. The editor may drive it through start, poll, cancel and isAcceptedDownloadAddress alone,
// keeping the shown status and the timer itself, or let onCommand and onTimer do that over a
// SessionHost.
class Session {
public:
    using Job = UpdateJob;

    static constexpr std::uint32_t pollTimerId = 0x75C4; // distinct from the editor's frame timer
    static constexpr std::uint32_t pollIntervalMs = 75;
    static constexpr std::size_t maxDownloadAddressLength = 100;

    enum class Command : std::uint32_t {
        check = 1,    // "Check for updates"
        download = 2, // "Download": open the product page
    };

    // Fetches from the built-in update host.
    Session();
    // Fetches from `endpoint` instead (tests serve the feed locally), with deadlines on `clock`.
    explicit Session(FeedEndpoint endpoint, std::shared_ptr<const SteadyClock> clock = SteadyClock::real());
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Starts a check; false, with nothing left running, when this session still holds a job, the
    // request is invalid, a check runs anywhere in the process, or the task cannot be started.
    bool start(const UpdateRequest& request) noexcept;

    // `idle` without a job; `checking` while the task runs and time remains; otherwise the job's result
    // (`available`, `upToDate`, or `failed`, also for a deadline that passed) and the job is forgotten.
    UpdateStatus poll() noexcept;

    // Forgets the job; a task still running stores nothing and ends at its next step.
    void cancel() noexcept;

    // What the editor shows.
    UpdateStatus status() const noexcept { return status_; }

    // The editor's "cancel": stops the poll timer, cancels, and shows idle again.
    void reset(SessionHost& host);

    // The help menu's entries. `check` is ignored while checking; otherwise it starts a check and the
    // poll timer (status checking) or shows failed. `download` opens `address` only in status
    // `available` and only when it passes isAcceptedDownloadAddress.
    void onCommand(SessionHost& host, Command kind, const UpdateRequest& request,
                   std::optional<std::string_view> address);

    // Whether `timerId` was the poll timer; collects the result while checking, stops the timer once done.
    bool onTimer(SessionHost& host, std::uint32_t timerId);

    // The product page prefix (a build setting) followed by 1 or more lowercase letters, digits and "-",
    // 100 characters at most in all. Anything else is never handed to the shell.
    static bool isAcceptedDownloadAddress(std::string_view address) noexcept;
    // The product page of `slug`: the prefix followed by the slug.
    static std::string productPageAddress(std::string_view slug);

    // True from a successful start anywhere in the process until its task has returned.
    static bool checkInFlight() noexcept;

private:
    FeedEndpoint endpoint_;
    std::shared_ptr<const SteadyClock> clock_;
    std::shared_ptr<Job> job_;
    UpdateStatus status_ = UpdateStatus::idle;
};

} // namespace tovin::updates
