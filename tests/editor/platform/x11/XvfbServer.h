#pragma once
// A private X server for the tests that need a display: Xvfb started once per test process on a free
// display number (it tells the number itself through -displayfd), DISPLAY pointed at it, and the
// server stopped when the process ends. Nothing of the machine's own display is touched.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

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
        const pid_t parent = getpid();
        pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            // The server goes with the test process, however that ends (a crash, a timeout's kill).
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(1);
            close(fds[0]);
            // Its chatter (font path warnings) is of no interest, and it must hold no pipe of the runner.
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execvp("Xvfb", const_cast<char* const*>(argv));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd waiting{fds[0], POLLIN, 0};
        while (number.empty() || number.back() != '\n') {
            if (poll(&waiting, 1, 20000) <= 0) break;
            char c = 0;
            if (read(fds[0], &c, 1) != 1) break;
            number.push_back(c);
        }
        close(fds[0]);
        if (number.empty() || number.back() != '\n')
            throw std::runtime_error("Xvfb did not start or report its display (package xvfb)");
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
