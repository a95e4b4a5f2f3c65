// A second VST 3 effect for the renderer's tests: a plain gain with a "Gain" parameter in dB and a
// "Polarity" switch, so a render through any effect, its --set and its --list-params can be checked
// against numbers known in advance. Built as its own bundle, with nothing of the product inside.

#include "module/PluginFactory.h"
#include "vst/SingleComponentEffect.h"

#include "pluginterfaces/base/fplatform.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/vst/vstparameters.h"

#include <cmath>
#include <cstring>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr ParamID gainId = 7;
constexpr ParamID polarityId = 8;
constexpr double minGainDb = -24.0;
constexpr double maxGainDb = 24.0;

// 12345678-9ABC-4DEF-8012-3456789ABCDE, any fixed value other than the product's.
constexpr TUID classId = INLINE_UID(0x12345678, 0x9ABC4DEF, 0x80123456, 0x789ABCDE);

class TestGain final : public tovin::vst::SingleComponentEffect {
public:
    // Naming IAudioProcessor picks the base through which the object becomes the FUnknown pointer
    // that the factory callback returns.
    static FUnknown* create(void*) { return static_cast<IAudioProcessor*>(new TestGain()); }

    tresult PLUGIN_API initialize(FUnknown* context) override {
        if (const tresult result = SingleComponentEffect::initialize(context); result != kResultOk) return result;
        addAudioInput(STR16("In"), SpeakerArr::kStereo);
        addAudioOutput(STR16("Out"), SpeakerArr::kStereo);
        // A short title of its own, so that the renderer's tests can name it either way.
        auto* gain = new RangeParameter(STR16("Gain"), gainId, STR16("dB"), minGainDb, maxGainDb, 0.0, 0,
                                        ParameterInfo::kCanAutomate, kRootUnitId, STR16("Lvl"));
        gain->setPrecision(1);
        parameters.addParameter(gain);
        auto* polarity = new StringListParameter(STR16("Polarity"), polarityId);
        polarity->appendString(STR16("Normal"));
        polarity->appendString(STR16("Inverted"));
        parameters.addParameter(polarity);
        return kResultOk;
    }

    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) override {
        // Input and output need the same layout because process() maps each channel to the one
        // with the same index. The checks come before the buses are touched, so a refused request
        // leaves them as they were.
        if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr || inputs[0] != outputs[0])
            return kResultFalse;
        if (inputs[0] != SpeakerArr::kStereo && inputs[0] != SpeakerArr::kMono) return kResultFalse;
        getAudioBus(kInput, 0)->setArrangement(inputs[0]);
        getAudioBus(kOutput, 0)->setArrangement(outputs[0]);
        return kResultOk;
    }

    tresult PLUGIN_API process(ProcessData& data) override {
        // Block-wise, from each queue's last point: enough for the tests, which set values at 0.
        if (data.inputParameterChanges != nullptr) {
            for (int32 i = 0; i < data.inputParameterChanges->getParameterCount(); ++i) {
                IParamValueQueue* queue = data.inputParameterChanges->getParameterData(i);
                int32 offset = 0;
                ParamValue value = 0.0;
                // A queue without a readable point leaves the earlier value in force.
                if (queue == nullptr || queue->getPointCount() < 1 ||
                    queue->getPoint(queue->getPointCount() - 1, offset, value) != kResultOk)
                    continue;
                if (queue->getParameterId() == gainId) gainNormalized = value;
                if (queue->getParameterId() == polarityId) inverted = value >= 0.5;
            }
        }
        // Comes after the parameter changes, so a call without samples or buses still updates the
        // values.
        if (data.numSamples <= 0 || data.numInputs < 1 || data.numOutputs < 1) return kResultOk;
        // Normalized 0.5 gives -24 + 48 * 0.5 = 0 dB and a factor of 1; 0.75 gives 12 dB, a factor
        // of about 3.98.
        const double gainDb = minGainDb + (maxGainDb - minGainDb) * gainNormalized;
        const auto factor = static_cast<float>(std::pow(10.0, gainDb / 20.0) * (inverted ? -1.0 : 1.0));
        const int32 channels = std::min(data.inputs[0].numChannels, data.outputs[0].numChannels);
        for (int32 c = 0; c < channels; ++c) {
            const float* in = data.inputs[0].channelBuffers32[c];
            float* out = data.outputs[0].channelBuffers32[c];
            // Reads each sample before writing the same index, so input and output may share a
            // buffer.
            for (int32 i = 0; i < data.numSamples; ++i) out[i] = in[i] * factor;
        }
        return kResultOk;
    }

private:
    double gainNormalized = 0.5;
    bool inverted = false;
};

tovin::PluginFactory* factory = nullptr;

} // namespace

extern "C" {

SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory() {
    // Later calls hand out the same factory with one more reference, for the caller to release.
    if (factory != nullptr) {
        factory->addRef();
        return factory;
    }
    PFactoryInfo info("Test Maker", "https://example.invalid", "", PFactoryInfo::kUnicode);
    auto* created = new tovin::PluginFactory(info, &factory);
    factory = created;
    PClassInfo2 classInfo(classId, PClassInfo::kManyInstances, kVstAudioEffectClass, "Test Gain", 0, "Fx", "Test Maker",
                          "1.0.0", kVstVersionString);
    created->registerClass(classInfo, &TestGain::create, nullptr);
    return created;
}

#if SMTG_OS_WINDOWS
// The factory is made on the first GetPluginFactory() call, so loading the module has nothing to
// set up.
SMTG_EXPORT_SYMBOL bool InitDll() { return true; }
SMTG_EXPORT_SYMBOL bool ExitDll() { return true; }
#else
SMTG_EXPORT_SYMBOL bool ModuleEntry(void*) { return true; }
SMTG_EXPORT_SYMBOL bool ModuleExit() { return true; }
#endif

} // extern "C"
