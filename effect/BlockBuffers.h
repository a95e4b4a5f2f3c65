#pragma once
// The host's audio buffers of one block, checked once against the channel count so the stretches
// of the block can index them unchecked.
//
// Audio thread; O(channels) to resolve, no allocation.

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace tovin {

template <typename Sample>
struct BlockBuffers {
    Steinberg::Vst::AudioBusBuffers* input = nullptr;
    Steinberg::Vst::AudioBusBuffers* output = nullptr;
    // Set only when there is an input bus with channels.
    Sample** inChannels = nullptr;
    // Set only when the block renders.
    Sample** outChannels = nullptr;
    // An output bus with all its channels and at least one sample: anything else renders nothing.
    bool render = false;

    // kInvalidArgument for a malformed call, kNotInitialized for audio before a successful set-up.
    Steinberg::tresult resolve(Steinberg::Vst::ProcessData& data, std::int32_t channelCount,
                               bool enginePrepared) noexcept {
        using Steinberg::kInvalidArgument;
        if (data.numInputs > 1 || data.numOutputs > 1) return kInvalidArgument;
        if ((data.numInputs > 0 && data.inputs == nullptr) || (data.numOutputs > 0 && data.outputs == nullptr))
            return kInvalidArgument;
        input = data.numInputs == 1 ? &data.inputs[0] : nullptr;
        output = data.numOutputs == 1 ? &data.outputs[0] : nullptr;
        // A bus without channels is a host's way of switching it off; any other count must match.
        if (input != nullptr && input->numChannels != 0 && input->numChannels != channelCount) return kInvalidArgument;
        if (output != nullptr && output->numChannels != 0 && output->numChannels != channelCount)
            return kInvalidArgument;

        render = output != nullptr && data.numSamples >= 1 && output->numChannels == channelCount;
        if (!render) return Steinberg::kResultOk;
        if (!enginePrepared) return Steinberg::kNotInitialized;
        outChannels = channelsOf(*output);
        if (outChannels == nullptr) return kInvalidArgument;
        for (std::int32_t c = 0; c < channelCount; ++c)
            if (outChannels[c] == nullptr) return kInvalidArgument;
        if (input != nullptr && input->numChannels != 0) inChannels = channelsOf(*input);
        return Steinberg::kResultOk;
    }

    // One bit per output channel that holds only zeros, as the host's silence flags want them.
    Steinberg::uint64 silentOutputs(std::int32_t channelCount, Steinberg::int32 samples) const noexcept {
        Steinberg::uint64 silence = 0;
        for (std::int32_t c = 0; c < channelCount; ++c) {
            const Sample* const channel = outChannels[c];
            if (std::all_of(channel, channel + samples, [](Sample s) { return s == Sample(0); }))
                silence |= Steinberg::uint64{1} << c;
        }
        return silence;
    }

private:
    static Sample** channelsOf(Steinberg::Vst::AudioBusBuffers& bus) noexcept {
        if constexpr (std::is_same_v<Sample, float>)
            return bus.channelBuffers32;
        else
            return bus.channelBuffers64;
    }
};

} // namespace tovin
