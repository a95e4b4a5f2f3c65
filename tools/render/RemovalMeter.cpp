#include "tools/render/RemovalMeter.h"

#include <algorithm>
#include <cmath>

namespace tovin::render {

namespace {

constexpr double windowSeconds = 0.05; // short enough to see where a change starts, long enough to hold a bass cycle
const double audiblePowerRatio = std::pow(10.0, Removal::audibleDb / 10.0);

} // namespace

RemovalMeter::RemovalMeter(int channels, double sampleRate, std::int64_t leadFrames, std::int64_t pendingFrames,
                           std::int64_t totalFrames)
    : channels(static_cast<std::size_t>(std::max(channels, 1))),
      windowFrames(std::max<std::int64_t>(static_cast<std::int64_t>(std::lround(windowSeconds * sampleRate)), 1)),
      leadLeft(std::max<std::int64_t>(leadFrames, 0)),
      pending(static_cast<std::size_t>(std::max<std::int64_t>(pendingFrames, 1)) * this->channels) {
    windows.reserve(static_cast<std::size_t>(std::max<std::int64_t>(totalFrames, 0) / windowFrames + 2));
}

namespace {

// The ring's positions step by one: a compare instead of a division per sample.
std::size_t nextInRing(std::size_t position, std::size_t size) noexcept {
    return position + 1 == size ? 0 : position + 1;
}

} // namespace

template <typename Sample>
void RemovalMeter::take(std::span<const Sample> interleaved) noexcept {
    for (const Sample sample : interleaved) {
        // A caller that feeds further ahead than it said loses the oldest samples, not memory.
        if (pendingCount == pending.size()) {
            pendingStart = nextInRing(pendingStart, pending.size());
            --pendingCount;
        }
        const std::size_t end = pendingStart + pendingCount;
        pending[end < pending.size() ? end : end - pending.size()] = static_cast<double>(sample);
        ++pendingCount;
    }
}

template <typename Sample>
void RemovalMeter::compare(std::span<const Sample> interleaved) noexcept {
    std::size_t at = 0;
    const auto lead = static_cast<std::size_t>(
        std::min<std::int64_t>(leadLeft, static_cast<std::int64_t>(interleaved.size() / channels)));
    leadLeft -= static_cast<std::int64_t>(lead);
    at = lead * channels;
    for (; at + channels <= interleaved.size() && pendingCount >= channels; at += channels) {
        for (std::size_t c = 0; c < channels; ++c) {
            const double in = pending[pendingStart];
            pendingStart = nextInRing(pendingStart, pending.size());
            --pendingCount;
            const double out = static_cast<double>(interleaved[at + c]);
            const double difference = std::isfinite(out) ? in - out : in;
            current.inputPower += in * in;
            current.differencePower += difference * difference;
        }
        if (++current.frames == windowFrames) {
            if (windows.size() < windows.capacity())
                windows.push_back(current);
            else
                windows.back() = {windows.back().inputPower + current.inputPower,
                                  windows.back().differencePower + current.differencePower,
                                  windows.back().frames + current.frames};
            current = {};
        }
    }
}

void RemovalMeter::input(std::span<const float> interleaved) noexcept { take(interleaved); }
void RemovalMeter::input(std::span<const double> interleaved) noexcept { take(interleaved); }
void RemovalMeter::output(std::span<const float> interleaved) noexcept { compare(interleaved); }
void RemovalMeter::output(std::span<const double> interleaved) noexcept { compare(interleaved); }

Removal RemovalMeter::result() const noexcept {
    Removal removal;
    double input = current.inputPower, difference = current.differencePower;
    std::int64_t frames = current.frames;
    for (const Window& w : windows) {
        input += w.inputPower;
        difference += w.differencePower;
        frames += w.frames;
    }
    if (frames == 0) return removal;
    removal.changed = difference > audiblePowerRatio * input;
    if (difference > 0.0) removal.removedDb = 10.0 * std::log10(difference / std::max(input, 1e-300));
    removal.removedDb = std::clamp(removal.removedDb, -200.0, 200.0);
    // A window counts where its difference is audible against the audio there; a window far
    // quieter than the file is judged against the file's level instead, so that rounding in a
    // near-silent passage does not count as a change.
    const double fileMean = input / static_cast<double>(frames);
    std::int64_t changedFrames = 0;
    auto judge = [&](const Window& w) {
        if (w.frames == 0) return;
        const double reference = std::max(w.inputPower / static_cast<double>(w.frames), audiblePowerRatio * fileMean);
        if (w.differencePower / static_cast<double>(w.frames) > audiblePowerRatio * reference)
            changedFrames += w.frames;
    };
    for (const Window& w : windows) judge(w);
    judge(current);
    removal.changedShare = static_cast<double>(changedFrames) / static_cast<double>(frames);
    return removal;
}

} // namespace tovin::render
