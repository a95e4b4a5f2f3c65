/*
 * Builds the JSON text from a factory description and the PNG files found in the bundle.
 * moduleInfoJson makes one entry per class and calls findSnapshots for it, which matches file
 * names against the formatted class ID and lets parseScale judge what stands between prefix and
 * extension. The ordered JSON type keeps keys as they are inserted, so the order of the statements
 * is the order in the output.
 */
#include "tools/bundle/ModuleInfo.h"

#include "pluginterfaces/base/ipluginbase.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace tovin::bundle {

namespace {

constexpr std::string_view snapshotSuffix = "_snapshot";

// "Fx|Dynamics" to its parts, as hosts split the factory's field.
std::vector<std::string> splitCategories(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further bar the end of the text counts as one, so start then passes the size
        // and the loop ends. Empty parts are dropped: "Fx||EQ|" gives "Fx" and "EQ".
        const std::size_t bar = std::min(text.find('|', start), text.size());
        if (bar > start) parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    return parts;
}

// The scale a snapshot's file name gives after "{CID}_snapshot": "" is 1, "_2.0x" is 2.
bool parseScale(std::string_view rest, double& scale) {
    if (rest.empty()) {
        scale = 1.0;
        return true;
    }
    // The shortest accepted form is "_2x", so at least one character is left to parse once both
    // ends are cut off.
    if (rest.size() < 3 || rest.front() != '_' || rest.back() != 'x') return false;
    rest = rest.substr(1, rest.size() - 2);
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), scale);
    // The number must use up all the characters: "_2.0abx" fails although scale has already been
    // set to 2, so callers must look at the result first.
    return error == std::errc{} && end == rest.data() + rest.size() && scale > 0.0;
}

} // namespace

std::vector<Snapshot> findSnapshots(const std::filesystem::path& bundle, const std::array<char, 16>& cid) {
    std::vector<Snapshot> found;
    const std::filesystem::path folder = bundle / "Contents" / "Resources" / "Snapshots";
    std::error_code error;
    // With an error code instead of an exception, a bundle that has no such folder simply yields
    // an empty list.
    if (!std::filesystem::is_directory(folder, error)) return found;
    const std::string prefix = host::formatClassId(cid) + std::string(snapshotSuffix);
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || !name.starts_with(prefix) || !name.ends_with(".png")) continue;
        double scale = 1.0;
        // The 4 is the length of ".png". The prefix ends in "t" and so cannot overlap the
        // extension, which keeps the subtraction from wrapping below zero.
        const std::string_view rest = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 4);
        if (parseScale(rest, scale)) found.push_back({scale, "Contents/Resources/Snapshots/" + name});
    }
    // Directory iteration has no specified order, so the ascending scales have to be made here.
    std::sort(found.begin(), found.end(), [](const Snapshot& a, const Snapshot& b) {
        return a.scaleFactor < b.scaleFactor;
    });
    return found;
}

std::string moduleInfoJson(const host::FactoryDescription& factory, const std::string& name,
                           const std::string& version, const std::filesystem::path& bundle) {
    using Steinberg::PFactoryInfo;
    nlohmann::ordered_json document;
    document["Name"] = name;
    document["Version"] = version;
    // A braced list becomes a JSON object only while each element is a pair that starts with a
    // string; another shape would turn it into an array.
    document["Factory Info"] = {
        {"Vendor", factory.vendor},
        {"URL", factory.url},
        {"E-Mail", factory.email},
        {"Flags",
         {{"Unicode", (factory.flags & PFactoryInfo::kUnicode) != 0},
          {"Classes Discardable", (factory.flags & PFactoryInfo::kClassesDiscardable) != 0},
          {"Component Non Discardable", (factory.flags & PFactoryInfo::kComponentNonDiscardable) != 0}}},
    };
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const host::ClassDescription& info : factory.classes) {
        nlohmann::ordered_json entry;
        entry["CID"] = host::formatClassId(info.cid);
        entry["Category"] = info.category;
        entry["Name"] = info.name;
        // A class without a vendor of its own is the factory's, as hosts read it.
        entry["Vendor"] = info.vendor.empty() ? factory.vendor : info.vendor;
        entry["Version"] = info.version;
        entry["SDKVersion"] = info.sdkVersion;
        entry["Sub Categories"] = splitCategories(info.subCategories);
        entry["Class Flags"] = info.classFlags;
        entry["Cardinality"] = info.cardinality;
        // Made an array explicitly, so a class without snapshots gets [] and not null.
        nlohmann::ordered_json snapshots = nlohmann::ordered_json::array();
        for (const Snapshot& snapshot : findSnapshots(bundle, info.cid))
            snapshots.push_back({{"Scale Factor", snapshot.scaleFactor}, {"Path", snapshot.path}});
        entry["Snapshots"] = std::move(snapshots);
        list.push_back(std::move(entry));
    }
    document["Classes"] = std::move(list);
    // No class of this module replaces another one.
    document["Compatibility"] = nlohmann::ordered_json::array();
    return document.dump(2) + "\n";
}

} // namespace tovin::bundle
