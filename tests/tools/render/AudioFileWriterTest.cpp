// Writing outputs: the file appears only when committed, keeps its format, and holds exactly the
// samples given on each type's grid; nothing is left behind by a writer that does not finish.

#include "tools/render/AudioFileReader.h"
#include "tools/render/AudioFileWriter.h"

#include "tests/tools/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

namespace tovin::render {
namespace {

using test::Audio;
using test::ScratchFolder;

TEST(AudioFileWriter, CommittedFilesHoldTheSamplesInTheirOwnFormat) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    struct Case {
        const char* name;
        int format;
        double step; // the type's resolution
    };
    const Case cases[] = {
        {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0 / 32768.0},
        {"pcm24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1.0 / 8388608.0},
        {"pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0 / 32768.0},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0},
        {"unsigned8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1.0 / 128.0},
        {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 0.0},
        {"float.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0.0},
    };
    for (const Case& c : cases) {
        // Values on and between the grid, and beyond full scale.
        // 30000/32768 and 8000000/8388608 come back wrong if the write scale is not the read scale.
        const std::vector<float> samples{0.0f, 0.5f,  -0.25f,    1.0f,           -1.0f,
                                         1.5f, -2.0f, 0.123456f, 0.91552734375f, -0.95367431640625f};
        std::string error;
        auto writer = AudioFileWriter::create(folder.path(c.name), c.format, 2, 48000, error);
        ASSERT_TRUE(writer) << c.name << ": " << error;
        ASSERT_TRUE(writer->write(std::span<const float>(samples), error)) << error;
        ASSERT_TRUE(writer->write(std::span<const float>(samples.data(), 4), error)) << error; // a second block
        EXPECT_FALSE(std::filesystem::exists(folder.path(c.name))) << "not before commit: " << c.name;
        ASSERT_TRUE(writer->commit(error)) << c.name << ": " << error;

        Audio back;
        ASSERT_TRUE(test::readAudio(folder.path(c.name), back)) << c.name;
        EXPECT_EQ(back.format, c.format) << c.name;
        ASSERT_EQ(back.frames(), 7u) << c.name;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            double expected = samples[i];
            if (c.step != 0.0) expected = std::clamp(std::nearbyint(expected / c.step) * c.step, -1.0, 1.0 - c.step);
            EXPECT_EQ(back.samples[i], expected) << c.name << " sample " << i;
        }
    }
    // Only the outputs remain.
    EXPECT_EQ(folder.entries().size(), std::size(cases));
}

TEST(AudioFileWriter, AnUnfinishedWriterLeavesNothingBehind) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    test::writeText(folder.path("kept.wav"), "an earlier output");
    {
        std::string error;
        auto writer =
            AudioFileWriter::create(folder.path("kept.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, error);
        ASSERT_TRUE(writer) << error;
        const std::vector<double> samples(1000, 0.25);
        ASSERT_TRUE(writer->write(std::span<const double>(samples), error)) << error;
        EXPECT_EQ(folder.entries().size(), 2u) << "the temporary file sits beside the destination";
    }
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"kept.wav"});
    EXPECT_EQ(test::readText(folder.path("kept.wav")), "an earlier output");
}

TEST(AudioFileWriter, TheOutputGetsTheUsualPermissions) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    const mode_t mask = umask(022);
    std::string error;
    auto writer = AudioFileWriter::create(folder.path("out.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, error);
    umask(mask);
    ASSERT_TRUE(writer) << error;
    ASSERT_TRUE(writer->commit(error)) << error;
    struct stat info {};
    ASSERT_EQ(stat(folder.path("out.wav").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(AudioFileWriter, ReportsAFolderThatCannotTakeTheFile) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    std::string error;
    EXPECT_EQ(AudioFileWriter::create(folder.path("missing/out.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, error),
              nullptr);
    EXPECT_NE(error.find("cannot create a file in"), std::string::npos) << error;

    // A folder or a pipe (standing in for /dev/null) in the destination's place is refused before
    // anything is written, and is left as it was.
    std::filesystem::create_directory(folder.path("taken.wav"));
    ASSERT_EQ(mkfifo(folder.path("pipe.wav").c_str(), 0644), 0);
    for (const char* name : {"taken.wav", "pipe.wav"}) {
        EXPECT_EQ(AudioFileWriter::create(folder.path(name), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, error), nullptr)
            << name;
        EXPECT_NE(error.find(std::string(name) + ": exists and is not a regular file"), std::string::npos) << error;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.path("taken.wav")));
    EXPECT_TRUE(std::filesystem::is_fifo(folder.path("pipe.wav")));

    // One that turns into a folder while rendering is found out at the rename, and the temporary
    // file goes.
    auto writer = AudioFileWriter::create(folder.path("late.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, error);
    ASSERT_TRUE(writer) << error;
    std::filesystem::create_directory(folder.path("late.wav"));
    EXPECT_FALSE(writer->commit(error));
    EXPECT_NE(error.find("late.wav: cannot be written"), std::string::npos) << error;
    auto names = folder.entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"late.wav", "pipe.wav", "taken.wav"}));
}

} // namespace
} // namespace tovin::render
