/*
 * Picks a font family by asking fontconfig for each candidate in order and taking the first that
 * it answers with under the same name. The answer for the interface is kept for the life of the
 * process.
 */
#include "toolkit/platform/x11/FontChoice.h"

#include <fontconfig/fontconfig.h>

#include <strings.h>

#include <array>

namespace tovin::x11 {

namespace {

bool installed(std::string_view family) {
    const std::string name(family);
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    // Both substitutions have to run before FcFontMatch. They can add fallback families to the
    // pattern, so the result is compared with `name` and not with the pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    bool found = false;
    if (match != nullptr) {
        // fontconfig always answers with some font; only a match of the very family counts.
        FcChar8* matched = nullptr;
        // A font may carry several family names, so each is tried, ignoring case. `matched` points
        // into `match`, which must outlive the comparison.
        for (int i = 0; !found && FcPatternGetString(match, FC_FAMILY, i, &matched) == FcResultMatch; ++i)
            found = strcasecmp(reinterpret_cast<const char*>(matched), name.c_str()) == 0;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return found;
}

} // namespace

std::string firstInstalledFamily(std::span<const std::string_view> families) {
    for (std::string_view family : families)
        if (installed(family)) return std::string(family);
    return "sans-serif";
}

const std::string& interfaceFontFamily() {
    static constexpr std::array<std::string_view, 7> preference = {
        "Segoe UI", "Noto Sans", "Cantarell", "Ubuntu", "DejaVu Sans", "Liberation Sans", "Arial"};
    // Initialised on the first call, once even if threads race; the returned reference stays valid
    // until exit.
    static const std::string family = firstInstalledFamily(preference);
    return family;
}

} // namespace tovin::x11
