/*
 * Produces the input and output of a parity case by driving a freshly created effect instance from
 * set-up to the last block. The latency is read once the instance is active and decides how many
 * silent frames follow the signal, so the buffers are sized only then. Creation and start-up are
 * shared with the latency query, which stops before any processing. A failing step puts its reason
 * in the caller's error string and ends the call.
 */
#include "tools/parity/ParityRenderer.h"

#include "tools/host/ParameterChanges.h"
#include "tools/host/PluginInstance.h"
#include "tools/host/ProcessBuffers.h"
#include "tools/parity/ParitySignal.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <utility>

namespace tovin::parity {

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Parameter changes are addressed by these IDs, so they have to agree with the ones the module
// declares.
constexpr ParamID bypassId = 0;
constexpr ParamID amountId = 1;

// Irregular sizes, as hosts produce around loop points and automation; the 1 and 37 hit the
// short-block paths, 512 the largest.
constexpr std::array<int32, 7> blockPattern = {512, 160, 512, 37, 400, 512, 1};

// Positions rise from 0 to 1 in the table, because the lookup takes the first segment whose end is
// not before the position.
struct Breakpoint {
    double position; // fraction of the signal
    double amount;   // normalised
};

// Up to full strength, down to fully dry for a stretch, back through the upper half to "Auto";
// the bypass stretch lies where the amount alone would not give the dry signal.
constexpr std::array<Breakpoint, 6> sweep = {
    {{0.0, 0.5}, {0.2, 1.0}, {0.4, 0.0}, {0.48, 0.0}, {0.7, 0.75}, {1.0, 0.5}}};

// Interpolates linearly within the segment that holds the position. For example, 0.59 lies halfway
// between 0.48 and 0.7, so t is 0.5 and the amount is 0.375, midway between 0.0 and 0.75.
double sweepAmount(double position) noexcept {
    for (std::size_t i = 1; i < sweep.size(); ++i) {
        if (position <= sweep[i].position) {
            const double t = (position - sweep[i - 1].position) / (sweep[i].position - sweep[i - 1].position);
            return sweep[i - 1].amount + t * (sweep[i].amount - sweep[i - 1].amount);
        }
    }
    // Reached for positions beyond the last breakpoint; the amount then stays at its final value.
    return sweep.back().amount;
}

// Instantiates the first class in the audio effect category. If that creation fails there is no
// second try with a later class.
std::unique_ptr<host::PluginInstance> createEffect(host::PluginModule& module, std::string& error) {
    host::FactoryDescription description;
    if (!host::describeFactory(module.factory(), description, error)) return nullptr;
    for (const host::ClassDescription& c : description.classes) {
        if (c.category != "Audio Module Class") continue;
        TUID cid;
        std::copy(c.cid.begin(), c.cid.end(), cid);
        return host::PluginInstance::create(module.factory(), cid, error);
    }
    error = "the module offers no audio effect class";
    return nullptr;
}

// The order follows the VST 3 life cycle: buses and processing set-up are settled while the effect
// is inactive, then it is activated, then processing starts.
bool startEffect(host::PluginInstance& instance, double sampleRate, int32 sampleSize, int32 maxBlock,
                 std::string& error) {
    if (instance.initialize() != kResultOk) {
        error = "initialize failed";
        return false;
    }
    if (instance.setBusArrangements(SpeakerArr::kStereo, SpeakerArr::kStereo) != kResultOk) {
        error = "the stereo arrangement was refused";
        return false;
    }
    // Offline mode and the sample size must match what the process calls later pass, and no block
    // may exceed maxBlock.
    if (instance.setupProcessing(kOffline, sampleSize, maxBlock, sampleRate) != kResultOk) {
        error = "setupProcessing failed";
        return false;
    }
    if (instance.setActive(true) != kResultOk) {
        error = "setActive failed";
        return false;
    }
    instance.setProcessing(true);
    return true;
}

// Expects a started instance set up for the same sample type, and input and output already sized
// to rendering.frames.
template <typename Sample>
bool renderWith(host::PluginInstance& instance, const ParityCase& parityCase, std::int32_t signalFrames,
                Rendering& rendering, std::string& error) {
    host::ProcessBuffers<Sample> buffers(2, 2, renderMaxBlock);
    host::ParameterChanges changes;
    // For the 192000-frame sweep case the switches fall at frames 115200 and 144000.
    const auto bypassOn = static_cast<std::int32_t>(bypassOnAt * signalFrames);
    const auto bypassOff = static_cast<std::int32_t>(bypassOffAt * signalFrames);
    std::size_t patternIndex = 0;
    for (std::int32_t start = 0; start < rendering.frames;) {
        // The pattern repeats after 2134 frames; the last block is trimmed to what remains, which
        // keeps the accesses inside the vectors.
        const int32 size = std::min(blockPattern[patternIndex++ % blockPattern.size()], rendering.frames - start);
        for (int32 c = 0; c < 2; ++c) {
            std::span<Sample> in = buffers.input(c);
            for (int32 i = 0; i < size; ++i) in[i] = Sample(rendering.input[2 * std::size_t(start + i) + c]);
        }
        // The object is reused from block to block, so points already delivered must be removed
        // first.
        changes.clear();
        int32 index = 0;
        if (parityCase.control == ControlKind::fixedAmount) {
            // One point at the very first frame is enough, since a parameter holds its value until
            // it is changed.
            if (start == 0) changes.addParameterData(amountId, index)->addPoint(0, parityCase.amount, index);
        } else {
            IParamValueQueue* amount = changes.addParameterData(amountId, index);
            for (int32 offset : {0, size / 2}) {
                // In the silent frames after the signal the position would pass 1, so it is
                // clamped and the amount rests at the sweep's end.
                const double position = std::min(1.0, double(start + offset) / signalFrames);
                amount->addPoint(offset, sweepAmount(position), index);
            }
            // The half-open range puts a switch in exactly one block. Bypass on at 115200, for
            // instance, is offset 477 of the 512-frame block starting at 114723.
            for (auto [at, value] : {std::pair{bypassOn, 1.0}, std::pair{bypassOff, 0.0}}) {
                if (at >= start && at < start + size)
                    changes.addParameterData(bypassId, index)->addPoint(at - start, value, index);
            }
        }
        ProcessData& data = buffers.prepare(size, kOffline, &changes);
        if (instance.process(data) != kResultOk) {
            error = "process failed at frame " + std::to_string(start);
            return false;
        }
        for (int32 c = 0; c < 2; ++c) {
            std::span<const Sample> out = buffers.output(c);
            // 64-bit output is narrowed to float, so both sample sizes yield the same kind of
            // result.
            for (int32 i = 0; i < size; ++i) rendering.output[2 * std::size_t(start + i) + c] = float(out[i]);
        }
        start += size;
    }
    return true;
}

} // namespace

bool renderCase(host::PluginModule& module, const ParityCase& parityCase, Rendering& rendering, std::string& error) {
    rendering = Rendering();
    const double frames = parityCase.seconds * parityCase.sampleRate;
    // Written as a negated range so that NaN is refused too; the upper bound keeps the frame count
    // well within 32 bits.
    if (!(frames >= 1.0 && frames < 1e8)) {
        error = "the case has no valid length";
        return false;
    }
    const auto signalFrames = static_cast<std::int32_t>(frames);
    const auto length = static_cast<std::size_t>(signalFrames);
    std::vector<float> left(length), right(length);
    if (!generateSignal(parityCase.signal, parityCase.sampleRate, left, right)) {
        error = "the case's signal could not be generated";
        return false;
    }

    auto instance = createEffect(module, error);
    if (!instance) return false;
    // This choice and the template argument at the end must agree, or the effect would read the
    // buffers as the wrong type.
    const int32 sampleSize = parityCase.doubleSamples ? kSample64 : kSample32;
    if (!startEffect(*instance, parityCase.sampleRate, sampleSize, renderMaxBlock, error)) return false;
    rendering.latencySamples = static_cast<std::int32_t>(instance->processor()->getLatencySamples());

    // Output lags the input by the latency, so that many extra frames are needed to push the
    // signal's end out. A 132300-frame signal with a latency of 1000 would give 133300 frames.
    rendering.frames = signalFrames + rendering.latencySamples;
    rendering.input.assign(2 * std::size_t(rendering.frames), 0.0f);
    rendering.output.assign(2 * std::size_t(rendering.frames), 0.0f);
    for (std::int32_t i = 0; i < signalFrames; ++i) {
        rendering.input[2 * std::size_t(i)] = left[std::size_t(i)];
        rendering.input[2 * std::size_t(i) + 1] = right[std::size_t(i)];
    }
    return parityCase.doubleSamples ? renderWith<double>(*instance, parityCase, signalFrames, rendering, error)
                                    : renderWith<float>(*instance, parityCase, signalFrames, rendering, error);
}

// Uses a new instance per call, so an earlier rate or block size cannot influence the answer. On
// failure, latency is left unchanged.
bool reportedLatency(host::PluginModule& module, double sampleRate, std::int32_t maxBlock, std::int32_t& latency,
                     std::string& error) {
    auto instance = createEffect(module, error);
    if (!instance) return false;
    if (!startEffect(*instance, sampleRate, kSample32, maxBlock, error)) return false;
    latency = static_cast<std::int32_t>(instance->processor()->getLatencySamples());
    return true;
}

} // namespace tovin::parity
