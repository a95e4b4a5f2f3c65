/*
 * Builds the ordered list of paths where a bundle may lie, picks the first that exists, and words
 * the failure when none does. Handing one list to both the pick and the message keeps the two in
 * step.
 */
#include "tools/render/PluginSearch.h"

#include <filesystem>
#include <system_error>

namespace tovin::render {

std::vector<std::string> PluginSearch::places(const std::string& programFolder, const std::string& home,
                                              const std::string& bundleName) {
    std::vector<std::string> found;
    const std::filesystem::path name(bundleName);
    if (!programFolder.empty()) found.push_back((std::filesystem::path(programFolder) / name).string());
    if (!home.empty()) found.push_back((std::filesystem::path(home) / ".vst3" / name).string());
    found.push_back((std::filesystem::path("/usr/local/lib/vst3") / name).string());
    found.push_back((std::filesystem::path("/usr/lib/vst3") / name).string());
    return found;
}

// The error_code form of exists does not throw: a place that cannot be examined counts as absent
// and the search moves on.
std::optional<std::string> PluginSearch::first(const std::vector<std::string>& places) {
    for (const std::string& place : places)
        if (std::error_code error; std::filesystem::exists(place, error)) return place;
    return std::nullopt;
}

std::string PluginSearch::notFound(const std::string& bundleName, const std::vector<std::string>& places) {
    std::string message = bundleName + " was not found; looked in:";
    // Names the folder, not the bundle: /usr/lib/vst3/X.vst3 is listed as /usr/lib/vst3.
    for (const std::string& place : places) message += "\n  " + std::filesystem::path(place).parent_path().string();
    return message + "\nInstall it in one of these, or name the bundle with --plugin PATH.";
}

} // namespace tovin::render
