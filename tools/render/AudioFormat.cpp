#include "tools/render/AudioFormat.h"

#include "stage/StageLimits.h"

#include <sndfile.h>

#include <cmath>

namespace tovin::render {

std::string_view AudioFormat::containerName(int sndfileFormat) noexcept {
    switch (sndfileFormat & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX: return "WAV";
    case SF_FORMAT_AIFF: return "AIFF";
    case SF_FORMAT_FLAC: return "FLAC";
    default: return {};
    }
}

int AudioFormat::integerBits(int sndfileFormat) noexcept {
    switch (sndfileFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32: return 32;
    default: return 0;
    }
}

std::string AudioFormat::describe(int sndfileFormat) {
    std::string container(containerName(sndfileFormat));
    if (container.empty()) container = "unsupported container";
    if (const int bits = integerBits(sndfileFormat); bits != 0)
        return container + ", " + std::to_string(bits) + "-bit integer";
    switch (sndfileFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT: return container + ", 32-bit float";
    case SF_FORMAT_DOUBLE: return container + ", 64-bit float";
    default: return container + ", encoded samples";
    }
}

bool AudioFormat::supportedSampleRate(int sampleRate) noexcept {
    return isSupportedSampleRate(static_cast<double>(sampleRate));
}

std::string AudioFormat::supportedRatesText() {
    std::string text;
    for (std::size_t i = 0; i < supportedSampleRates.size(); ++i) {
        if (i > 0) text += i + 1 == supportedSampleRates.size() ? " or " : ", ";
        text += std::to_string(static_cast<long>(supportedSampleRates[i]));
    }
    return text + " Hz";
}

std::int32_t AudioFormat::toInteger(double sample, int bits) noexcept {
    if (std::isnan(sample)) return 0;
    const double full = std::ldexp(1.0, bits - 1);
    const double rounded = std::nearbyint(sample * full);
    const double clipped = rounded < -full ? -full : (rounded > full - 1.0 ? full - 1.0 : rounded);
    // Shifted as unsigned so the sign bit moves like any other.
    const auto narrow = static_cast<std::int64_t>(clipped);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(narrow) << (32 - bits));
}

} // namespace tovin::render
