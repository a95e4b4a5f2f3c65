// The built bundle, loaded the way a host loads it: its exports, entry counting, and the factory's
// lifetime across releases.

#include "tools/host/PluginModule.h"

#include "pluginterfaces/base/ipluginbase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Steinberg;
using GetFactoryFunction = IPluginFactory*(PLUGIN_API*)();

std::unique_ptr<tovin::host::PlatformModule> openBundle() {
    std::string error;
    auto binary = tovin::host::PlatformModule::open(TOVIN_TEST_BUNDLE_PATH, error);
    EXPECT_TRUE(binary) << error;
    return binary;
}

TEST(ModuleEntry, ExportsOnlyTheEntryPoints) {
    auto binary = openBundle();
    ASSERT_TRUE(binary);
    EXPECT_NE(binary->symbol("GetPluginFactory"), nullptr);
    // The loader finds the platform's entry and exit by name; they fail if either is missing.
    EXPECT_TRUE(binary->enter());
    EXPECT_TRUE(binary->exit());
    // Internal code (our own, the SDK's, the standard library's) stays hidden from the host.
    for (const char* hidden :
         {"_ZN5tovin6Effect14createInstanceEPv", "_ZN5tovin13PluginFactory14createInstanceEPKcS2_PPv",
          "_ZN9Steinberg7FObject12addDependentEPNS_10IDependentE"}) {
        EXPECT_EQ(binary->symbol(hidden), nullptr) << hidden;
    }
}

TEST(ModuleEntry, EntriesAndExitsAreCountedAndAnUnmatchedExitFails) {
    auto binary = openBundle();
    ASSERT_TRUE(binary);
    EXPECT_TRUE(binary->enter());
    EXPECT_TRUE(binary->enter());
    EXPECT_TRUE(binary->exit());
    EXPECT_TRUE(binary->exit());
    EXPECT_FALSE(binary->exit());
    // Back to balanced: the entry that matches the stray exit succeeds without running the set-up.
    EXPECT_TRUE(binary->enter());
}

TEST(ModuleEntry, SecondFactoryRequestSharesTheFactoryAndAddsOneReference) {
    auto binary = openBundle();
    ASSERT_TRUE(binary);
    ASSERT_TRUE(binary->enter());
    auto getFactory = reinterpret_cast<GetFactoryFunction>(binary->symbol("GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);

    IPluginFactory* first = getFactory();
    ASSERT_NE(first, nullptr);
    IPluginFactory* second = getFactory();
    EXPECT_EQ(second, first);
    // Two references are out; addRef reports the new count.
    EXPECT_EQ(first->addRef(), 3u);
    EXPECT_EQ(first->release(), 2u);
    EXPECT_EQ(second->release(), 1u);
    EXPECT_EQ(first->release(), 0u);
    EXPECT_TRUE(binary->exit());
}

TEST(ModuleEntry, FactoryRequestAfterTheLastReleaseBuildsAWorkingFactory) {
    auto binary = openBundle();
    ASSERT_TRUE(binary);
    ASSERT_TRUE(binary->enter());
    auto getFactory = reinterpret_cast<GetFactoryFunction>(binary->symbol("GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);

    for (int round = 0; round < 3; ++round) {
        IPluginFactory* factory = getFactory();
        ASSERT_NE(factory, nullptr) << "round " << round;
        // A factory handed out after the previous one died has exactly the caller's reference.
        EXPECT_EQ(factory->addRef(), 2u) << "round " << round;
        EXPECT_EQ(factory->release(), 1u);
        EXPECT_EQ(factory->countClasses(), 1) << "round " << round;
        EXPECT_EQ(factory->release(), 0u);
    }
    EXPECT_TRUE(binary->exit());
}

TEST(ModuleEntry, HostLoaderReportsAMissingBundle) {
    std::string error;
    EXPECT_EQ(tovin::host::PluginModule::load(std::string(TOVIN_TEST_BUNDLE_PATH) + ".missing", error), nullptr);
    EXPECT_FALSE(error.empty());
}

} // namespace
