// Handing links to the desktop's opener: the address reaches it as one untouched argument, its exit
// status decides success, and an opener that cannot start or stays busy is handled without a hang.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "report/platform/x11/DesktopShell.h"
#include "report/platform/x11/LinkLauncher.h"

namespace tovin::x11 {
namespace {

namespace fs = std::filesystem;

// A stand-in opener: writes its argument count and arguments, one a line, then exits as told.
class FakeOpener {
public:
    explicit FakeOpener(const std::string& behaviour) {
        dir = fs::temp_directory_path() / ("tovin-opener-" + std::to_string(getpid()) + "-" + std::to_string(next++));
        fs::create_directories(dir);
        program = (dir / "opener").string();
        std::ofstream script(program);
        // The opener's output goes nowhere, so one left running holds no pipe of the test runner.
        script << "#!/bin/sh\nexec >/dev/null 2>&1\n"
               << "printf '%s\\n' \"$#\" > '" << (dir / "args").string() << ".tmp'\n"
               << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << (dir / "args").string() << ".tmp'; done\n"
               << "mv '" << (dir / "args").string() << ".tmp' '" << (dir / "args").string() << "'\n"
               << behaviour << "\n";
        script.close();
        chmod(program.c_str(), 0755);
    }
    ~FakeOpener() { fs::remove_all(dir); }

    // Waits until the opener has written its arguments (it runs as its own process).
    bool waitStarted() const {
        for (int i = 0; i < 400 && !fs::exists(dir / "args"); ++i) usleep(5000);
        return fs::exists(dir / "args");
    }

    std::string arguments() const {
        std::ifstream in(dir / "args");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::string program;

private:
    fs::path dir;
    static inline int next = 0;
};

TEST(DesktopShell, PassesTheAddressAsOneArgumentNoShellReads) {
    FakeOpener opener("exit 0");
    DesktopShell shell(opener.program);
    const std::string tricky = "https://example.invalid/report/?a=1&b=$(touch pwned); rm -rf ~ `id` \"q\" 'x' |y";
    ASSERT_TRUE(shell.open(tricky));
    EXPECT_EQ(opener.arguments(), "1\n" + tricky + "\n");
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST(DesktopShell, AnswersFromTheOpenersExitStatus) {
    struct Case {
        const char* behaviour;
        bool opened;
    };
    const Case cases[] = {
        {"exit 0", true},      {"exit 3", false}, // no program for the link
        {"exit 4", false},                        // the program failed
        {"kill -9 $$", false}, {"sleep 5", true}, // still busy after the wait: it took the link
    };
    for (const Case& c : cases) {
        FakeOpener opener(c.behaviour);
        DesktopShell shell(opener.program, std::chrono::milliseconds(300));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(shell.open("mailto:support@example.invalid"), c.opened) << c.behaviour;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.behaviour;
    }
}

TEST(DesktopShell, AMissingOpenerIsARefusal) {
    DesktopShell absolute("/nonexistent/opener");
    EXPECT_FALSE(absolute.open("https://example.invalid/"));
    DesktopShell searched("tovin-no-such-opener");
    EXPECT_FALSE(searched.open("https://example.invalid/"));
}

TEST(LinkLauncher, OneLaunchAtATime) {
    FakeOpener opener("sleep 5");
    LinkLauncher launcher(opener.program);
    ASSERT_EQ(launcher.start("https://example.invalid/a"), LinkLauncher::Outcome::pending);
    EXPECT_EQ(launcher.start("https://example.invalid/b"), LinkLauncher::Outcome::refused);
    ASSERT_TRUE(opener.waitStarted());
    EXPECT_EQ(launcher.poll(std::chrono::milliseconds(0)), LinkLauncher::Outcome::opened);
    EXPECT_FALSE(launcher.pending());
    EXPECT_EQ(launcher.start(""), LinkLauncher::Outcome::refused) << "an empty address is no link";
}

} // namespace
} // namespace tovin::x11
