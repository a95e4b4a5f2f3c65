// The factory of the built bundle as a host sees it: its information, the one class it offers,
// and instance creation, including the answers to bad requests.

#include "module/ClassId.h"
#include "tools/host/PluginModule.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace Steinberg;

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = tovin::host::PluginModule::load(TOVIN_TEST_BUNDLE_PATH, error);
        ASSERT_TRUE(module) << error;
        factory = module->factory();
    }

    // Keeps the library loaded for as long as the factory pointer below is used.
    std::unique_ptr<tovin::host::PluginModule> module;
    // Borrowed from the module: the fixture never releases it, so a test must give back each
    // reference it adds.
    IPluginFactory* factory = nullptr;
};

// The narrow and the Unicode class descriptions are both compared with this one value, so the two
// forms cannot drift apart unnoticed.
tovin::host::ClassDescription expectedClass() {
    tovin::host::ClassDescription expected;
    // A class id is raw bytes that may include zeros, so it is copied by size and not as a string.
    std::memcpy(expected.cid.data(), tovin::effectClassId, expected.cid.size());
    // The same class is checked against PClassInfo::kManyInstances in the version-one test below.
    expected.cardinality = 0x7FFFFFFF;
    expected.category = "Audio Module Class";
    expected.name = "Tovin Varnel";
    expected.classFlags = 0;
    expected.subCategories = "Fx|Dynamics";
    // The class entry leaves its vendor empty; the name "Tovin" is expected only in the factory's
    // own information.
    expected.vendor = "";
    expected.version = "2.0.0";
    expected.sdkVersion = "VST 3.8.1";
    return expected;
}

TEST_F(FactoryTest, DescribesTheMakerAndExactlyOneEffectClass) {
    tovin::host::FactoryDescription description;
    std::string error;
    ASSERT_TRUE(tovin::host::describeFactory(factory, description, error)) << error;

    EXPECT_EQ(description.vendor, "Tovin");
    EXPECT_EQ(description.url, TOVIN_TEST_VENDOR_URL);
    EXPECT_EQ(description.email, "");
    EXPECT_EQ(description.flags, 16);
    EXPECT_TRUE(description.hasFactory2);
    EXPECT_TRUE(description.hasFactory3);
    // Ties the build's version setting to the literal in expectedClass, so a version change has to
    // update both.
    EXPECT_EQ(std::string(TOVIN_TEST_VERSION), "2.0.0");

    ASSERT_EQ(description.classes.size(), 1u);
    EXPECT_EQ(description.classes[0], expectedClass());
    // The Unicode form carries the same values.
    ASSERT_EQ(description.unicodeClasses.size(), 1u);
    EXPECT_EQ(description.unicodeClasses[0], expectedClass());
}

TEST_F(FactoryTest, VersionOneClassInfoCarriesTheCommonFields) {
    PClassInfo info;
    ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
    EXPECT_EQ(std::memcmp(info.cid, tovin::effectClassId, sizeof(TUID)), 0);
    EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.name, "Tovin Varnel");
}

TEST_F(FactoryTest, ClassInfoQueriesRejectBadIndicesAndNullOutputs) {
    // IPluginFactory3 extends the two older factory interfaces, so one pointer reaches all three
    // query methods. The smart pointer gives its reference back at the end of the test.
    FUnknownPtr<IPluginFactory3> factory3(factory);
    ASSERT_TRUE(factory3);
    PClassInfo info1;
    PClassInfo2 info2;
    PClassInfoW infoW;
    // With one class, index 0 is the only valid one: -1 lies just below the range and 1 just past
    // its end.
    for (int32 index : {-1, 1, 1000}) {
        EXPECT_EQ(factory3->getClassInfo(index, &info1), kInvalidArgument) << index;
        EXPECT_EQ(factory3->getClassInfo2(index, &info2), kInvalidArgument) << index;
        EXPECT_EQ(factory3->getClassInfoUnicode(index, &infoW), kInvalidArgument) << index;
    }
    // Index 0 is valid, so the null output alone must cause the refusal here.
    EXPECT_EQ(factory3->getClassInfo(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory3->getClassInfo2(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory3->getClassInfoUnicode(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory3->getFactoryInfo(nullptr), kInvalidArgument);
}

TEST_F(FactoryTest, CreatesTheEffectWithEveryInterfaceOfOneObject) {
    struct Case {
        const char* label;
        // TUID is an array type, which cannot be copied from another array in an initialiser, so
        // the case refers to the interface's own id.
        const TUID& iid;
    };
    const Case cases[] = {
        {"IComponent", Vst::IComponent::iid},
        {"IAudioProcessor", Vst::IAudioProcessor::iid},
        {"IEditController", Vst::IEditController::iid},
        {"FUnknown", FUnknown::iid},
    };
    for (const Case& c : cases) {
        void* object = nullptr;
        ASSERT_EQ(factory->createInstance(tovin::effectClassId, c.iid, &object), kResultOk) << c.label;
        ASSERT_NE(object, nullptr) << c.label;
        // Every interface here derives from FUnknown and starts with its methods, so the pointer
        // can be counted through FUnknown whichever interface was asked for.
        auto* unknown = static_cast<FUnknown*>(object);
        // The caller holds the only reference.
        EXPECT_EQ(unknown->addRef(), 2u) << c.label;
        // Takes back the extra reference, 2 to 1. The release below then drops the caller's own,
        // and its 0 shows that nothing else kept the object.
        unknown->release();
        EXPECT_EQ(unknown->release(), 0u) << c.label;
    }
}

TEST_F(FactoryTest, CreateInstanceAnswersBadRequestsWithoutAnObject) {
    const TUID unknownClass = INLINE_UID(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF);
    const TUID unknownInterface = INLINE_UID(0x76543210, 0xFEDCBA98, 0x76543210, 0xFEDCBA98);
    struct Case {
        const char* label;
        // Plain pointers instead of TUID references, so that a case can pass null for either id.
        const char* cid;
        const char* iid;
        tresult expected;
    };
    const Case cases[] = {
        {"unknown class", unknownClass, Vst::IComponent::iid, kNoInterface},
        {"unknown interface", tovin::effectClassId, unknownInterface, kNoInterface},
        {"null class", nullptr, Vst::IComponent::iid, kInvalidArgument},
        {"null interface", tovin::effectClassId, nullptr, kInvalidArgument},
    };
    for (const Case& c : cases) {
        // Starts as a non-null dummy, so the null check below proves that the call cleared the
        // output and did not merely leave it alone. The dummy is never dereferenced.
        void* object = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(factory->createInstance(c.cid, c.iid, &object), c.expected) << c.label;
        EXPECT_EQ(object, nullptr) << c.label;
    }
    // With no output to clear, only the result can be checked.
    EXPECT_EQ(factory->createInstance(tovin::effectClassId, Vst::IComponent::iid, nullptr), kInvalidArgument);
}

TEST_F(FactoryTest, AnswersItsOwnInterfacesOnly) {
    for (const FUID* iid : {&FUnknown::iid, &IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid}) {
        void* object = nullptr;
        ASSERT_EQ(factory->queryInterface(*iid, &object), kResultOk);
        EXPECT_NE(object, nullptr);
        // A successful query adds a reference; without this release the shared factory's count
        // would grow with each round.
        static_cast<FUnknown*>(object)->release();
    }
    void* object = reinterpret_cast<void*>(0x1);
    // IComponent belongs to the objects the factory creates, not to the factory itself, so the
    // query must fail and clear the output.
    EXPECT_EQ(factory->queryInterface(Vst::IComponent::iid, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
}

} // namespace
