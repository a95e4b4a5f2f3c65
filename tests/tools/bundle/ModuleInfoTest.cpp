// moduleinfo.json: the file in the built bundle says what the module's factory says, field by field,
// and snapshots are found by the names the bundle format gives them.

#include "tools/bundle/ModuleInfo.h"


#include "pluginterfaces/base/ipluginbase.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <random>

namespace tovin::bundle {
namespace {

const std::filesystem::path bundlePath = TOVIN_TEST_BUNDLE_PATH;

// Width and height from a PNG file's header; zeros when it is not one.
std::pair<int, int> pngSize(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // 24 bytes are just enough: 8 of signature, 8 of the first chunk's length and type, then the
    // width at byte 16 and the height at byte 20.
    unsigned char header[24] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    // A file shorter than the header puts the stream in a failed state, so it gives zeros like a
    // file of another format.
    if (!file || header[1] != 'P' || header[2] != 'N' || header[3] != 'G') return {0, 0};
    // PNG stores its integers with the highest byte first, so the bytes are joined by hand to work
    // on any host. The bytes 00 00 01 3A give 256 + 58 = 314.
    auto word = [&](int at) { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
    return {word(16), word(20)};
}

nlohmann::json readModuleInfo() {
    std::ifstream file(bundlePath / "Contents" / "Resources" / "moduleinfo.json", std::ios::binary);
    // With exceptions off, a missing or malformed file parses to a discarded value. That is not an
    // object, so the caller's is_object check reports it.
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
    // The masked bit is turned into true or false first, because a JSON boolean never equals a
    // JSON number.
    EXPECT_EQ(factoryInfo["Flags"]["Unicode"], (factory.flags & Steinberg::PFactoryInfo::kUnicode) != 0);
    EXPECT_EQ(factoryInfo["Flags"]["Classes Discardable"],
              (factory.flags & Steinberg::PFactoryInfo::kClassesDiscardable) != 0);
    EXPECT_EQ(factoryInfo["Flags"]["Component Non Discardable"],
              (factory.flags & Steinberg::PFactoryInfo::kComponentNonDiscardable) != 0);
    EXPECT_EQ(info["Compatibility"], nlohmann::json::array());

    // Both sizes are asserted, not just expected, because element 0 of each list is read below.
    ASSERT_EQ(info["Classes"].size(), factory.classes.size());
    ASSERT_EQ(factory.classes.size(), 1u);
    const nlohmann::json& entry = info["Classes"][0];
    const host::ClassDescription& effect = factory.classes[0];
    // The fixed class ID, as text in the words' order, whatever the platform's byte order.
    EXPECT_EQ(entry["CID"], "C9D570FF31E048BFA2B61B81297E82F6");
    // Ties the text to the ID the factory reports, so the file, the factory and the literal must
    // all agree.
    EXPECT_EQ(entry["CID"], host::formatClassId(effect.cid));
    EXPECT_EQ(entry["Category"], effect.category);
    EXPECT_EQ(entry["Name"], effect.name);
    // A class may leave its vendor empty; the file must then carry the factory's vendor instead.
    EXPECT_EQ(entry["Vendor"], effect.vendor.empty() ? factory.vendor : effect.vendor);
    EXPECT_EQ(entry["Version"], effect.version);
    EXPECT_EQ(entry["SDKVersion"], effect.sdkVersion);
    // The factory joins the sub-categories with a bar, while the file lists them one by one:
    // "Fx|Dynamics" becomes two elements.
    EXPECT_EQ(entry["Sub Categories"], (nlohmann::json{"Fx", "Dynamics"}));
    EXPECT_EQ(effect.subCategories, "Fx|Dynamics");
    EXPECT_EQ(entry["Class Flags"], effect.classFlags);
    EXPECT_EQ(entry["Cardinality"], effect.cardinality);
    // Every snapshot listed is a picture of the bundle, of the editor's size at its scale.
    EXPECT_EQ(entry["Snapshots"].size(), TOVIN_TEST_BUNDLE_HAS_ART ? 2u : 0u);
    for (const auto& snapshot : entry["Snapshots"]) {
        // The expected size is 314 by 317 times the scale, cut to whole pixels: scale 2 asks for
        // 628 by 634.
        const double scale = snapshot["Scale Factor"].get<double>();
        const auto [width, height] = pngSize(bundlePath / snapshot["Path"].get<std::string>());
        EXPECT_EQ(width, static_cast<int>(314 * scale)) << snapshot;
        EXPECT_EQ(height, static_cast<int>(317 * scale)) << snapshot;
    }
}

TEST(ModuleInfo, SnapshotsAreFoundByTheirNamesInScaleOrder) {
    // The random number keeps runs that share the temporary folder apart.
    const std::filesystem::path bundle =
        std::filesystem::temp_directory_path() / ("moduleinfo-test-" + std::to_string(std::random_device{}()));
    const std::filesystem::path folder = bundle / "Contents" / "Resources" / "Snapshots";
    std::filesystem::create_directories(folder);
    // The SDK macro may lay out the bytes differently per platform, yet the formatted text must
    // show the four words in the order written here.
    const Steinberg::TUID tuid = INLINE_UID(0x01234567, 0x89ABCDEF, 0x00112233, 0x44556677);
    std::array<char, 16> cid{};
    std::copy(std::begin(tuid), std::end(tuid), cid.begin());
    const std::string id = host::formatClassId(cid);
    EXPECT_EQ(id, "0123456789ABCDEF0011223344556677");
    // Only the first three names count. The others fail on a scale that is no number, a zero
    // scale, the extension and another class's ID. The 2.0 file is made first, so creation order
    // differs from the expected order, and the contents are no real images, so the names alone
    // must decide.
    for (const std::string& name : {id + "_snapshot_2.0x.png", id + "_snapshot.png", id + "_snapshot_1.5x.png",
                                   id + "_snapshot_big.png", id + "_snapshot_0x.png", id + "_snapshot.jpg",
                                   std::string("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF_snapshot.png")})
        std::ofstream(folder / name) << "png";
    std::filesystem::create_directories(folder / (id + "_snapshot_3.0x.png")); // a folder, not an image

    // A name without a scale stands for 1.0. Paths are relative to the bundle and use forward
    // slashes.
    const std::vector<Snapshot> expected{{1.0, "Contents/Resources/Snapshots/" + id + "_snapshot.png"},
                                         {1.5, "Contents/Resources/Snapshots/" + id + "_snapshot_1.5x.png"},
                                         {2.0, "Contents/Resources/Snapshots/" + id + "_snapshot_2.0x.png"}};
    EXPECT_EQ(findSnapshots(bundle, cid), expected);
    // A bundle that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(findSnapshots(bundle / "absent", cid).empty());
    std::filesystem::remove_all(bundle);
}

} // namespace
} // namespace tovin::bundle
