#include "engine/HostPace.h"

#include <algorithm>

namespace tovin {

void HostPace::prepare(double sampleRate, std::uint64_t windowSamples, std::uint64_t leadSamples) noexcept {
    nanosecondsPerSample = 1e9 / sampleRate;
    spacingSamples = std::max<std::uint64_t>(1, windowSamples / (checkpointCount - 1));
    leadNs = static_cast<double>(leadSamples) * nanosecondsPerSample;
    entryCount = 0;
    reset();
}

void HostPace::reset() noexcept {
    stored = 0;
    newest = 0;
    isUnpaced = false;
}

bool HostPace::observe(std::uint64_t position, std::int64_t nowNs) noexcept {
    if (stored == 0 || position - checkpoints[newest].position >= spacingSamples) {
        newest = stored == 0 ? 0 : (newest + 1) % checkpointCount;
        checkpoints[newest] = {position, nowNs};
        stored = std::min(stored + 1, checkpointCount);
    }

    const auto aheadOf = [&](const Checkpoint& from) {
        return static_cast<double>(position - from.position) * nanosecondsPerSample - static_cast<double>(nowNs - from.timeNs);
    };
    // A host in real time that stalled and then caught up is back on its schedule over the whole
    // window, though the blocks of its catch-up came fast: so the whole window must be ahead too.
    const double windowAheadNs = aheadOf(checkpoints[stored < checkpointCount ? 0 : (newest + 1) % checkpointCount]);
    bool enter = false, stay = false;
    for (std::size_t i = 0; i < stored; ++i) {
        const Checkpoint& from = checkpoints[i];
        const double audioNs = static_cast<double>(position - from.position) * nanosecondsPerSample;
        const auto wallNs = static_cast<double>(nowNs - from.timeNs);
        const double aheadNs = audioNs - wallNs;
        enter = enter || (aheadNs >= leadNs && 2.0 * wallNs < audioNs);
        stay = stay || (2.0 * aheadNs >= leadNs && 4.0 * wallNs < 3.0 * audioNs);
    }
    enter = enter && windowAheadNs >= leadNs;
    stay = stay && 2.0 * windowAheadNs >= leadNs;
    if (!isUnpaced && enter) {
        isUnpaced = true;
        ++entryCount;
    } else if (isUnpaced && !stay) {
        isUnpaced = false;
    }
    return isUnpaced;
}

} // namespace tovin
