/*
 * Fetches feeds from the local test server and checks the status that fetchFeed() returns. The
 * fetching tests fill an UpdateJob through prepare(), and some then change a field such as the
 * host or the cancelled flag before the fetch. They first assert that the server is present,
 * because localEndpoint() needs its port from the environment.
 */
#include "update/FeedFetch.h"

#include <gtest/gtest.h>

#include "tests/update/LocalFeedServer.h"

namespace tovin::updates {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

// `name` selects the server's feed and is also the product asked for. The deadline is a point on
// the steady clock, so the lifetime runs from this call and not from the start of the fetch.
void prepare(UpdateJob& job, const std::string& name, std::chrono::milliseconds lifetime) {
    job.request = requestFor(name);
    job.endpoint = localEndpoint();
    job.deadlineNs = steadyNowNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(lifetime).count();
}

TEST(FeedFetch, ChecksTheAnswerStrictly) {
    ASSERT_TRUE(serverPresent()) << "run through feed_server.py";
    // A body of 16384 bytes is the largest accepted; one byte more fails.
    struct Case {
        const char* feed;
        UpdateStatus expected;
    } cases[] = {
        {"good", UpdateStatus::upToDate},
        {"newer", UpdateStatus::available},
        {"plain-type", UpdateStatus::upToDate},
        {"quoted-charset", UpdateStatus::upToDate},
        {"identity", UpdateStatus::upToDate},
        {"body-16384", UpdateStatus::upToDate},
        {"moved", UpdateStatus::failed},
        {"found-elsewhere", UpdateStatus::failed},
        {"non-authoritative", UpdateStatus::failed},
        {"gzip", UpdateStatus::failed},
        {"text-json", UpdateStatus::failed},
        {"latin1", UpdateStatus::failed},
        {"bare-semicolon", UpdateStatus::failed},
        {"no-type", UpdateStatus::failed},
        {"length-16385", UpdateStatus::failed},
        {"length-0", UpdateStatus::failed},
        {"length-12a", UpdateStatus::failed},
        {"body-16385", UpdateStatus::failed},
        {"missing", UpdateStatus::failed},
    };
    for (const Case& c : cases) {
        UpdateJob job;
        // Each case gets a new job with its own five seconds, so a slow one takes no time from the
        // next.
        prepare(job, c.feed, std::chrono::seconds(5));
        EXPECT_EQ(fetchFeed(job), c.expected) << c.feed;
    }
}

TEST(FeedFetch, TrustsOnlyVerifiedCertificates) {
    ASSERT_TRUE(serverPresent()) << "run through feed_server.py";
    UpdateJob job;
    prepare(job, "good", std::chrono::seconds(5));
    // The certificate names "localhost" only.
    job.endpoint.host = "127.0.0.1";
    EXPECT_EQ(fetchFeed(job), UpdateStatus::failed);
#ifndef _WIN32
    // Without the test authority the system's authorities do not know the server.
    job.endpoint.host = "localhost";
    // The host is back to the name in the certificate, so the missing authority is what must cause
    // the failure.
    job.endpoint.authorityFile.clear();
    EXPECT_EQ(fetchFeed(job), UpdateStatus::failed);
#endif
}

TEST(FeedFetch, AStalledServerFailsByTheDeadline) {
    ASSERT_TRUE(serverPresent()) << "run through feed_server.py";
    constexpr auto lifetime = std::chrono::milliseconds(1500);
    UpdateJob job;
    prepare(job, "stall", lifetime);
    // The fetch may take up to 3 seconds from here: its lifetime of 1.5 and as much again in
    // slack.
    auto started = Clock::now();
    EXPECT_EQ(fetchFeed(job), UpdateStatus::failed);
    // The client's own timers may round up; well short of the server's 30-second stall.
    EXPECT_LT(Clock::now() - started, lifetime + std::chrono::milliseconds(1500));
}

TEST(FeedFetch, CancelledOrLateJobsDoNotFetch) {
    ASSERT_TRUE(serverPresent()) << "run through feed_server.py";
    UpdateJob cancelled;
    prepare(cancelled, "good", std::chrono::seconds(5));
    // The deadline is still five seconds away, so the flag alone must stop the job.
    cancelled.cancelled = true;
    EXPECT_EQ(fetchFeed(cancelled), UpdateStatus::failed);
    UpdateJob late;
    // A lifetime of zero puts the deadline at the present moment, already reached when the fetch
    // begins.
    prepare(late, "good", std::chrono::milliseconds(0));
    EXPECT_EQ(fetchFeed(late), UpdateStatus::failed);
}

TEST(FeedFetch, RunningPlatformIsKnown) {
    auto platform = runningPlatform();
    ASSERT_TRUE(platform);
#ifdef _WIN32
    EXPECT_EQ(platform->os, "windows");
#else
    EXPECT_EQ(platform->os, "linux");
#endif
    EXPECT_EQ(platform->format, "vst3");
    EXPECT_EQ(platform->arch, "x86_64");
    EXPECT_GE(platform->osVersion[0], 1u);
}

} // namespace
} // namespace tovin::updates
