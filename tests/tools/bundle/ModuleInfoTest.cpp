// moduleinfo.json: the file in the built bundle says what the module's factory says, field by field,
// and snapshots are found by the names the bundle format gives them.

#include "tools/bundle/ModuleInfo.h"

#include "module/ClassId.h"

#include "pluginterfaces/base/ipluginbase.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <random>

namespace tovin::bundle {
namespace {

const std::filesystem::path bundlePath = TOVIN_TEST_BUNDLE_PATH;

nlohmann::json readModuleInfo() {
    std::ifstream file(bundlePath / "Contents" / "Resources" / "moduleinfo.json", std::ios::binary);
    return nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
}

TEST(ModuleInfo, TheBuiltBundleDescribesItsFactory) {
    const nlohmann::json info = readModuleInfo();
    ASSERT_TRUE(info.is_object()) << "no readable moduleinfo.json in " << bundlePath;

    std::string error;
    const auto module = host::PluginModule::load(bundlePath.string(), error);
    ASSERT_TRUE(module) << error;
    host::FactoryDescription factory;
    ASSERT_TRUE(host::describeFactory(module->factory(), factory, error)) << error;

    EXPECT_EQ(info["Name"], "Tovin Varnel");
    EXPECT_EQ(info["Version"], TOVIN_TEST_VERSION);
    const nlohmann::json& factoryInfo = info["Factory Info"];
    EXPECT_EQ(factoryInfo["Vendor"], factory.vendor);
    EXPECT_EQ(factoryInfo["URL"], factory.url);
    EXPECT_EQ(factoryInfo["E-Mail"], factory.email);
    EXPECT_EQ(factoryInfo["Flags"]["Unicode"], (factory.flags & Steinberg::PFactoryInfo::kUnicode) != 0);
    EXPECT_EQ(factoryInfo["Flags"]["Classes Discardable"],
              (factory.flags & Steinberg::PFactoryInfo::kClassesDiscardable) != 0);
    EXPECT_EQ(factoryInfo["Flags"]["Component Non Discardable"],
              (factory.flags & Steinberg::PFactoryInfo::kComponentNonDiscardable) != 0);
    EXPECT_EQ(info["Compatibility"], nlohmann::json::array());

    ASSERT_EQ(info["Classes"].size(), factory.classes.size());
    ASSERT_EQ(factory.classes.size(), 1u);
    const nlohmann::json& entry = info["Classes"][0];
    const host::ClassDescription& effect = factory.classes[0];
    std::array<char, 16> fixedId{};
    std::copy(std::begin(effectClassId), std::end(effectClassId), fixedId.begin());
    EXPECT_EQ(entry["CID"], classIdText(fixedId)) << "the fixed class ID";
    EXPECT_EQ(entry["CID"], classIdText(effect.cid));
    EXPECT_EQ(entry["Category"], effect.category);
    EXPECT_EQ(entry["Name"], effect.name);
    EXPECT_EQ(entry["Vendor"], effect.vendor.empty() ? factory.vendor : effect.vendor);
    EXPECT_EQ(entry["Version"], effect.version);
    EXPECT_EQ(entry["SDKVersion"], effect.sdkVersion);
    EXPECT_EQ(entry["Sub Categories"], (nlohmann::json{"Fx", "Dynamics"}));
    EXPECT_EQ(effect.subCategories, "Fx|Dynamics");
    EXPECT_EQ(entry["Class Flags"], effect.classFlags);
    EXPECT_EQ(entry["Cardinality"], effect.cardinality);
    // Every snapshot listed is a file of the bundle.
    for (const auto& snapshot : entry["Snapshots"])
        EXPECT_TRUE(std::filesystem::is_regular_file(bundlePath / snapshot["Path"].get<std::string>())) << snapshot;
}

TEST(ModuleInfo, SnapshotsAreFoundByTheirNamesInScaleOrder) {
    const std::filesystem::path bundle =
        std::filesystem::temp_directory_path() / ("moduleinfo-test-" + std::to_string(std::random_device{}()));
    const std::filesystem::path folder = bundle / "Contents" / "Resources" / "Snapshots";
    std::filesystem::create_directories(folder);
    const std::array<char, 16> cid{'\x01', '\x23', '\x45', '\x67', '\x89', '\xAB', '\xCD', '\xEF',
                                   '\x00', '\x11', '\x22', '\x33', '\x44', '\x55', '\x66', '\x77'};
    const std::string id = classIdText(cid);
    EXPECT_EQ(id, "0123456789ABCDEF0011223344556677");
    for (const std::string& name : {id + "_snapshot_2.0x.png", id + "_snapshot.png", id + "_snapshot_1.5x.png",
                                   id + "_snapshot_big.png", id + "_snapshot_0x.png", id + "_snapshot.jpg",
                                   std::string("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF_snapshot.png")})
        std::ofstream(folder / name) << "png";
    std::filesystem::create_directories(folder / (id + "_snapshot_3.0x.png")); // a folder, not an image

    const std::vector<Snapshot> expected{{1.0, "Contents/Resources/Snapshots/" + id + "_snapshot.png"},
                                         {1.5, "Contents/Resources/Snapshots/" + id + "_snapshot_1.5x.png"},
                                         {2.0, "Contents/Resources/Snapshots/" + id + "_snapshot_2.0x.png"}};
    EXPECT_EQ(findSnapshots(bundle, cid), expected);
    EXPECT_TRUE(findSnapshots(bundle / "absent", cid).empty());
    std::filesystem::remove_all(bundle);
}

} // namespace
} // namespace tovin::bundle
