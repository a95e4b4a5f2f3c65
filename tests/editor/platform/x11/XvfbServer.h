#pragma once
// A private X server for the tests that need a display: Xvfb started once per test process on a free
// display number (it tells the number itself through -displayfd), DISPLAY pointed at it, and the
// server stopped when the process ends. Nothing of the machine's own display is touched.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

extern char** environ;

namespace tovin::test {

class XvfbServer {
public:
    // Starts the server on first use; throws when it cannot be started.
    static const std::string& display() {
        static XvfbServer server;
        return server.name;
    }

private:
    XvfbServer() {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",      "-displayfd", fd.c_str(), "-screen", "0",    "1280x1024x24",
                              "-nolisten", "tcp",        "-noreset", "-ac",     nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // The server's chatter (font path warnings) is of no interest to the tests.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (failed != 0) {
            close(fds[0]);
            throw std::runtime_error("Xvfb could not be started (package xvfb)");
        }
        std::string number;
        pollfd waiting{fds[0], POLLIN, 0};
        while (number.empty() || number.back() != '\n') {
            if (poll(&waiting, 1, 20000) <= 0) break;
            char c = 0;
            if (read(fds[0], &c, 1) != 1) break;
            number.push_back(c);
        }
        close(fds[0]);
        if (number.empty() || number.back() != '\n') throw std::runtime_error("Xvfb did not report its display");
        number.pop_back();
        name = ":" + number;
        setenv("DISPLAY", name.c_str(), 1);
    }
    ~XvfbServer() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }

    pid_t pid = -1;
    std::string name;
};

} // namespace tovin::test
