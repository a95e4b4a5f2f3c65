#pragma once

#include "pluginterfaces/vst/vsttypes.h"
#include "public.sdk/source/vst/vstparameters.h"

namespace tovin {

// The signed amount knob as the host sees it: plain -100..+100, continuous, "Auto" at the centre.
// Its text follows AmountTextRules, so that host, editor and value entry read alike; both
// conversions are total (no input can make them throw or read past the host's buffer).
//
// Host's main thread (controller calls) and the editor's; a conversion is a few dozen operations
// and allocates nothing.
class AmountParameter final : public Steinberg::Vst::RangeParameter {
public:
    // Buffers the host hands to toString/fromString are String128.
    static constexpr int textCapacity = 128;

    explicit AmountParameter(double initialNormalized);

    void toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 string) const override;
    bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& normalized) const override;
};

} // namespace tovin
