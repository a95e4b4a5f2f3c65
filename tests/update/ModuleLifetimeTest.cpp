#include <gtest/gtest.h>

#include "tests/update/LocalFeedServer.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tovin::updates {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using StartCheck = bool (*)(const char*, unsigned, const char*);
using InFlight = bool (*)();

#ifdef _WIN32

std::wstring probePath() {
    std::string narrow = TOVIN_TEST_PROBE_PATH;
    return std::wstring(narrow.begin(), narrow.end());
}

// The host unloads the module while a check's callback is blocked on the server: the module stays
// until the callback has returned, and then goes.
TEST(ModuleLifetime, ModuleOutlivesTheHostsReferenceUntilTheCallbackReturns) {
    ASSERT_TRUE(serverPresent()) << "run through feed_server.py";
    HMODULE module = LoadLibraryW(probePath().c_str());
    ASSERT_NE(module, nullptr);
    auto start = reinterpret_cast<StartCheck>(reinterpret_cast<void*>(GetProcAddress(module, "probeStartCheck")));
    ASSERT_NE(start, nullptr);
    FeedEndpoint endpoint = localEndpoint();
    ASSERT_TRUE(start(endpoint.host.c_str(), endpoint.port, endpoint.authorityFile.c_str()));
    auto inFlight = reinterpret_cast<InFlight>(reinterpret_cast<void*>(GetProcAddress(module, "probeCheckInFlight")));
    ASSERT_NE(inFlight, nullptr);
    ASSERT_TRUE(inFlight());
    ASSERT_TRUE(FreeLibrary(module));

    EXPECT_NE(GetModuleHandleW(probePath().c_str()), nullptr) << "unloaded under a running callback";
    auto until = std::chrono::steady_clock::now() + 10s;
    while (GetModuleHandleW(probePath().c_str()) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(GetModuleHandleW(probePath().c_str()), nullptr) << "the callback's reference was never released";
}

#else

// The host closes the module while a check's thread is blocked on the server: the module stays mapped
// (it is pinned for the process), so the thread finishes on its own code.
TEST(ModuleLifetime, ModuleStaysMappedWhileItsThreadRuns) {
    ASSERT_TRUE(serverPresent()) << "run through feed_server.py";
    void* module = dlopen(TOVIN_TEST_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto start = reinterpret_cast<StartCheck>(dlsym(module, "probeStartCheck"));
    auto inFlight = reinterpret_cast<InFlight>(dlsym(module, "probeCheckInFlight"));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(inFlight, nullptr);
    FeedEndpoint endpoint = localEndpoint();
    ASSERT_TRUE(start(endpoint.host.c_str(), endpoint.port, endpoint.authorityFile.c_str()));
    ASSERT_TRUE(inFlight());
    ASSERT_EQ(dlclose(module), 0);

    void* again = dlopen(TOVIN_TEST_PROBE_PATH, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(again, nullptr) << "unmapped under a running thread";
    if (again) dlclose(again);
    // Reaching into the module is safe only because it is still mapped.
    auto until = std::chrono::steady_clock::now() + 10s;
    while (inFlight() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(inFlight());
    // The thread's last instructions after clearing the flag run on the module's code too.
    std::this_thread::sleep_for(200ms);
    EXPECT_NE(dlopen(TOVIN_TEST_PROBE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

#endif

} // namespace
} // namespace tovin::updates
