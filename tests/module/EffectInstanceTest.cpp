// Instances of the bundle's effect class through the real interfaces: a second initialisation after
// terminate starts from clean lists, and the fresh state round-trips.

#include "module/ClassId.h"
#include "tools/host/PluginInstance.h"
#include "tools/host/PluginModule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Every test gets its own loaded module and an instance that has not been initialised yet. The
// tests call initialize themselves, so they can also look at the state before it.
class EffectInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = tovin::host::PluginModule::load(TOVIN_TEST_BUNDLE_PATH, error);
        ASSERT_TRUE(module) << error;
        instance = tovin::host::PluginInstance::create(module->factory(), tovin::effectClassId, error);
        ASSERT_TRUE(instance) << error;
    }

    // The instance has to go while the module that holds its code is still loaded; the module
    // follows when the fixture's members are destroyed.
    void TearDown() override { instance.reset(); }

    // The label says at which stage a count was wrong. The assertion on the controller leaves only
    // this helper, so the calling test carries on after it.
    void expectBusesAndParameters(const char* when) {
        IComponent* component = instance->component();
        EXPECT_EQ(component->getBusCount(kAudio, kInput), 1) << when;
        EXPECT_EQ(component->getBusCount(kAudio, kOutput), 1) << when;
        EXPECT_EQ(component->getBusCount(kEvent, kInput), 0) << when;
        ASSERT_NE(instance->controller(), nullptr) << when;
        EXPECT_EQ(instance->controller()->getParameterCount(), 2) << when;
    }

    // Declared before the instance, so it is destroyed after it.
    std::unique_ptr<tovin::host::PluginModule> module;
    std::unique_ptr<tovin::host::PluginInstance> instance;
};

TEST_F(EffectInstanceTest, IsItsOwnControllerAndTerminateThenInitializeDoesNotDuplicate) {
    EXPECT_TRUE(instance->singleComponent());
    ASSERT_EQ(instance->initialize(), kResultOk);
    expectBusesAndParameters("first initialize");
    // A second initialize without terminate is refused and changes nothing.
    EXPECT_EQ(instance->component()->initialize(instance->hostContext()), kResultFalse);
    expectBusesAndParameters("refused initialize");

    ASSERT_EQ(instance->terminate(), kResultOk);
    // Terminate has to empty both lists. If it left them filled and the next initialize added to
    // them, the checks below would see two buses per direction and four parameters.
    EXPECT_EQ(instance->component()->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(instance->controller()->getParameterCount(), 0);

    ASSERT_EQ(instance->initialize(), kResultOk);
    expectBusesAndParameters("second initialize");
}

TEST_F(EffectInstanceTest, KeepsTheHostContextOnlyWhileInitialized) {
    tovin::host::HostContext* context = instance->hostContext();
    // The count is compared with this starting value, not with a fixed number, because the host
    // may hold references of its own.
    const uint32 before = context->references();
    ASSERT_EQ(instance->initialize(), kResultOk);
    // How many references the plug-in takes while initialised is left open; only the return to the
    // starting value is exact.
    EXPECT_GT(context->references(), before);
    ASSERT_EQ(instance->terminate(), kResultOk);
    EXPECT_EQ(context->references(), before);
}

TEST_F(EffectInstanceTest, FreshStateIsTwentyBytesAndRestores) {
    ASSERT_EQ(instance->initialize(), kResultOk);
    std::vector<std::uint8_t> fresh;
    ASSERT_EQ(instance->getState(fresh), kResultOk);
    // Spelled out byte by byte, so a changed layout or default shows here even when saving and
    // restoring still agree with each other.
    const std::vector<std::uint8_t> expected = {0x54, 0x56, 0x42, 0x31, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F};
    EXPECT_EQ(fresh, expected);

    IEditController* controller = instance->controller();
    // Both values differ from the fresh ones, 0.5 and 0.0, and are exact in binary, so the
    // comparisons below need no tolerance.
    ASSERT_EQ(controller->setParamNormalized(1, 0.75), kResultOk);
    ASSERT_EQ(controller->setParamNormalized(0, 1.0), kResultOk);
    std::vector<std::uint8_t> changed;
    ASSERT_EQ(instance->getState(changed), kResultOk);
    EXPECT_NE(changed, fresh);

    ASSERT_EQ(instance->setState(fresh), kResultOk);
    EXPECT_EQ(controller->getParamNormalized(1), 0.5);
    EXPECT_EQ(controller->getParamNormalized(0), 0.0);
    std::vector<std::uint8_t> again;
    ASSERT_EQ(instance->getState(again), kResultOk);
    EXPECT_EQ(again, fresh);

    // The controller's side takes the same record.
    ASSERT_EQ(instance->setComponentState(changed), kResultOk);
    // setState has just put the parameters back to 0.5 and 0.0, so these values can only have come
    // from the record passed to setComponentState.
    EXPECT_EQ(controller->getParamNormalized(1), 0.75);
    EXPECT_EQ(controller->getParamNormalized(0), 1.0);
}

} // namespace
