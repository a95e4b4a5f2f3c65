// The host driving the built bundle's effect through a whole session, as the renderer will:
// arrangement, set-up, activation, processing blocks with automation, state, and tear-down from
// any step.

#include "tools/host/ParameterChanges.h"
#include "tools/host/PluginInstance.h"
#include "tools/host/PluginModule.h"
#include "tools/host/ProcessBuffers.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Creates an instance of the first class the factory lists. Failures are recorded but do not stop
// the test here, since the function returns a value; callers must check the pointer before using
// it.
std::unique_ptr<tovin::host::PluginInstance> createEffect(tovin::host::PluginModule& module) {
    std::string error;
    tovin::host::FactoryDescription description;
    EXPECT_TRUE(tovin::host::describeFactory(module.factory(), description, error)) << error;
    if (description.classes.empty()) return nullptr;
    TUID cid;
    // TUID is a plain array and cannot be assigned, so the bytes are copied across.
    std::copy(description.classes[0].cid.begin(), description.classes[0].cid.end(), cid);
    auto instance = tovin::host::PluginInstance::create(module.factory(), cid, error);
    EXPECT_TRUE(instance) << error;
    return instance;
}

class PluginInstanceTest : public ::testing::Test {
protected:
    // A fatal failure here keeps gtest from running the test body, so the tests can dereference
    // module without checking it.
    void SetUp() override {
        std::string error;
        module = tovin::host::PluginModule::load(TOVIN_TEST_BUNDLE_PATH, error);
        ASSERT_TRUE(module) << error;
    }

    std::unique_ptr<tovin::host::PluginModule> module;
};

// Follows the call order the plug-in interface asks for: initialise, arrange the buses, set up
// while inactive, activate, process, then undo the steps in reverse. The instance is local, so it
// is gone before the fixture releases the module.
template <typename Sample>
void runSession(tovin::host::PluginModule& module, int32 processMode) {
    constexpr int32 blockSize = 256;
    constexpr int32 blocks = 8;
    auto instance = createEffect(module);
    ASSERT_TRUE(instance);
    constexpr int32 sampleSize = tovin::host::ProcessBuffers<Sample>::symbolicSampleSize;
    ASSERT_EQ(instance->initialize(), kResultOk);
    ASSERT_EQ(instance->setBusArrangements(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultOk);
    ASSERT_EQ(instance->setupProcessing(processMode, sampleSize, blockSize, 48000.0), kResultOk);
    ASSERT_EQ(instance->setActive(true), kResultOk);
    instance->setProcessing(true);

    tovin::host::ProcessBuffers<Sample> buffers(2, 2, blockSize);
    tovin::host::ParameterChanges changes;
    for (int32 block = 0; block < blocks; ++block) {
        for (int32 c = 0; c < 2; ++c) {
            auto in = buffers.input(c);
            // The sample position counts on across blocks, so the sine has no jump at a block
            // edge. Adding c shifts the second channel by one radian, which makes the two channels
            // differ.
            for (int32 i = 0; i < blockSize; ++i)
                in[i] = Sample(0.25 * std::sin(0.05 * (block * blockSize + i) + c));
        }
        changes.clear();
        int32 index = 0;
        // Each block has one point at sample 128 for parameter 1, rising from 0.25 in block 0 to
        // 0.25 + 0.05 * 7 = 0.60 in block 7. That last value is what the controller must show
        // after the loop.
        changes.addParameterData(1, index)->addPoint(blockSize / 2, 0.25 + 0.05 * block, index);
        ProcessData& data = buffers.prepare(blockSize, processMode, &changes);
        ASSERT_EQ(instance->process(data), kResultOk) << "block " << block;
        for (int32 c = 0; c < 2; ++c) {
            for (Sample s : buffers.output(c)) ASSERT_TRUE(std::isfinite(s)) << "block " << block;
        }
    }
    // The automation the processor applied reaches the controller side.
    EXPECT_NEAR(instance->controller()->getParamNormalized(1), 0.25 + 0.05 * (blocks - 1), 1e-12);

    std::vector<std::uint8_t> state;
    ASSERT_EQ(instance->getState(state), kResultOk);
    // Pins the size of the saved state, so a change to its layout shows up here.
    EXPECT_EQ(state.size(), 20u);
    EXPECT_EQ(instance->setProcessing(false), kResultOk);
    EXPECT_EQ(instance->setActive(false), kResultOk);
    EXPECT_EQ(instance->terminate(), kResultOk);
}

TEST_F(PluginInstanceTest, RunsAnOfflineSessionIn32BitSamples) { runSession<float>(*module, kOffline); }

TEST_F(PluginInstanceTest, RunsAnOfflineSessionIn64BitSamples) { runSession<double>(*module, kOffline); }

TEST_F(PluginInstanceTest, RunsARealtimeSession) { runSession<float>(*module, kRealtime); }

TEST_F(PluginInstanceTest, TearsDownFromAnyStepAndGivesBackTheHostObjects) {
    // Each round goes one step further: 0 only creates the instance, 2 also initialises it and
    // sets up processing, and 4 gets as far as processing.
    for (int stopAfter = 0; stopAfter <= 4; ++stopAfter) {
        auto instance = createEffect(*module);
        ASSERT_TRUE(instance);
        // These references are taken before the instance is destroyed, so that both host objects
        // outlive it and their counts can still be read.
        IPtr<tovin::host::HostContext> context = instance->hostContext();
        IPtr<tovin::host::ComponentHandler> handler = instance->handler();
        // Elements of a braced list are evaluated from left to right, so the calls run in session
        // order. Steps beyond stopAfter are not called and count as successful.
        const tresult results[] = {
            stopAfter >= 1 ? instance->initialize() : kResultOk,
            stopAfter >= 2 ? instance->setupProcessing(kRealtime, kSample32, 512, 44100.0) : kResultOk,
            stopAfter >= 3 ? instance->setActive(true) : kResultOk,
            stopAfter >= 4 ? instance->setProcessing(true) : kResultOk,
        };
        for (tresult result : results) ASSERT_EQ(result, kResultOk) << "stopped after step " << stopAfter;
        // No deactivation or terminate call comes first: destroying the instance has to unwind
        // from whichever step was reached.
        instance.reset();
        // Only our own references remain once the plug-in is gone.
        EXPECT_EQ(context->references(), 1u) << "stopped after step " << stopAfter;
        EXPECT_EQ(handler->references(), 1u) << "stopped after step " << stopAfter;
    }
}

TEST(PluginModuleLoad, ReportsWhatIsMissing) {
    struct Case {
        const char* label;
        std::string path;
    };
    const Case cases[] = {
        {"no such path", std::string(TOVIN_TEST_BUNDLE_PATH) + ".absent"},
        {"empty path", ""},
    };
    // An empty path must be reported with the same message as a path that does not exist.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(tovin::host::PluginModule::load(c.path, error), nullptr) << c.label;
        EXPECT_NE(error.find("no module binary"), std::string::npos) << c.label << ": " << error;
    }
}

TEST(PluginModuleLoad, LoadsTheFileNamedByARelativePath) {
    // The binary by its bare name, from its own folder: the system's library search must not be asked.
    std::string error;
    std::filesystem::path binary;
    {
        // This first load only finds out where the binary lies. The scope releases the module
        // before the second load, which goes by the bare name.
        const auto module = tovin::host::PluginModule::load(TOVIN_TEST_BUNDLE_PATH, error);
        ASSERT_TRUE(module) << error;
        binary = module->platform().binaryPath();
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(binary.parent_path());
    const auto module = tovin::host::PluginModule::load(binary.filename().string(), error);
    // The current folder belongs to the whole process, so it is put back before the assertion,
    // which could otherwise leave the test early and affect later ones.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(module) << error;
    // The bare name must resolve to the same path that loading the bundle gave.
    EXPECT_EQ(std::filesystem::path(module->platform().binaryPath()), binary);
    tovin::host::FactoryDescription description;
    EXPECT_TRUE(tovin::host::describeFactory(module->factory(), description, error)) << error;
}

} // namespace
