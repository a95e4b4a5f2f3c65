#pragma once
// The bundle's Contents/Resources/moduleinfo.json, which hosts read to list a plug-in without
// loading it. Made from what the built module's factory answers, so the two cannot disagree, plus
// the editor snapshots found beside it.

#include "tools/host/PluginModule.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tovin::bundle {

struct Snapshot {
    double scaleFactor = 1.0;
    std::string path; // relative to the bundle folder, forward slashes

    bool operator==(const Snapshot&) const = default;
};

// Class IDs are written as host::formatClassId gives them: 32 upper-case hexadecimal digits of the
// ID's four words, the same on every platform whatever the byte order of its 16 bytes there.

// Snapshots of one class in a bundle: Contents/Resources/Snapshots/{CID}_snapshot.png (scale 1)
// and {CID}_snapshot_{S}x.png (scale S), in ascending scale. Other files are ignored.
std::vector<Snapshot> findSnapshots(const std::filesystem::path& bundle, const std::array<char, 16>& cid);

// The document, as indented JSON. name: the bundle's name; version: the module's version.
std::string moduleInfoJson(const host::FactoryDescription& factory, const std::string& name,
                           const std::string& version, const std::filesystem::path& bundle);

} // namespace tovin::bundle
