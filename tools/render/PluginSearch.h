#pragma once
// Where the renderer looks for its effect when no --plugin is given: beside the program, as the
// build leaves it, then the Linux VST 3 folders in the order hosts search them: the user's
// ~/.vst3, /usr/local/lib/vst3 for one installed by hand, /usr/lib/vst3 for the package's.

#include <optional>
#include <string>
#include <vector>

namespace tovin::render {

struct PluginSearch {
    // The places for a bundle name, in order. home may be empty (no HOME): its place is left out.
    static std::vector<std::string> places(const std::string& programFolder, const std::string& home,
                                           const std::string& bundleName);
    // The first place that exists, else nullopt.
    static std::optional<std::string> first(const std::vector<std::string>& places);
    // The message for a search that found nothing: every place tried, and the way out.
    static std::string notFound(const std::string& bundleName, const std::vector<std::string>& places);
};

} // namespace tovin::render
