// A stand-in plug-in module for the lifetime test: it starts a check whose task then blocks on the
// server until its deadline, whatever the host does with the module meanwhile.

#include "update/Session.h"

#ifdef _WIN32
#define PROBE_EXPORT extern "C" __declspec(dllexport)
#else
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

PROBE_EXPORT bool probeStartCheck(const char* host, unsigned port, const char* authorityFile) {
    using namespace tovin::updates;
    // Kept for the process: a destroyed session would cancel, and the task would end early.
    static Session* kept = nullptr;
    kept = new Session(FeedEndpoint{host, static_cast<std::uint16_t>(port), authorityFile});
    return kept->start(UpdateRequest{"stall", {2, 0, 0}, 2, false});
}

PROBE_EXPORT bool probeCheckInFlight() { return tovin::updates::Session::checkInFlight(); }
