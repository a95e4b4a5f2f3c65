#pragma once
// What the renderer accepts of libsndfile's formats, and how each sample type is carried. Integer
// files are converted here rather than by libsndfile, whose read and write scales differ by one
// step (1/32768 in, 32767 out for 16 bits): a plug-in that passes audio through untouched must
// give back the very integers it was given.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovin::render {

// A text tag as libsndfile names it (SF_STR_TITLE, SF_STR_ARTIST, ...).
struct AudioTag {
    int kind = 0;
    std::string text;

    bool operator==(const AudioTag&) const = default;
};

struct AudioFormat {
    // The container an output name asks for by its extension, in any letter case: SF_FORMAT_WAV
    // for .wav, SF_FORMAT_FLAC for .flac, SF_FORMAT_AIFF for .aif, .aiff and .aifc; 0 for any other.
    static int containerForName(const std::string& path) noexcept;
    // What to write in a container for an input of this format: the input's format itself when it
    // is the same container, else its sample type where the container has it, else the nearest
    // one the container has (FLAC has integers up to 24 bits only).
    static int outputFormat(int inputFormat, int container) noexcept;
    // True when a format carries fewer bits per sample than another (a float input written to
    // FLAC), so that the user can be told.
    static bool narrows(int toFormat, int fromFormat) noexcept;

    // The container's name when the renderer handles it (WAV, AIFF, FLAC), else empty.
    static std::string_view containerName(int sndfileFormat) noexcept;
    // Bits of a linear integer sample type (8, 16, 24 or 32), 0 for float and encoded types.
    static int integerBits(int sndfileFormat) noexcept;
    // "WAV, 16-bit integer" and the like, for messages.
    static std::string describe(int sndfileFormat);
    static bool supportedSampleRate(int sampleRate) noexcept;
    // The supported rates for messages: "22050, 32000, ... or 384000 Hz".
    static std::string supportedRatesText();

    // An integer sample as libsndfile's int interface carries it (left-justified in 32 bits) to
    // -1..1; exact for every type up to 24 bits.
    static double fromInteger(std::int32_t sample) noexcept {
        return static_cast<double>(sample) * (1.0 / 2147483648.0);
    }
    // The nearest sample of the given width, clipped to its range, left-justified. A value that
    // is not a number becomes 0, since no integer can carry it.
    static std::int32_t toInteger(double sample, int bits) noexcept;
};

} // namespace tovin::render
