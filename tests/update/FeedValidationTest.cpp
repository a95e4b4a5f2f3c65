/*
 * Checks evaluateFeed() against a table of feed texts and the status each must give. feedCases()
 * builds the texts from the shared fixtures, or writes them out where a fixture could not produce
 * the wanted form, and one test loops over them. The request and the platform are inputs too, so a
 * good feed can still fail for another build or system.
 */
#include "update/FeedValidation.h"

#include <gtest/gtest.h>

#include "tests/update/FeedFixtures.h"

namespace tovin::updates {
namespace {

using namespace testing;

// Cases are initialized in field order, so one that changes only the platform must still name its
// request.
struct FeedCase {
    const char* label;
    std::string body;
    UpdateStatus expected;
    // Without values of its own a case runs as stable 2.0.0, sequence 2, on Windows build 19045.
    UpdateRequest request = stable200();
    PlatformInfo platform = windows10();
};

std::string nested(int levels) {
    // `levels` arrays deep, counting the top-level object as the first level.
    std::string inner = "1";
    // Starts at 1 because the object is the first level: nested(9) wraps the number in 8 arrays,
    // which with the object makes 9.
    for (int i = 1; i < levels; ++i) inner = "[" + inner + "]";
    return R"({"schema":1,"product":"varnel","releases":[)" + release("stable", 2, "2,0,0", "10,0,0") +
           "],\"x\":" + inner + "}";
}

// Fills a good feed with spaces, which are allowed after the document, so that only the length
// decides. `size` must be at least the length of the good feed, or the subtraction wraps around to
// a huge count.
std::string padded(std::size_t size) {
    std::string body = goodFeed();
    body.append(size - body.size(), ' ');
    return body;
}

// A beta build at sequence 5. Its cases show that a beta build takes newer releases from either
// channel, while a stable build ignores beta ones.
UpdateRequest beta090() { return UpdateRequest{"varnel", {0, 9, 0}, 5, true}; }

std::vector<FeedCase> feedCases() {
    // The entry that matches the default request. Many failing cases put a second release behind
    // it, so that the verdict comes from the added one and not from a missing own entry.
    const std::string own = release("stable", 2, "2,0,0", "10,0,0");
    // Releases for other systems are passed over in the choice but must still be valid: a macOS
    // stable release with major 0 or a Linux one with sequence 0 fails the whole feed. Two
    // releases with the same os, format, arch and channel fail it too, as does one sequence used
    // in two channels of a platform. Number limits are tried from both sides, such as sequence
    // 4294967295 against 4294967296 and version component 999999999 against 1000000000.
    return {
        {"minimal good feed", goodFeed(), UpdateStatus::upToDate},
        {"repeated os, format, arch and channel", feed(own + "," + release("stable", 3, "2,1,0", "10,0,0")),
         UpdateStatus::failed},
        {"newer release replacing the own entry", newerFeed(), UpdateStatus::available},
        {"newer sequence without a newer version", feed(release("stable", 3, "2,0,0", "10,0,0")), UpdateStatus::failed},
        {"newer release needs a newer system, no own entry", feed(release("stable", 3, "2,1,0", "99,0,0")),
         UpdateStatus::failed},
        {"own entry needs a newer build of the system", feed(release("stable", 2, "2,0,0", "10,0,22000")),
         UpdateStatus::failed},
        {"own entry's system exactly met", feed(release("stable", 2, "2,0,0", "10,0,19045")), UpdateStatus::upToDate},
        {"unsupported beta build with a newer stable release",
         feed(release("beta", 5, "0,9,0", "10,0,22000") + "," + release("stable", 6, "2,1,0", "10,0,0")),
         UpdateStatus::available, beta090()},
        {"beta build sees a newer beta", feed(release("beta", 6, "0,9,1", "10,0,0")), UpdateStatus::available,
         beta090()},
        {"beta build listed as stable", feed(release("stable", 5, "2,0,0", "10,0,0")), UpdateStatus::failed, beta090()},
        {"own entry with another version", feed(release("stable", 2, "2,0,1", "10,0,0")), UpdateStatus::failed},
        {"beta release with major 1", feed(own + "," + release("beta", 7, "1,0,0", "10,0,0")), UpdateStatus::failed},
        {"valid beta ignored by a stable build", feed(own + "," + release("beta", 7, "0,9,1", "10,0,0")),
         UpdateStatus::upToDate},
        {"stable release with major 0", feed(own + "," + release("stable", 1, "0,9,0", "10,0,0", "macos")),
         UpdateStatus::failed},
        {"older release ignored",
         feed(release("beta", 5, "0,9,0", "10,0,0") + "," + release("stable", 3, "1,0,0", "10,0,0")),
         UpdateStatus::upToDate, beta090()},
        {"same sequence in two channels", feed(own + "," + release("beta", 2, "0,9,1", "10,0,0")),
         UpdateStatus::failed},
        {"other platforms skipped",
         feed(own + "," + release("stable", 9, "3,0,0", "10,0,0", "macos", "au", "arm64") + "," +
              release("stable", 9, "3,0,0", "5,0,0", "linux")),
         UpdateStatus::upToDate},
        {"linux entry on linux", feed(release("stable", 2, "2,0,0", "5,10,0", "linux")), UpdateStatus::upToDate,
         stable200(), linux61()},
        {"windows entry only, on linux", goodFeed(), UpdateStatus::failed, stable200(), linux61()},
        {"au on linux", feed(own + "," + release("stable", 2, "2,0,0", "5,0,0", "linux", "au")), UpdateStatus::failed},
        {"arm64 on windows", feed(own + "," + release("stable", 2, "2,0,0", "10,0,0", "windows", "vst3", "arm64")),
         UpdateStatus::failed},
        {"unknown os", feed(own + "," + release("stable", 2, "2,0,0", "1,0,0", "freebsd")), UpdateStatus::failed},
        {"unknown channel", feed(release("nightly", 2, "2,0,0", "10,0,0")), UpdateStatus::failed},
        {"no releases", feed(""), UpdateStatus::failed},
        {"sequence 0", feed(own + "," + release("stable", 0, "2,0,0", "1,0,0", "linux")), UpdateStatus::failed},
        {"largest sequence", feed(release("stable", 4294967295u, "2,1,0", "10,0,0")), UpdateStatus::available},
        {"sequence past 32 bits",
         feed(R"({"os":"windows","format":"vst3","arch":"x86_64","channel":"stable","sequence":4294967296,)"
              R"("version":[2,1,0],"min_os":[10,0,0]})"),
         UpdateStatus::failed},
        {"largest version component", feed(release("stable", 3, "999999999,0,0", "10,0,0")), UpdateStatus::available},
        {"version component too large", feed(release("stable", 3, "1000000000,0,0", "10,0,0")), UpdateStatus::failed},
        {"version of two numbers", feed(release("stable", 2, "2,0", "10,0,0")), UpdateStatus::failed},
        {"version as text", feed(release("stable", 2, "\"2\",0,0", "10,0,0")), UpdateStatus::failed},
        {"min_os past 32 bits", feed(release("stable", 2, "2,0,0", "10,0,4294967296")), UpdateStatus::failed},
        {"release with an extra key", feed(own.substr(0, own.size() - 1) + R"(,"notes":"x"})"), UpdateStatus::failed},
        {"release without min_os",
         feed(R"({"os":"windows","format":"vst3","arch":"x86_64","channel":"stable","sequence":2,"version":[2,0,0]})"),
         UpdateStatus::failed},
        {"os as a number",
         feed(R"({"os":1,"format":"vst3","arch":"x86_64","channel":"stable","sequence":2,)"
              R"("version":[2,0,0],"min_os":[10,0,0]})"),
         UpdateStatus::failed},
        {"schema 2", R"({"schema":2,"product":"varnel","releases":[)" + own + "]}", UpdateStatus::failed},
        {"schema 1.0", R"({"schema":1.0,"product":"varnel","releases":[)" + own + "]}", UpdateStatus::failed},
        {"missing top-level key", R"({"schema":1,"product":"varnel"})", UpdateStatus::failed},
        {"extra top-level key", R"({"schema":1,"product":"varnel","extra":1,"releases":[)" + own + "]}",
         UpdateStatus::failed},
        {"product in another case", R"({"schema":1,"product":"Varnel","releases":[)" + own + "]}",
         UpdateStatus::failed},
        {"releases as an object", R"({"schema":1,"product":"varnel","releases":{}})", UpdateStatus::failed},
        {"top level an array", "[" + goodFeed() + "]", UpdateStatus::failed},
        {"string of 65 bytes",
         R"({"schema":1,"product":"varnel","releases":[)" +
             release("stable", 2, "2,0,0", "10,0,0", std::string(65, 'w')) + "]}",
         UpdateStatus::failed},
        {"array of 65 elements",
         feed(own + "," +
              [] {
                  // Starts with one element and adds 64 more, which makes 65, one above what an
                  // array may hold.
                  std::string many = "[1";
                  for (int i = 1; i < 65; ++i) many += ",1";
                  return many + "]";
              }()),
         UpdateStatus::failed},
        {"nine levels of nesting", nested(9), UpdateStatus::failed},
        {"duplicate key", R"({"schema":1,"schema":1,"product":"varnel","releases":[)" + own + "]}",
         UpdateStatus::failed},
        {"null value", R"({"schema":null,"product":"varnel","releases":[)" + own + "]}", UpdateStatus::failed},
        {"negative number", R"({"schema":-1,"product":"varnel","releases":[)" + own + "]}", UpdateStatus::failed},
        {"trailing white space", goodFeed() + " \r\n\t", UpdateStatus::upToDate},
        {"trailing text", goodFeed() + " x", UpdateStatus::failed},
        {"two documents", goodFeed() + goodFeed(), UpdateStatus::failed},
        {"comment", "/* feed */" + goodFeed(), UpdateStatus::failed},
        {"truncated", goodFeed().substr(0, goodFeed().size() - 1), UpdateStatus::failed},
        {"invalid UTF-8 in a string",
         R"({"schema":1,"product":"varnel","releases":[)" + release("stable", 2, "2,0,0", "10,0,0", "windows\xC3") +
             "]}",
         UpdateStatus::failed},
        {"16384 bytes", padded(16384), UpdateStatus::upToDate},
        {"16385 bytes", padded(16385), UpdateStatus::failed},
        {"byte-order mark", "\xEF\xBB\xBF" + goodFeed(), UpdateStatus::failed},
        {"NUL byte after the document", goodFeed() + std::string(1, '\0'), UpdateStatus::failed},
        {"empty body", "", UpdateStatus::failed},
        {"request with a trailing hyphen", goodFeed(), UpdateStatus::failed, UpdateRequest{"varnel-", {2, 0, 0}, 2}},
        {"request with sequence 0", goodFeed(), UpdateStatus::failed, UpdateRequest{"varnel", {2, 0, 0}, 0}},
    };
}

TEST(FeedValidation, DecidesEveryCase) {
    // The returned vector lives until the loop ends, so the reference to each case stays valid.
    for (const FeedCase& c : feedCases()) {
        // The label names the case in a failure, and EXPECT rather than ASSERT lets the remaining
        // cases run.
        EXPECT_EQ(evaluateFeed(c.body, c.request, c.platform), c.expected) << c.label;
    }
}

} // namespace
} // namespace tovin::updates
