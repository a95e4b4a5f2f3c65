// The Linux client's proxies come from the environment, as libcurl reads it; the server's proxies
// tunnel to it from a port where nothing listens, so only a proxied check can succeed.

#include "update/FeedFetch.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>

#include "tests/update/LocalFeedServer.h"

namespace tovin::updates {
namespace {

using namespace testing;

// One environment variable set for a scope, the previous value restored after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

TEST(LinuxFeedFetch, ProxiesFromTheEnvironmentTunnelWithoutCredentials) {
    ASSERT_TRUE(serverPresent()) << "run through feed_server.py";
    struct Case {
        const char* label;
        const char* variable;
        const char* userInfo;
        const char* proxyPort;
        UpdateStatus expected;
    } cases[] = {
        {"https_proxy", "https_proxy", "", "TOVIN_TEST_PROXY_PORT", UpdateStatus::upToDate},
        {"HTTPS_PROXY", "HTTPS_PROXY", "", "TOVIN_TEST_PROXY_PORT", UpdateStatus::upToDate},
        // The proxy refuses any request that carries credentials.
        {"credentials in the proxy's address", "https_proxy", "feed:secret@", "TOVIN_TEST_PROXY_PORT",
         UpdateStatus::upToDate},
        {"expired certificate behind the proxy", "https_proxy", "", "TOVIN_TEST_EXPIRED_PROXY_PORT",
         UpdateStatus::failed},
    };
    for (const Case& c : cases) {
        ScopedVariable proxy(c.variable, std::string("http://") + c.userInfo + "127.0.0.1:" + environment(c.proxyPort));
        UpdateJob job;
        job.request = requestFor("good");
        job.endpoint = closedEndpoint();
        job.deadlineNs = steadyNowNs() + UpdateJob::lifetimeNs;
        EXPECT_EQ(fetchFeed(job), c.expected) << c.label;
    }
}

} // namespace
} // namespace tovin::updates
