#include "report/platform/x11/LinkLauncher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace tovin::x11 {

namespace {

// Openers given up on before they ended; collected whenever a launch is started or polled so that
// none stays a zombie for long. UI thread only.
std::vector<pid_t>& abandoned() {
    static std::vector<pid_t> children;
    return children;
}

void collectAbandoned() noexcept {
    auto& children = abandoned();
    for (std::size_t i = 0; i < children.size();) {
        const pid_t done = waitpid(children[i], nullptr, WNOHANG);
        if (done == children[i] || (done < 0 && errno == ECHILD)) {
            children[i] = children.back();
            children.pop_back();
        } else {
            ++i;
        }
    }
}

} // namespace

LinkLauncher::Outcome LinkLauncher::start(std::string_view address) {
    collectAbandoned();
    if (child > 0 || address.empty()) return Outcome::refused;
    const std::string argument(address);

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return Outcome::refused;
    // The host's thread may block or ignore signals; the opener starts with the defaults.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = -1;
    const int failed = program.find('/') == std::string::npos
                           ? posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ)
                           : posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0 || pid <= 0) return Outcome::refused;
    child = pid;
    startedAt = std::chrono::steady_clock::now();
    return Outcome::pending;
}

LinkLauncher::Outcome LinkLauncher::poll(std::chrono::milliseconds patience) {
    collectAbandoned();
    if (child <= 0) return Outcome::refused;
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == 0) {
        if (std::chrono::steady_clock::now() - startedAt < patience) return Outcome::pending;
        abandon();
        return Outcome::opened;
    }
    child = -1;
    // A host that reaps its children itself leaves nothing to read; the start succeeded, so say so.
    if (done < 0) return Outcome::opened;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Outcome::opened : Outcome::refused;
}

void LinkLauncher::abandon() noexcept {
    if (child <= 0) return;
    try {
        abandoned().push_back(child);
    } catch (...) {}
    child = -1;
}

} // namespace tovin::x11
