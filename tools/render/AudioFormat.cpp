/*
 * Maps libsndfile format codes to container names, sample widths and message texts, and picks the
 * format an output is written in. A format code is a container bit field combined with a sample
 * type bit field, so the functions mask out the half they need. outputFormat() leans on the rest:
 * containerName() tells whether two formats share a container, writable() asks libsndfile about a
 * combination, and integerBits() with carriedBits() ranks sample types. toInteger() stands apart
 * and scales single samples. Nothing here keeps state.
 */
#include "tools/render/AudioFormat.h"

#include "stage/StageLimits.h"
#include "text/AsciiText.h"

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>

namespace tovin::render {

// WAV and WAVEX share one name, so outputFormat() sees a WAVEX input and a .wav output as the same
// container and keeps the input's format.
std::string_view AudioFormat::containerName(int sndfileFormat) noexcept {
    switch (sndfileFormat & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX: return "WAV";
    case SF_FORMAT_AIFF: return "AIFF";
    case SF_FORMAT_FLAC: return "FLAC";
    default: return {};
    }
}

namespace {

// Bits that carry the signal, for comparing sample types; encoded types count as 16.
int carriedBits(int sndfileFormat) noexcept {
    switch (sndfileFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT: return 32;
    case SF_FORMAT_DOUBLE: return 64;
    default: break;
    }
    // integerBits() gives 0 for encoded types, which are then ranked as 16 bits, so a µ-law input
    // going to FLAC is not offered 24 bits.
    const int bits = AudioFormat::integerBits(sndfileFormat);
    return bits != 0 ? bits : 16;
}

// One channel at 48 kHz keeps the answer about the container and sample type alone, not about the
// real file's layout.
bool writable(int format) noexcept {
    SF_INFO info{};
    info.format = format;
    info.channels = 1;
    info.samplerate = 48000;
    return sf_format_check(&info) != 0;
}

} // namespace

int AudioFormat::containerForName(const std::string& path) noexcept {
    const std::string extension = text::lowerAscii(std::filesystem::path(path).extension().string());
    if (extension == ".wav") return SF_FORMAT_WAV;
    if (extension == ".flac") return SF_FORMAT_FLAC;
    if (extension == ".aif" || extension == ".aiff" || extension == ".aifc") return SF_FORMAT_AIFF;
    return 0;
}

// Float WAV to FLAC: FLAC has no float, both 8-bit types are skipped because the input is not
// 8-bit, and 32 carried bits pass the test for 24, giving 24-bit FLAC. Unsigned 8-bit WAV to FLAC
// ends at signed 8-bit.
int AudioFormat::outputFormat(int inputFormat, int container) noexcept {
    if (containerName(inputFormat) == containerName(container)) return inputFormat;
    const int sampleType = inputFormat & SF_FORMAT_SUBMASK;
    if (writable(container | sampleType)) return container | sampleType;
    // The other 8-bit type, then the widest integers every container here has.
    for (const int nearest : {SF_FORMAT_PCM_U8, SF_FORMAT_PCM_S8, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16}) {
        if ((nearest == SF_FORMAT_PCM_U8 || nearest == SF_FORMAT_PCM_S8) && integerBits(inputFormat) != 8) continue;
        if (nearest == SF_FORMAT_PCM_24 && carriedBits(inputFormat) < 24) continue;
        if (writable(container | nearest)) return container | nearest;
    }
    return container | SF_FORMAT_PCM_16;
}

// Equal widths do not count as narrowing: float to 32-bit integer is false, float to 24-bit is
// true.
bool AudioFormat::narrows(int toFormat, int fromFormat) noexcept {
    return carriedBits(toFormat) < carriedBits(fromFormat);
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
        // The last separator differs: three rates read "a, b or c".
        if (i > 0) text += i + 1 == supportedSampleRates.size() ? " or " : ", ";
        text += std::to_string(static_cast<long>(supportedSampleRates[i]));
    }
    return text + " Hz";
}

// bits must be 1 to 32: the 0 that integerBits() returns for float types would make the shift
// below undefined. At 16 bits, 0.5 becomes 16384 and is returned as 0x40000000.
std::int32_t AudioFormat::toInteger(double sample, int bits) noexcept {
    if (std::isnan(sample)) return 0;
    const double full = std::ldexp(1.0, bits - 1);
    const double rounded = std::nearbyint(sample * full);
    // The range is lopsided: at 16 bits -1.0 gives -32768 exactly, while 1.0 rounds to 32768 and
    // is clipped to 32767. Clipping before the cast also keeps infinities and huge values out of
    // the integer conversion, where they would be undefined.
    const double clipped = rounded < -full ? -full : (rounded > full - 1.0 ? full - 1.0 : rounded);
    // Shifted as unsigned so the sign bit moves like any other.
    const auto narrow = static_cast<std::int64_t>(clipped);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(narrow) << (32 - bits));
}

} // namespace tovin::render
