/*
 * Turns the bytes of a downloaded feed into an update status. evaluateFeed checks the raw bytes
 * and the request, runs the streaming Guard, and then builds the document tree and checks its top
 * level. walkReleases takes the releases in feed order, and readRelease gives it either a fully
 * checked Release or nothing. A broken rule in any release fails the whole feed, even when that
 * release is for another platform.
 */
#include "update/FeedValidation.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "update/Guard.h"

namespace tovin::updates {
namespace {

using Json = nlohmann::json;

// Both limits fit in 32 bits, so the narrowing cast in tripleOf loses nothing.
constexpr std::uint64_t maxVersionComponent = 999999999;
constexpr std::uint64_t maxOsComponent = std::numeric_limits<std::uint32_t>::max();

// The release as the walk needs it, once its object has passed every rule.
struct Release {
    std::string os;
    std::string format;
    std::string arch;
    bool beta = false;
    std::uint32_t sequence = 0;
    VersionTriple version{};
    VersionTriple minOs{};
};

// Equal size plus the presence of each listed key leaves no room for an extra one, provided the
// list itself has no repeats. A key repeated in the text would vanish in the tree, so Guard has to
// catch that earlier.
bool hasExactKeys(const Json& object, std::initializer_list<const char*> keys) {
    if (!object.is_object() || object.size() != keys.size()) return false;
    return std::all_of(keys.begin(), keys.end(), [&](const char* key) { return object.contains(key); });
}

std::optional<std::string> textOf(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<VersionTriple> tripleOf(const Json& value, std::uint64_t maxComponent) {
    if (!value.is_array() || value.size() != 3) return std::nullopt;
    VersionTriple triple{};
    for (std::size_t i = 0; i < 3; ++i) {
        const Json& component = value[i];
        if (!component.is_number_unsigned()) return std::nullopt;
        std::uint64_t number = component.get<std::uint64_t>();
        // Compared at 64 bits, before the cast: 4294967296 is refused here instead of wrapping to
        // 0.
        if (number > maxComponent) return std::nullopt;
        triple[i] = static_cast<std::uint32_t>(number);
    }
    return triple;
}

// Which os, format and arch go together: macOS alone has a second format and a second architecture.
bool isKnownPlatform(const std::string& os, const std::string& format, const std::string& arch) {
    bool macos = os == "macos";
    if (os != "windows" && os != "linux" && !macos) return false;
    if (format != "vst3" && !(macos && format == "au")) return false;
    return arch == "x86_64" || (macos && arch == "arm64");
}

std::optional<Release> readRelease(const Json& object) {
    if (!hasExactKeys(object, {"os", "format", "arch", "channel", "sequence", "version", "min_os"})) {
        return std::nullopt;
    }
    auto os = textOf(object.at("os"));
    auto format = textOf(object.at("format"));
    auto arch = textOf(object.at("arch"));
    auto channel = textOf(object.at("channel"));
    if (!os || !format || !arch || !channel) return std::nullopt;
    if (!isKnownPlatform(*os, *format, *arch)) return std::nullopt;
    if (*channel != "stable" && *channel != "beta") return std::nullopt;

    const Json& sequence = object.at("sequence");
    if (!sequence.is_number_unsigned()) return std::nullopt;
    std::uint64_t sequenceNumber = sequence.get<std::uint64_t>();
    // Zero is refused because walkReleases uses it to mean that no newer release was found.
    if (sequenceNumber == 0 || sequenceNumber > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;

    auto version = tripleOf(object.at("version"), maxVersionComponent);
    auto minOs = tripleOf(object.at("min_os"), maxOsComponent);
    if (!version || !minOs) return std::nullopt;
    bool beta = *channel == "beta";
    // Beta builds carry major version 0, stable ones never do.
    if (beta != ((*version)[0] == 0)) return std::nullopt;

    return Release{*os, *format, *arch, beta, static_cast<std::uint32_t>(sequenceNumber), *version, *minOs};
}

UpdateStatus walkReleases(const Json& releases, const UpdateRequest& request, const PlatformInfo& platform) {
    using Combination = std::tuple<std::string, std::string, std::string, std::uint32_t>;
    // Together the two sets allow one stable and one beta release per platform, with different
    // sequences.
    std::set<Combination> channels;  // os, format, arch, channel (0 stable, 1 beta)
    std::set<Combination> sequences; // os, format, arch, sequence

    std::uint32_t newestSequence = 0;
    bool runningSupported = false;
    bool newerNeedsNewerOs = false;

    for (const Json& object : releases) {
        auto release = readRelease(object);
        if (!release) return UpdateStatus::failed;
        // Runs before the platform and channel filters below, so a duplicate among releases this
        // build would skip still fails the feed.
        if (!channels.emplace(release->os, release->format, release->arch, release->beta ? 1u : 0u).second ||
            !sequences.emplace(release->os, release->format, release->arch, release->sequence).second) {
            return UpdateStatus::failed;
        }

        if (release->os != platform.os || release->format != platform.format || release->arch != platform.arch) {
            continue;
        }
        // A stable build passes over betas, while a beta build considers both channels.
        if (!request.beta && release->beta) continue;

        bool osSupported = platform.osVersion >= release->minOs;
        if (release->sequence == request.sequence) {
            // The feed must describe the running build as it is, or it cannot be trusted about newer ones.
            if (release->beta != request.beta || release->version != request.version) return UpdateStatus::failed;
            // Set at most once, since a second release with this sequence on the same platform has
            // already failed above.
            runningSupported = osSupported;
        } else if (release->sequence > request.sequence) {
            // For a stable build the version must rise together with the sequence; a beta build
            // goes by sequence alone.
            if (!request.beta && !(release->version > request.version)) return UpdateStatus::failed;
            if (osSupported) {
                newestSequence = std::max(newestSequence, release->sequence);
            } else {
                // Remembered so that a newer release this system cannot run prevents the answer
                // upToDate.
                newerNeedsNewerOs = true;
            }
        }
    }

    // Say beta build 7 runs and the feed lists beta 7 and stable 9, both for this platform and
    // system version: newestSequence is 9, so available. If 9 needs a newer system, the result is
    // failed; with 7 alone it is upToDate. A newer usable release is enough for available even
    // when 7 itself is not listed.
    if (newestSequence != 0) return UpdateStatus::available;
    if (runningSupported && !newerNeedsNewerOs) return UpdateStatus::upToDate;
    return UpdateStatus::failed;
}

} // namespace

UpdateStatus evaluateFeed(std::string_view body, const UpdateRequest& request, const PlatformInfo& platform) noexcept {
    try {
        // The size is checked before the body is copied into a string below.
        if (body.empty() || body.size() > maxFeedBytes) return UpdateStatus::failed;
        if (body.find('\0') != std::string_view::npos) return UpdateStatus::failed;
        // The JSON parser skips a leading UTF-8 byte order mark, so it has to be refused here.
        if (body.substr(0, 3) == "\xEF\xBB\xBF") return UpdateStatus::failed;
        // With a request sequence of 0, each listed release would look newer.
        if (!isValidSlug(request.slug) || request.sequence == 0) return UpdateStatus::failed;

        std::string text(body);
        if (!Guard::accepts(text)) return UpdateStatus::failed;
        // No callback, no exceptions and no comments: a parse error comes back as a discarded
        // value.
        Json document = Json::parse(text, nullptr, false, false);
        if (document.is_discarded()) return UpdateStatus::failed;

        if (!hasExactKeys(document, {"schema", "product", "releases"})) return UpdateStatus::failed;
        const Json& schema = document.at("schema");
        if (!schema.is_number_unsigned() || schema.get<std::uint64_t>() != 1) return UpdateStatus::failed;
        auto product = textOf(document.at("product"));
        if (!product || *product != request.slug) return UpdateStatus::failed;
        const Json& releases = document.at("releases");
        // An empty array passes here and ends as failed in walkReleases, because nothing confirms
        // the running build.
        if (!releases.is_array()) return UpdateStatus::failed;

        return walkReleases(releases, request, platform);
    } catch (...) {
        return UpdateStatus::failed;
    }
}

} // namespace tovin::updates
