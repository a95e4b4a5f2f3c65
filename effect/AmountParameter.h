#pragma once

#include <cstddef>
#include <string_view>

#include "engine/KnobAmount.h"
#include "public.sdk/source/vst/vstparameters.h"

namespace tovin {

// The signed amount knob as the host sees it: plain -100..+100, continuous, "Auto" at the centre.
// Text conversion is the product's own so that host, editor and value entry read alike; both
// conversions are total (no input can make them throw or read past the host's buffer).
//
// Host's main thread (controller calls) and the editor's; a conversion is a few dozen operations
// and allocates nothing.
class AmountParameter final : public Steinberg::Vst::RangeParameter {
public:
    static constexpr double minPlain = -100.0;
    static constexpr double maxPlain = 100.0;
    static constexpr double autoNormalized = autoAmount;
    // Buffers the host hands to toString/fromString are String128.
    static constexpr int textCapacity = 128;
    // Room for the longest text formatText can write ("-100.0") many times over.
    static constexpr std::size_t formattedCapacity = 64;

    explicit AmountParameter(double initialNormalized);

    void toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 string) const override;
    bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& normalized) const override;

    static double toPlainValue(double normalized) noexcept { return minPlain + (maxPlain - minPlain) * normalized; }
    static double toNormalizedValue(double plain) noexcept { return (plain - minPlain) / (maxPlain - minPlain); }

    // The display rule shared with the editor; always zero-terminated.
    static void formatText(double normalized, char (&text)[formattedCapacity]) noexcept;
    // Parses ASCII text by the same rules as fromString; false when it is not a valid amount.
    static bool parseText(std::string_view text, double& normalized) noexcept;
};

} // namespace tovin
