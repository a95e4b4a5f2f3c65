#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/update/StatusPrinter.h"
#include "update/FeedEndpoint.h"
#include "update/UpdateJob.h"
#include "update/UpdateRequest.h"

// The local HTTPS server feed_server.py runs around these tests, as its environment describes it.
namespace tovin::updates::testing {

inline std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A file path from the server's environment as this program opens it (wine reaches the host's files
// through drive Z:).
inline std::string hostPath(const std::string& path) {
#ifdef _WIN32
    return "Z:" + path;
#else
    return path;
#endif
}

inline bool serverPresent() { return !environment("TOVIN_TEST_FEED_PORT").empty(); }

// "localhost" on the port the server's environment names, trusting the server's authority.
inline FeedEndpoint endpointAt(const char* portVariable) {
    return FeedEndpoint{"localhost", static_cast<std::uint16_t>(std::stoi(environment(portVariable))),
                        hostPath(environment("TOVIN_TEST_FEED_AUTHORITY"))};
}

inline FeedEndpoint localEndpoint() { return endpointAt("TOVIN_TEST_FEED_PORT"); }

// Nothing listens there: every connection is refused.
inline FeedEndpoint closedEndpoint() { return endpointAt("TOVIN_TEST_CLOSED_PORT"); }

// The server's answers behind a certificate that expired yesterday.
inline FeedEndpoint expiredEndpoint() { return endpointAt("TOVIN_TEST_EXPIRED_PORT"); }

// The server's answers over TLS 1.1 only.
inline FeedEndpoint oldTlsEndpoint() { return endpointAt("TOVIN_TEST_OLD_TLS_PORT"); }

// The shipped build asking for the feed `name` of the server (which names itself as the product).
inline UpdateRequest requestFor(const std::string& name) { return UpdateRequest{name, {2, 0, 0}, 2, false}; }

} // namespace tovin::updates::testing
