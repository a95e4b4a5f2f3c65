// Integer samples: the conversion in and out must be exact on each type's grid, round to the
// nearest step, and clip instead of wrapping. The container an output's name asks for, and the
// sample type it gets.

#include "tools/render/AudioFormat.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <limits>

namespace tovin::render {
namespace {

// Runs AudioFormat's static functions over tables and value ranges, with no state shared between
// the tests. Two tests cover samples: toInteger must give the stored integer left-justified in 32
// bits, and fromInteger must take that same layout back to a value that converts to the identical
// integer. The third follows an output name through containerForName, then outputFormat, then
// narrows, and finally asks libsndfile whether the chosen format can be written at all. A
// container of 0 means the name is refused, and the later steps are not run for it.
TEST(AudioFormat, IntegerConversionRoundsAndClips) {
    struct Case {
        double sample;
        int bits;
        std::int32_t stepValue; // the integer as the file stores it
        const char* label;
    };
    // NaN fails every ordered comparison, so clipping to a range does not by itself catch it, and
    // converting it to an integer is undefined in C++. The table pins the result to 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The two ends differ: at 16 bits -1.0 is exactly -32768, but 1.0 would be 32768, one past the
    // top step, so it must clip to 32767.
    const Case cases[] = {
        {0.5, 16, 16384, "on the grid"},
        {-1.0, 16, -32768, "full scale negative"},
        {1.0, 16, 32767, "full scale positive clips to the top step"},
        {1.7, 16, 32767, "over full scale clips"},
        {-3.0, 16, -32768, "under full scale clips"},
        {1e300, 24, 8388607, "huge value clips"},
        {1.4 / 32768.0, 16, 1, "rounds down to the nearest step"},
        {1.6 / 32768.0, 16, 2, "rounds up to the nearest step"},
        {-1.6 / 32768.0, 16, -2, "negative rounds to the nearest step"},
        {nan, 16, 0, "not a number becomes silence"},
        {std::numeric_limits<double>::infinity(), 8, 127, "infinity clips"},
        {-0.25, 24, -2097152, "24-bit"},
        {1.0, 32, 2147483647, "32-bit full scale positive clips"},
        {-1.0, 32, std::numeric_limits<std::int32_t>::min(), "32-bit full scale negative"},
    };
    for (const Case& c : cases) {
        // The shift below undoes the left justification and keeps the sign: 0.5 at 16 bits is held
        // as 16384 * 65536 = 1073741824, and shifting right by 16 gives 16384 again.
        const std::int32_t leftJustified = AudioFormat::toInteger(c.sample, c.bits);
        EXPECT_EQ(leftJustified >> (32 - c.bits), c.stepValue) << c.label;
        // The bits below the type's own step: 65535 for 16 bits, 255 for 24 bits, and nothing for
        // 32 bits, where the whole word is the sample.
        const std::int32_t lowBits = c.bits == 32 ? 0 : (1 << (32 - c.bits)) - 1;
        EXPECT_EQ(leftJustified & lowBits, 0) << c.label << ": low bits clear";
    }
}

TEST(AudioFormat, EveryStepOfSixteenAndTwentyFourBitsSurvivesTheRoundTrip) {
    for (std::int32_t v = -32768; v <= 32767; ++v) {
        // Shifting as unsigned moves the bare bit pattern, sign bit included: -32768 becomes
        // 0x80000000, the lowest 32-bit value.
        const std::int32_t stored = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 16);
        // A float's 24-bit significand holds every 16-bit and 24-bit step exactly, so going
        // through float must lose nothing here.
        const auto asFloat = static_cast<float>(AudioFormat::fromInteger(stored));
        ASSERT_EQ(AudioFormat::toInteger(asFloat, 16), stored) << v;
    }
    for (std::int32_t v = -8388608; v <= 8388607; v += 997) { // a prime stride covers every low-bit pattern
        const std::int32_t stored = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 8);
        const auto asFloat = static_cast<float>(AudioFormat::fromInteger(stored));
        ASSERT_EQ(AudioFormat::toInteger(asFloat, 24), stored) << v;
    }
}

TEST(AudioFormat, TheOutputNameChoosesTheContainerAndItsNearestSampleType) {
    struct Case {
        const char* name;
        int input;
        int output; // 0: the name is refused
        // Whether the chosen type holds less than the input's: float to 24-bit does, unsigned to
        // signed 8-bit does not.
        bool narrows;
    };
    // Only the final extension counts, in any letter case, so "out.wav.part" and a bare "wav" are
    // refused. A .wav name keeps a WAVEX input as WAVEX.
    const Case cases[] = {
        {"out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_WAV | SF_FORMAT_FLOAT, false},
        {"out.WAV", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, false},
        {"out.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, false},
        {"out.flac", SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
        {"out.flac", SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, true},
        {"out.flac", SF_FORMAT_AIFF | SF_FORMAT_DOUBLE, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, true},
        {"out.Flac", SF_FORMAT_WAV | SF_FORMAT_PCM_32, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, true},
        {"out.flac", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, false},
        {"out.wav", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, false},
        {"out.wav", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, false},
        {"out.aiff", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, SF_FORMAT_AIFF | SF_FORMAT_DOUBLE, false},
        {"out.aif", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, false},
        {"out.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, SF_FORMAT_WAV | SF_FORMAT_ULAW, false},
        {"out.flac", SF_FORMAT_WAV | SF_FORMAT_ULAW, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
        {"out.mp3", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, false},
        {"out", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, false},
        {"out.wav.part", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, false},
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, false},
    };
    for (const Case& c : cases) {
        const int container = AudioFormat::containerForName(c.name);
        const std::string label = std::string(c.name) + " from " + AudioFormat::describe(c.input);
        if (c.output == 0) {
            EXPECT_EQ(container, 0) << label;
            continue;
        }
        ASSERT_NE(container, 0) << label;
        const int chosen = AudioFormat::outputFormat(c.input, container);
        EXPECT_EQ(chosen, c.output) << label << " gave " << AudioFormat::describe(chosen);
        // The output format comes first and the input second; swapped, the FLAC rows made from
        // float would ask the opposite question.
        EXPECT_EQ(AudioFormat::narrows(chosen, c.input), c.narrows) << label;
        SF_INFO info{0, 48000, 2, chosen, 0, 0};
        EXPECT_TRUE(sf_format_check(&info)) << label << ": libsndfile cannot write it";
    }
}

} // namespace
} // namespace tovin::render
