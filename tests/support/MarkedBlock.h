#pragma once
// A process block for tests that check what a refused or empty call leaves alone: room for three
// channels per bus, two buses per direction and twice the usual block, every output filled with a
// marker nobody would write. Not movable: the block points into itself.

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace tovin::test {

template <typename Sample>
struct MarkedBlock {
    static constexpr std::size_t capacity = 1024;
    static constexpr Sample marker = Sample(0.125);
    static constexpr Steinberg::uint64 flagsMarker = 0xA5;

    MarkedBlock(Steinberg::int32 samples, Steinberg::int32 mode, Steinberg::int32 channels) {
        for (std::size_t c = 0; c < 3; ++c) {
            in[c].assign(capacity, Sample(0.25));
            out[c].assign(capacity, marker);
            inPointers[c] = in[c].data();
            outPointers[c] = out[c].data();
        }
        for (std::size_t b = 0; b < 2; ++b) {
            inBuses[b].numChannels = channels;
            outBuses[b].numChannels = channels;
            outBuses[b].silenceFlags = flagsMarker;
            if constexpr (std::is_same_v<Sample, float>) {
                inBuses[b].channelBuffers32 = inPointers.data();
                outBuses[b].channelBuffers32 = outPointers.data();
            } else {
                inBuses[b].channelBuffers64 = inPointers.data();
                outBuses[b].channelBuffers64 = outPointers.data();
            }
        }
        data.processMode = mode;
        data.symbolicSampleSize = std::is_same_v<Sample, float> ? Steinberg::Vst::kSample32 : Steinberg::Vst::kSample64;
        data.numSamples = samples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = inBuses.data();
        data.outputs = outBuses.data();
    }
    MarkedBlock(const MarkedBlock&) = delete;
    MarkedBlock& operator=(const MarkedBlock&) = delete;

    bool outputsUntouched() const {
        for (const auto& channel : out)
            if (std::any_of(channel.begin(), channel.end(), [](Sample x) { return x != marker; })) return false;
        return outBuses[0].silenceFlags == flagsMarker && outBuses[1].silenceFlags == flagsMarker;
    }

    std::array<std::vector<Sample>, 3> in, out;
    std::array<Sample*, 3> inPointers{}, outPointers{};
    std::array<Steinberg::Vst::AudioBusBuffers, 2> inBuses{}, outBuses{};
    Steinberg::Vst::ProcessData data{};
};

} // namespace tovin::test
