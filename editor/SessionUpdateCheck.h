#pragma once
// The editor's update check over the real session: checks this build against the maker's feed,
// in the background, at most once at a time in the process. One per view, user-interface thread.

#include "editor/OwnedUpdateCheck.h"
#include "update/Session.h"

namespace tovin {

class SessionUpdateCheck final : public OwnedUpdateCheck {
public:
    SessionUpdateCheck() = default;
    // A session that fetches from elsewhere (tests serve the feed locally).
    explicit SessionUpdateCheck(updates::FeedEndpoint endpoint) : session(std::move(endpoint)) {}

    bool start() noexcept override;
    updates::UpdateStatus poll() noexcept override { return session.poll(); }
    void cancel() noexcept override { session.cancel(); }
    bool acceptsDownloadAddress(std::string_view address) const noexcept override {
        return updates::Session::isAcceptedDownloadAddress(address);
    }

private:
    updates::Session session;
};

} // namespace tovin
