// Opening input files: what is refused, with which message, and that reading streams the file in
// blocks with the values it holds.

#include "tools/render/AudioFileReader.h"

#include "tests/tools/render/RenderTestSupport.h"

#include <gtest/gtest.h>

namespace tovin::render {
namespace {

using test::Audio;
using test::ScratchFolder;

// Values are multiples of 1/128 from -100/128 to 99/128, which 8-bit samples and every wider
// format used here hold exactly, so tests may compare with ==. The index runs over interleaved
// samples, so the two channels of a stereo frame differ. It is cast to int before 100 is taken
// off, as the unsigned type would wrap below zero.
Audio ramp(int format, int channels, int sampleRate, std::size_t frames) {
    Audio audio{sampleRate, channels, format, {}};
    for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels); ++i)
        audio.samples.push_back(static_cast<double>(static_cast<int>(i % 200) - 100) / 128.0); // on every grid
    return audio;
}

TEST(AudioFileReader, RefusesWhatCannotBeRendered) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    struct Case {
        const char* name;
        Audio audio;
        std::string_view message;
    };
    // Every row is a real audio file that libsndfile can write, so the refusal comes from the
    // reader's own limits. The last one is named .wav but holds RF64, which shows that the content
    // decides and not the extension.
    const Case cases[] = {
        {"rate.wav", ramp(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 768000, 100), "sample rate 768000 Hz is not supported"},
        {"rate.flac", ramp(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 16000, 100),
         "sample rate 16000 Hz is not supported (22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, "
         "352800 or 384000 Hz)"},
        {"surround.wav", ramp(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 3, 48000, 100), "3 channels; only mono and stereo"},
        {"sound.au", ramp(SF_FORMAT_AU | SF_FORMAT_PCM_16, 2, 48000, 100), "not a WAV, AIFF or FLAC file"},
        {"large.wav", ramp(SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, 48000, 100),
         "not a WAV, AIFF or FLAC file (libsndfile reads it as RF64"},
    };
    for (const Case& c : cases) {
        // Without this check a file that was never written would also be refused, but for another
        // reason.
        ASSERT_TRUE(test::writeAudio(folder.path(c.name), c.audio)) << c.name;
        std::string error;
        EXPECT_EQ(AudioFileReader::open(folder.path(c.name), error), nullptr) << c.name;
        // The expected text is only searched for, so a row may give just the start of a longer
        // message.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.name), std::string::npos) << "the message names the file: " << error;
    }

    test::writeText(folder.path("notes.wav"), "not audio at all");
    std::string error;
    EXPECT_EQ(AudioFileReader::open(folder.path("notes.wav"), error), nullptr);
    EXPECT_NE(error.find("cannot be read as audio"), std::string::npos) << error;
    // The error string still holds the message about notes.wav, so finding the absent file's name
    // proves that this call wrote its own.
    EXPECT_EQ(AudioFileReader::open(folder.path("absent.wav"), error), nullptr);
    EXPECT_NE(error.find("absent.wav: cannot be read as audio"), std::string::npos) << error;
}

TEST(AudioFileReader, StreamsBlocksWithExactValuesAndAShortLastBlock) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    struct Case {
        const char* name;
        int format;
        int channels;
        int sampleRate;
    };
    // The rows mix integer and floating-point samples, mono and stereo, and several rates.
    const Case cases[] = {
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100},
        {"b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 88200},
        {"c.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 96000},
        {"d.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 2, 48000},
        {"e.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 48000},
        {"f.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 48000},
    };
    constexpr std::size_t frames = 1000;
    constexpr std::size_t block = 300; // three full blocks and a short one
    for (const Case& c : cases) {
        const Audio audio = ramp(c.format, c.channels, c.sampleRate, frames);
        ASSERT_TRUE(test::writeAudio(folder.path(c.name), audio)) << c.name;
        std::string error;
        const auto reader = AudioFileReader::open(folder.path(c.name), error);
        ASSERT_TRUE(reader) << c.name << ": " << error;
        EXPECT_EQ(reader->channels(), c.channels) << c.name;
        EXPECT_EQ(reader->sampleRate(), c.sampleRate) << c.name;
        EXPECT_EQ(reader->frames(), static_cast<std::int64_t>(frames)) << c.name;
        EXPECT_EQ(reader->format(), c.format) << c.name;

        // The buffer is sized in samples, 300 frames times the channels, while read() returns
        // frames.
        std::vector<float> buffer(block * static_cast<std::size_t>(c.channels));
        std::vector<double> read;
        std::vector<std::int64_t> counts;
        while (true) {
            const std::int64_t got = reader->read(std::span<float>(buffer), error);
            // A negative count means failure; the ASSERT also leaves the test, so the loop cannot
            // go on after an error.
            ASSERT_GE(got, 0) << c.name << ": " << error;
            // The count is stored before the end is tested, so the closing 0 is part of the
            // expected list.
            counts.push_back(got);
            if (got == 0) break;
            // Only the part just filled is kept: the last stereo block brings 100 frames, 200 of
            // the buffer's 600 samples, and the rest is left from the block before.
            read.insert(read.end(), buffer.begin(), buffer.begin() + got * c.channels);
        }
        EXPECT_EQ(counts, (std::vector<std::int64_t>{300, 300, 300, 100, 0})) << c.name;
        EXPECT_EQ(read, audio.samples) << c.name;
    }
}

} // namespace
} // namespace tovin::render
