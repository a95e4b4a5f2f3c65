#pragma once
// Audio buffers and the ProcessData that points at them, for one main input bus and one main
// output bus, in 32-bit (float) or 64-bit (double) samples.
//
// Storage is allocated at construction for the largest block; prepare() only fills in the block
// size and the per-block fields, so a host loop can call it on the audio thread. Either bus may
// have zero channels; a bus of zero channels is still passed (as hosts do for a disconnected bus)
// unless it is removed with the bus counts of prepare().

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

namespace tovin::host {

template <typename Sample>
class ProcessBuffers {
    static_assert(std::is_same_v<Sample, float> || std::is_same_v<Sample, double>, "32- or 64-bit samples only");

public:
    static constexpr Steinberg::int32 symbolicSampleSize =
        std::is_same_v<Sample, float> ? Steinberg::Vst::kSample32 : Steinberg::Vst::kSample64;

    ProcessBuffers(Steinberg::int32 inputChannels, Steinberg::int32 outputChannels, Steinberg::int32 maxSamples)
        : inputChannelCount(std::max(inputChannels, 0)), outputChannelCount(std::max(outputChannels, 0)),
          maxSampleCount(std::max(maxSamples, 0)),
          inputStorage(static_cast<std::size_t>(inputChannelCount) * static_cast<std::size_t>(maxSampleCount)),
          outputStorage(static_cast<std::size_t>(outputChannelCount) * static_cast<std::size_t>(maxSampleCount)),
          inputPointers(static_cast<std::size_t>(inputChannelCount)),
          outputPointers(static_cast<std::size_t>(outputChannelCount)) {
        for (Steinberg::int32 c = 0; c < inputChannelCount; ++c)
            inputPointers[index(c)] = channelStart(inputStorage, c);
        for (Steinberg::int32 c = 0; c < outputChannelCount; ++c)
            outputPointers[index(c)] = channelStart(outputStorage, c);
        setPointers(inputBus, inputPointers, inputChannelCount);
        setPointers(outputBus, outputPointers, outputChannelCount);
    }

    ProcessBuffers(const ProcessBuffers&) = delete;
    ProcessBuffers& operator=(const ProcessBuffers&) = delete;

    Steinberg::int32 inputChannels() const noexcept { return inputChannelCount; }
    Steinberg::int32 outputChannels() const noexcept { return outputChannelCount; }
    Steinberg::int32 maxSamples() const noexcept { return maxSampleCount; }

    // One channel's whole storage (maxSamples long).
    std::span<Sample> input(Steinberg::int32 channel) noexcept { return channelSpan(inputStorage, channel); }
    std::span<Sample> output(Steinberg::int32 channel) noexcept { return channelSpan(outputStorage, channel); }

    // The bus descriptions, for tests that need to alter them (silence flags, channel counts, null
    // pointers). prepare() resets the channel counts and pointers but keeps the input silence flags.
    Steinberg::Vst::AudioBusBuffers& inputBusBuffers() noexcept { return inputBus; }
    Steinberg::Vst::AudioBusBuffers& outputBusBuffers() noexcept { return outputBus; }
    Steinberg::Vst::ProcessData& data() noexcept { return processData; }

    // Sets up data() for a block of numSamples (clamped to 0..maxSamples) and returns it. The host
    // passes numInputs and numOutputs buses (0 or 1 each). Output silence flags are cleared.
    Steinberg::Vst::ProcessData& prepare(Steinberg::int32 numSamples, Steinberg::int32 processMode,
                                         Steinberg::Vst::IParameterChanges* inputChanges = nullptr,
                                         Steinberg::Vst::IParameterChanges* outputChanges = nullptr,
                                         Steinberg::int32 numInputs = 1, Steinberg::int32 numOutputs = 1) noexcept {
        setPointers(inputBus, inputPointers, inputChannelCount);
        setPointers(outputBus, outputPointers, outputChannelCount);
        outputBus.silenceFlags = 0;
        processData = Steinberg::Vst::ProcessData();
        processData.processMode = processMode;
        processData.symbolicSampleSize = symbolicSampleSize;
        processData.numSamples = std::clamp(numSamples, 0, maxSampleCount);
        processData.numInputs = std::clamp(numInputs, 0, 1);
        processData.numOutputs = std::clamp(numOutputs, 0, 1);
        processData.inputs = processData.numInputs ? &inputBus : nullptr;
        processData.outputs = processData.numOutputs ? &outputBus : nullptr;
        processData.inputParameterChanges = inputChanges;
        processData.outputParameterChanges = outputChanges;
        return processData;
    }

    void clearInputs() noexcept { std::fill(inputStorage.begin(), inputStorage.end(), Sample(0)); }
    void clearOutputs() noexcept { std::fill(outputStorage.begin(), outputStorage.end(), Sample(0)); }

private:
    static std::size_t index(Steinberg::int32 i) noexcept { return static_cast<std::size_t>(i); }

    Sample* channelStart(std::vector<Sample>& storage, Steinberg::int32 channel) noexcept {
        return storage.data() + index(channel) * index(maxSampleCount);
    }

    std::span<Sample> channelSpan(std::vector<Sample>& storage, Steinberg::int32 channel) noexcept {
        const Steinberg::int32 channels = &storage == &inputStorage ? inputChannelCount : outputChannelCount;
        if (channel < 0 || channel >= channels) return {};
        return {channelStart(storage, channel), index(maxSampleCount)};
    }

    static void setPointers(Steinberg::Vst::AudioBusBuffers& bus, std::vector<Sample*>& pointers,
                            Steinberg::int32 channels) noexcept {
        bus.numChannels = channels;
        if constexpr (std::is_same_v<Sample, float>)
            bus.channelBuffers32 = pointers.empty() ? nullptr : pointers.data();
        else
            bus.channelBuffers64 = pointers.empty() ? nullptr : pointers.data();
    }

    Steinberg::int32 inputChannelCount;
    Steinberg::int32 outputChannelCount;
    Steinberg::int32 maxSampleCount;
    std::vector<Sample> inputStorage;
    std::vector<Sample> outputStorage;
    std::vector<Sample*> inputPointers;
    std::vector<Sample*> outputPointers;
    Steinberg::Vst::AudioBusBuffers inputBus{};
    Steinberg::Vst::AudioBusBuffers outputBus{};
    Steinberg::Vst::ProcessData processData{};
};

} // namespace tovin::host
