#include "update/Session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tests/update/LocalFeedServer.h"
#include "tests/update/ManualClock.h"
#include "tests/update/ResidentMemory.h"

namespace tovin::updates {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Stands in for the editor window: a poll timer that the test ticks by hand, and what was asked of it.
struct RecordingHost final : SessionHost {
    bool refuseTimer = false;
    bool timerRunning = false;
    int statusChanges = 0;
    std::vector<std::string> opened;

    // A refusal returns false and leaves timerRunning false, so a test can tell a session that
    // polls from one that was turned down.
    bool startPollTimer(std::uint32_t timerId, std::uint32_t intervalMs) override {
        EXPECT_EQ(timerId, Session::pollTimerId);
        EXPECT_EQ(intervalMs, 75u);
        timerRunning = !refuseTimer;
        return !refuseTimer;
    }
    void stopPollTimer(std::uint32_t) override { timerRunning = false; }
    void statusChanged() override { ++statusChanges; }
    void openAddress(std::string_view address) override { opened.emplace_back(address); }
};

// A previous test's task may still be blocked on the stalling server; every test starts with none running.
void awaitNoCheck() {
    // Eight seconds reach past the 5 s deadline of a check, so a task left blocked by an earlier
    // test has time to end by itself.
    auto until = Clock::now() + 8s;
    while (Session::checkInFlight() && Clock::now() < until) std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(Session::checkInFlight()) << "a background check outlived its deadline";
}

// Ticks the poll timer (every 75 ms as the editor does, unless told) until the session leaves
// "checking"; the time it took.
Clock::duration tickUntilDone(Session& session, RecordingHost& host, Clock::duration bound = 7s,
                              Clock::duration tick = 75ms) {
    auto started = Clock::now();
    while (session.status() == UpdateStatus::checking && Clock::now() - started < bound) {
        std::this_thread::sleep_for(tick);
        EXPECT_TRUE(session.onTimer(host, Session::pollTimerId));
    }
    return Clock::now() - started;
}

// A fatal failure in SetUp keeps the test body from running, so without the server a test stops
// here with the hint instead of failing later on a status.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(serverPresent()) << "run through feed_server.py";
        awaitNoCheck();
    }
};

TEST_F(SessionTest, ShowsTheFeedsAnswer) {
    struct Case {
        const char* feed;
        UpdateStatus shown;
    } cases[] = {
        {"good", UpdateStatus::upToDate},
        {"newer", UpdateStatus::available},
        {"moved", UpdateStatus::failed},
    };
    for (const Case& c : cases) {
        // Each row starts a check of its own, which would be refused while the task of the row
        // before still runs.
        awaitNoCheck();
        Session session(localEndpoint());
        RecordingHost host;
        session.onCommand(host, Session::Command::check, requestFor(c.feed), std::nullopt);
        EXPECT_EQ(session.status(), UpdateStatus::checking) << c.feed;
        EXPECT_TRUE(host.timerRunning) << c.feed;
        tickUntilDone(session, host);
        EXPECT_EQ(session.status(), c.shown) << c.feed;
        EXPECT_FALSE(host.timerRunning) << c.feed;
        // One change on entering checking and one on leaving it; the ticks in between report
        // nothing.
        EXPECT_EQ(host.statusChanges, 2) << c.feed;
        // A stray tick after the end only stops the timer.
        EXPECT_TRUE(session.onTimer(host, Session::pollTimerId));
        EXPECT_EQ(session.status(), c.shown) << c.feed;
    }
}

// What a hostile or broken server may answer. Each refusal is shown as soon as the answer shows it,
// long before the deadline. The floods send hundreds of megabytes: a client that kept what it receives
// would grow by far more than the bound.
TEST_F(SessionTest, HostileAnswersEndInTimeAndHoldLittleMemory) {
    constexpr auto prompt = 2s;
    constexpr std::uint64_t growthBoundBytes = 20u << 20;
#ifdef _WIN32
    // WinHTTP ends the response at its last chunk and never reads the trailers: the feed before them
    // is complete and valid.
    constexpr UpdateStatus trailersShown = UpdateStatus::upToDate;
#else
    // libcurl hands every trailer line over; they pass the limit of all header bytes.
    constexpr UpdateStatus trailersShown = UpdateStatus::failed;
#endif
    struct Case {
        const char* label;
        FeedEndpoint endpoint;
        const char* feed;
        UpdateStatus shown;
        Clock::duration within;
        bool flood; // bound the peak resident memory's growth during the check
    } cases[] = {
        {"endless trailers after a chunked body", localEndpoint(), "endless-trailers", trailersShown, prompt, true},
#ifndef _WIN32
        // WinHTTP holds headers to its own limit, which the Windows client sets; wine's, which runs
        // these tests, has none, and keeps reading until the server stops.
        {"endless header lines", localEndpoint(), "header-flood", UpdateStatus::failed, prompt, true},
#endif
        {"Transfer-Encoding: gzip, chunked", localEndpoint(), "gzip-chunked", UpdateStatus::failed, prompt, false},
        {"Transfer-Encoding: chunked", localEndpoint(), "chunked", UpdateStatus::upToDate, prompt, false},
        {"redirect to another host", localEndpoint(), "elsewhere", UpdateStatus::failed, prompt, false},
        {"redirect to http://", localEndpoint(), "to-http", UpdateStatus::failed, prompt, false},
        {"expired certificate", expiredEndpoint(), "good", UpdateStatus::failed, prompt, false},
        {"TLS 1.1 only", oldTlsEndpoint(), "good", UpdateStatus::failed, prompt, false},
    };
    for (const Case& c : cases) {
        awaitNoCheck();
        restartPeak();
        auto before = residentMemory();
        ASSERT_TRUE(before) << c.label;
        Session session(c.endpoint);
        RecordingHost host;
        auto started = Clock::now();
        session.onCommand(host, Session::Command::check, requestFor(c.feed), std::nullopt);
        tickUntilDone(session, host, 7s, 10ms);
        auto took = Clock::now() - started;
        EXPECT_EQ(session.status(), c.shown) << c.label;
        EXPECT_LE(took, c.within) << c.label;
        // The task may outlive the answer shown; all it ever held counts.
        awaitNoCheck();
        auto after = residentMemory();
        ASSERT_TRUE(after) << c.label;
        std::uint64_t growth = after->peakBytes > before->currentBytes ? after->peakBytes - before->currentBytes : 0;
        if (c.flood) {
            EXPECT_LE(growth, growthBoundBytes) << c.label;
        }
        std::printf("%-40s %-8s %6.3f s  peak +%.1f MB\n", c.label, ::testing::PrintToString(session.status()).c_str(),
                    std::chrono::duration<double>(took).count(), static_cast<double>(growth) / (1 << 20));
    }
}

TEST_F(SessionTest, DownloadOpensOnlyACheckedProductPage) {
    Session session(localEndpoint());
    RecordingHost host;
    std::string page = Session::productPageAddress("varnel");
    session.onCommand(host, Session::Command::check, requestFor("newer"), std::nullopt);
    // Not yet known to be available: nothing opens.
    session.onCommand(host, Session::Command::download, requestFor("newer"), page);
    tickUntilDone(session, host);
    ASSERT_EQ(session.status(), UpdateStatus::available);

    // The update is available by now, so only the address can be the reason for a refusal: one
    // character too many, a deeper path, another site, and then no address at all.
    for (const std::string& refused :
         {page + "X", page + "/x", std::string("https://elsewhere.invalid/#/plugins/varnel")}) {
        session.onCommand(host, Session::Command::download, requestFor("newer"), refused);
    }
    session.onCommand(host, Session::Command::download, requestFor("newer"), std::nullopt);
    EXPECT_TRUE(host.opened.empty());
    session.onCommand(host, Session::Command::download, requestFor("newer"), page);
    // Comparing the whole list also shows that the accepted address was opened just once.
    EXPECT_EQ(host.opened, std::vector<std::string>{page});
}

// A server that never answers, and one that answers a byte at a time: the check shows failed at the
// first tick on or past 5 s after the start, and not a nanosecond before; the task, seeing the same
// deadline, gives up too.
TEST_F(SessionTest, AnUnfinishedAnswerShowsFailedAtTheFirstTickOnTheDeadline) {
    constexpr auto lifetime = std::chrono::nanoseconds(UpdateJob::lifetimeNs);
    for (const char* feed : {"stall", "trickle"}) {
        awaitNoCheck();
        auto clock = std::make_shared<ManualClock>();
        Session session(localEndpoint(), clock);
        RecordingHost host;
        session.onCommand(host, Session::Command::check, requestFor(feed), std::nullopt);
        ASSERT_EQ(session.status(), UpdateStatus::checking) << feed;
        clock->advance(lifetime - 1ns);
        EXPECT_TRUE(session.onTimer(host, Session::pollTimerId));
        EXPECT_EQ(session.status(), UpdateStatus::checking) << feed << ": 1 ns before the deadline";
        EXPECT_TRUE(host.timerRunning) << feed;
        clock->advance(1ns);
        EXPECT_TRUE(session.onTimer(host, Session::pollTimerId));
        EXPECT_EQ(session.status(), UpdateStatus::failed) << feed << ": at the deadline";
        EXPECT_FALSE(host.timerRunning) << feed;
        EXPECT_EQ(host.statusChanges, 2) << feed;
        EXPECT_EQ(session.poll(), UpdateStatus::idle) << feed;
    }
}

// Refused at once: failed while the session's clock has not moved at all, so not by the deadline.
TEST_F(SessionTest, NoServerListeningFailsBeforeTheDeadline) {
    Session session(closedEndpoint(), std::make_shared<ManualClock>());
    RecordingHost host;
    session.onCommand(host, Session::Command::check, requestFor("good"), std::nullopt);
    ASSERT_EQ(session.status(), UpdateStatus::checking);
    tickUntilDone(session, host);
    EXPECT_EQ(session.status(), UpdateStatus::failed);
}

TEST_F(SessionTest, OneCheckAtATimeInTheProcess) {
    Session first(localEndpoint());
    Session second(localEndpoint());
    RecordingHost firstHost;
    RecordingHost secondHost;
    first.onCommand(firstHost, Session::Command::check, requestFor("slow-good"), std::nullopt);
    ASSERT_EQ(first.status(), UpdateStatus::checking);
    second.onCommand(secondHost, Session::Command::check, requestFor("good"), std::nullopt);
    // The second session goes straight to failed without passing through checking: one status
    // change and no timer. The first one's check must carry on undisturbed.
    EXPECT_EQ(second.status(), UpdateStatus::failed);
    EXPECT_FALSE(secondHost.timerRunning);
    EXPECT_EQ(secondHost.statusChanges, 1);
    tickUntilDone(first, firstHost);
    EXPECT_EQ(first.status(), UpdateStatus::upToDate);
}

TEST_F(SessionTest, RestartWhileTheCancelledTaskRunsFails) {
    Session session(localEndpoint());
    RecordingHost host;
    session.onCommand(host, Session::Command::check, requestFor("stall"), std::nullopt);
    ASSERT_EQ(session.status(), UpdateStatus::checking);
    // reset() frees the session at once and stops its timer but does not wait for the task, which
    // goes on holding the process's single place for a check.
    session.reset(host);
    EXPECT_EQ(session.status(), UpdateStatus::idle);
    EXPECT_FALSE(host.timerRunning);
    EXPECT_EQ(session.poll(), UpdateStatus::idle);
    // The cancelled task is still blocked on the server.
    session.onCommand(host, Session::Command::check, requestFor("good"), std::nullopt);
    EXPECT_EQ(session.status(), UpdateStatus::failed);
    EXPECT_TRUE(Session::checkInFlight());
}

TEST_F(SessionTest, CheckIsIgnoredWhileChecking) {
    Session session(localEndpoint());
    RecordingHost host;
    session.onCommand(host, Session::Command::check, requestFor("slow-good"), std::nullopt);
    ASSERT_EQ(session.status(), UpdateStatus::checking);
    session.onCommand(host, Session::Command::check, requestFor("slow-good"), std::nullopt);
    EXPECT_EQ(session.status(), UpdateStatus::checking);
    EXPECT_EQ(host.statusChanges, 1);
    // A timer id that is not the session's own returns false and leaves the running check alone.
    EXPECT_FALSE(session.onTimer(host, Session::pollTimerId + 1));
    tickUntilDone(session, host);
    EXPECT_EQ(session.status(), UpdateStatus::upToDate);
}

TEST_F(SessionTest, RefusedStartsShowFailedAndLeaveNothingRunning) {
    struct Case {
        const char* label;
        UpdateRequest request;
        bool refuseTimer;
    } cases[] = {
        {"slug ending in a hyphen", UpdateRequest{"varnel-", {2, 0, 0}, 2}, false},
        {"slug with two hyphens", UpdateRequest{"var--nel", {2, 0, 0}, 2}, false},
        {"sequence 0", UpdateRequest{"good", {2, 0, 0}, 0}, false},
        {"timer refused", requestFor("slow-good"), true},
    };
    for (const Case& c : cases) {
        awaitNoCheck();
        Session session(localEndpoint());
        RecordingHost host;
        // The request in the timer row is valid, so the refused timer alone must cause the
        // failure: without ticks nothing would ever collect the answer.
        host.refuseTimer = c.refuseTimer;
        session.onCommand(host, Session::Command::check, c.request, std::nullopt);
        EXPECT_EQ(session.status(), UpdateStatus::failed) << c.label;
        // status() keeps the failure for display, while poll() finds no job left behind.
        EXPECT_EQ(session.poll(), UpdateStatus::idle) << c.label;
        EXPECT_EQ(host.statusChanges, 1) << c.label;
    }
}

TEST_F(SessionTest, SecondStartOnTheSameSessionIsRefused) {
    Session session(localEndpoint());
    ASSERT_TRUE(session.start(requestFor("slow-good")));
    EXPECT_FALSE(session.start(requestFor("slow-good")));
    session.cancel();
    // After cancel() the session is idle at once, without waiting for the slow answer.
    EXPECT_EQ(session.poll(), UpdateStatus::idle);
}

} // namespace
} // namespace tovin::updates
