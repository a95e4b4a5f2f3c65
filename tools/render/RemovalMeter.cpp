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

// A ring position moved on by at most the ring's size.
std::size_t advanced(std::size_t position, std::size_t by, std::size_t size) noexcept {
    return position + by >= size ? position + by - size : position + by;
}

// Adds the input's power and that of input minus output over a run of samples. Eight sums each
// instead of one: one sum would make every addition wait for the one before it.
template <typename Sample>
void addPowers(const double* in, const Sample* out, std::size_t count, double& inputPower,
               double& differencePower) noexcept {
    constexpr std::size_t lanes = 8;
    double inputSums[lanes] = {}, differenceSums[lanes] = {};
    auto add = [&](std::size_t lane, std::size_t i) {
        const double x = in[i];
        const auto y = static_cast<double>(out[i]);
        const double difference = std::isfinite(y) ? x - y : x; // a broken output counts as silence
        inputSums[lane] += x * x;
        differenceSums[lane] += difference * difference;
    };
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes)
        for (std::size_t lane = 0; lane < lanes; ++lane) add(lane, i + lane);
    for (std::size_t lane = 0; i < count; ++i, ++lane) add(lane, i);
    for (std::size_t width = lanes / 2; width > 0; width /= 2)
        for (std::size_t lane = 0; lane < width; ++lane) {
            inputSums[lane] += inputSums[lane + width];
            differenceSums[lane] += differenceSums[lane + width];
        }
    inputPower += inputSums[0];
    differencePower += differenceSums[0];
}

} // namespace

template <typename Sample>
void RemovalMeter::take(std::span<const Sample> interleaved) noexcept {
    const std::size_t size = pending.size();
    // A caller that feeds further ahead than it said loses the oldest samples, not memory.
    if (interleaved.size() > size) interleaved = interleaved.last(size);
    if (pendingCount + interleaved.size() > size) {
        const std::size_t dropped = pendingCount + interleaved.size() - size;
        pendingStart = advanced(pendingStart, dropped, size);
        pendingCount -= dropped;
    }
    // Copied in at most two runs: up to the ring's end, then from its start.
    const std::size_t end = advanced(pendingStart, pendingCount, size);
    const std::size_t first = std::min(interleaved.size(), size - end);
    std::copy(interleaved.begin(), interleaved.begin() + static_cast<std::ptrdiff_t>(first),
              pending.begin() + static_cast<std::ptrdiff_t>(end));
    std::copy(interleaved.begin() + static_cast<std::ptrdiff_t>(first), interleaved.end(), pending.begin());
    pendingCount += interleaved.size();
}

template <typename Sample>
void RemovalMeter::compare(std::span<const Sample> interleaved) noexcept {
    const auto lead = static_cast<std::size_t>(
        std::min<std::int64_t>(leadLeft, static_cast<std::int64_t>(interleaved.size() / channels)));
    leadLeft -= static_cast<std::int64_t>(lead);
    std::size_t at = lead * channels;
    // Runs of frames that stop at the block's end, the waiting input's end, the ring's wrap and
    // the window's end.
    while (true) {
        const std::size_t run = std::min({(interleaved.size() - at) / channels, pendingCount / channels,
                                          (pending.size() - pendingStart) / channels,
                                          static_cast<std::size_t>(windowFrames - current.frames)});
        if (run == 0) break;
        const std::size_t samples = run * channels;
        addPowers(pending.data() + pendingStart, interleaved.data() + at, samples, current.inputPower,
                  current.differencePower);
        pendingStart = advanced(pendingStart, samples, pending.size());
        pendingCount -= samples;
        at += samples;
        current.frames += static_cast<std::int64_t>(run);
        if (current.frames == windowFrames) {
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
