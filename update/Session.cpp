/*
 * Runs an update check on a background task and brings the outcome back to the user-interface
 * thread by polling. start claims the process-wide flag, builds a job with a deadline and hands
 * the task its own reference; run fetches, stores the result in the job and clears the flag.
 * onCommand starts the check and the poll timer, and onTimer calls poll until the answer is no
 * longer checking.
 */
#include "update/Session.h"

#include <atomic>

#include "update/FeedFetch.h"
#include "update/SessionTask.h"
#include "update/UpdateSettings.h"

namespace tovin::updates {
namespace {

// Process-wide: one check at a time, from a successful start until its task has returned.
std::atomic<bool> inFlight{false};

constexpr std::string_view productPagePrefix = settings::productPagePrefix;

} // namespace

namespace sessionTask {

void run(std::shared_ptr<UpdateJob>* reference, void (*beforeFetch)(void*), void* context) noexcept {
    UpdateJob& job = **reference;
    UpdateStatus result = UpdateStatus::failed;
    if (remainingMs(job) > 0) {
        if (beforeFetch) beforeFetch(context);
        result = fetchFeed(job);
    }
    // A cancelled or late job's session has moved on; its result must not appear later.
    if (remainingMs(job) > 0) job.result.store(static_cast<std::uint32_t>(result), std::memory_order_release);
    // Freed before the flag clears, so whoever sees the flag clear knows the task has let go of
    // the job.
    delete reference;
    inFlight.store(false, std::memory_order_release);
}

} // namespace sessionTask

Session::Session() : endpoint_(updateHostEndpoint()), clock_(SteadyClock::real()) {}

Session::Session(FeedEndpoint endpoint, std::shared_ptr<const SteadyClock> clock)
    : endpoint_(std::move(endpoint)), clock_(std::move(clock)) {}

Session::~Session() { cancel(); }

bool Session::start(const UpdateRequest& request) noexcept {
    if (job_) return false;
    if (!isValidSlug(request.slug) || request.sequence == 0) return false;
    // Claims the single slot in one atomic step, so two sessions cannot both pass. Every failure
    // below must clear it again, or no later check could start.
    if (inFlight.exchange(true, std::memory_order_acq_rel)) return false;

    std::shared_ptr<Job> job;
    std::shared_ptr<Job>* taskReference = nullptr;
    try {
        job = std::make_shared<Job>();
        job->request = request;
        job->endpoint = endpoint_;
        job->clock = clock_;
        // Counted from here, so time the task spends waiting to run uses up the 5 seconds too.
        job->deadlineNs = clock_->nowNs() + Job::lifetimeNs;
        // The task's own shared_ptr keeps the job alive when the session drops job_ first.
        taskReference = new std::shared_ptr<Job>(job);
    } catch (...) {
        inFlight.store(false, std::memory_order_release);
        return false;
    }
    // Set before submit, since the task may run at once, and after the last step that can throw,
    // so the catch block has no module to give back.
    job->module = sessionTask::acquireModule();
    if (!job->module || !sessionTask::submit(taskReference)) {
        if (job->module) sessionTask::releaseModule(job->module);
        delete taskReference;
        inFlight.store(false, std::memory_order_release);
        return false;
    }
    job_ = std::move(job);
    return true;
}

UpdateStatus Session::poll() noexcept {
    if (!job_) return UpdateStatus::idle;
    std::uint32_t result = job_->result.load(std::memory_order_acquire);
    // The deadline counts only while no result is stored: one stored in time is still returned by
    // a later poll.
    if (result == Job::running) {
        if (remainingMs(*job_) > 0) return UpdateStatus::checking;
        job_->cancelled.store(true, std::memory_order_release);
        result = static_cast<std::uint32_t>(UpdateStatus::failed);
    }
    job_.reset();
    return static_cast<UpdateStatus>(result);
}

void Session::cancel() noexcept {
    if (!job_) return;
    // Does not wait for the task, which holds the in-flight flag until it returns; a start right
    // after a cancel can therefore be refused.
    job_->cancelled.store(true, std::memory_order_release);
    job_.reset();
}

void Session::reset(SessionHost& host) {
    host.stopPollTimer(pollTimerId);
    cancel();
    status_ = UpdateStatus::idle;
}

void Session::onCommand(SessionHost& host, Command kind, const UpdateRequest& request,
                        std::optional<std::string_view> address) {
    switch (kind) {
    case Command::check:
        if (status_ == UpdateStatus::checking) return;
        if (start(request)) {
            status_ = UpdateStatus::checking;
            if (!host.startPollTimer(pollTimerId, pollIntervalMs)) {
                cancel();
                status_ = UpdateStatus::failed;
            }
        } else {
            status_ = UpdateStatus::failed;
        }
        host.statusChanged();
        return;
    case Command::download:
        if (status_ == UpdateStatus::available && address && isAcceptedDownloadAddress(*address)) {
            host.openAddress(*address);
        }
        return;
    }
}

bool Session::onTimer(SessionHost& host, std::uint32_t timerId) {
    if (timerId != pollTimerId) return false;
    if (status_ != UpdateStatus::checking) {
        host.stopPollTimer(pollTimerId);
        return true;
    }
    UpdateStatus answer = poll();
    if (answer != UpdateStatus::checking) {
        host.stopPollTimer(pollTimerId);
        // An idle answer means the job was dropped while the status still said checking, for
        // example by a direct cancel; it shows as failed.
        status_ = answer == UpdateStatus::idle ? UpdateStatus::failed : answer;
        host.statusChanged();
    }
    return true;
}

bool Session::isAcceptedDownloadAddress(std::string_view address) noexcept {
    if (address.size() > maxDownloadAddressLength || address.size() <= productPagePrefix.size()) return false;
    if (address.substr(0, productPagePrefix.size()) != productPagePrefix) return false;
    // With "/", ".", "?" and "%" all refused, the rest of the address cannot leave the prefix's
    // path or add a query.
    for (char c : address.substr(productPagePrefix.size())) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

std::string Session::productPageAddress(std::string_view slug) {
    std::string address(productPagePrefix);
    address.append(slug);
    return address;
}

bool Session::checkInFlight() noexcept { return inFlight.load(std::memory_order_acquire); }

} // namespace tovin::updates
