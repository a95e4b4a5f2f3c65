#pragma once
// How the editor uses its update session. The editor keeps the shown status itself and drives the
// session on its 75 ms poll timer; the session does the work off the user-interface thread and
// never blocks it. One object per view; called on the user-interface thread only.

#include <string_view>

#include "update/UpdateStatus.h"

namespace tovin {

class UpdateCheck {
public:
    // Starts one check of this build. False when it could not start (a check already runs in this
    // process, the request is invalid, the background work was refused): the editor shows failed.
    virtual bool start() noexcept = 0;
    // Collects a started check: checking while it still runs and before its deadline, else the
    // final status (available, upToDate or failed; a deadline passed is failed), after which the
    // session forgets the check. idle when no check is held.
    virtual updates::UpdateStatus poll() noexcept = 0;
    // Abandons a running check: its result is never stored.
    virtual void cancel() noexcept = 0;
    // Whether Download may open this address: the maker's product-page prefix followed by 1 or more
    // lowercase letters, digits or '-', 100 characters at most in all.
    virtual bool acceptsDownloadAddress(std::string_view address) const noexcept = 0;

protected:
    ~UpdateCheck() = default;
};

} // namespace tovin
