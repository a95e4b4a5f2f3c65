#include "stage/curves/LoudnessCurve.h"

#include "stage/curves/SectionDesigners.h"
#include "stage/curves/SectionResponse.h"

#include <cmath>

namespace tovin {

namespace {

constexpr double presenceHz = 8000.0;
constexpr double presenceQ = 1.0;
constexpr float presenceGain = 3.0f; // about +9.5 dB: the ear's sensitivity around 8 kHz
constexpr float referenceHz = 2000.0f; // the rise is measured in multiples of 2 kHz
constexpr float riseExponent = 0.87f;
constexpr float ceilingLog = 2.0723267f; // ln of the ceiling: 10^0.9, a knee near 16 kHz

} // namespace

bool loudnessCurve(double sampleRate, std::span<const float> angles, std::span<float> out) noexcept {
    if (angles.size() != out.size()) return false;
    if (out.empty()) return true;
    const BiquadSection presence = designPeak(sampleRate, presenceHz, presenceQ, presenceGain);
    const float ceiling = std::exp(ceilingLog);
    const float binsPerReference =
        static_cast<float>(angles.size()) * (referenceHz / (static_cast<float>(sampleRate) * 0.5f));
    out[0] = 0.0f;
    for (std::size_t i = 1; i < out.size(); ++i) {
        const float e = static_cast<float>(i) / binsPerReference;
        const float d = std::pow(e * std::fabs(1.0f / (e / ceiling + 1.0f)), riseExponent);
        out[i] = d * sectionMagnitude(sectionResponse(presence, static_cast<double>(angles[i])));
    }
    return true;
}

} // namespace tovin
