// The channels through the real program and bundle: a mono file sounds exactly like the same signal
// centred in a stereo file, and left and right are treated alike, so a mix's image and its mono
// fold-down survive the effect. At rates that take the resampled analysis path.

#include "tests/tools/render/RenderTestSupport.h"
#include "tools/render/demo/DemoSignal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovin::render {
namespace {

using test::Audio;
using test::ScratchFolder;

// Interleaves two channels; a single channel for mono.
Audio file(int sampleRate, const std::vector<float>& left, const std::vector<float>* right) {
    Audio audio{sampleRate, right != nullptr ? 2 : 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {}};
    for (std::size_t i = 0; i < left.size(); ++i) {
        audio.samples.push_back(left[i]);
        if (right != nullptr) audio.samples.push_back((*right)[i]);
    }
    return audio;
}

std::vector<double> channel(const Audio& audio, int index) {
    std::vector<double> samples(audio.frames());
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = audio.at(i, index);
    return samples;
}

class SoundCheckChannels : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.valid()); }

    Audio rendered(const Audio& input, const std::string& amount) {
        const std::string in = folder.path("in.wav"), out = folder.path("out.wav");
        Audio output;
        EXPECT_TRUE(test::writeAudio(in, input));
        const test::RunResult result = test::render(folder, {"--amount", amount, in, out});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        if (result.exitCode == 0) {
            EXPECT_TRUE(test::readAudio(out, output));
        }
        return output;
    }

    ScratchFolder folder;
};

TEST_F(SoundCheckChannels, MonoMatchesCentredStereoAndLeftAndRightAreTreatedAlike) {
    // Demo material: resonances for the effect to act on, noise that differs between the channels.
    std::vector<float> left(48000), right(48000);
    demo::DemoSignal signal;
    signal.generate(left, right);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] *= 0.5f;
        right[i] *= 0.5f;
    }
    for (const int rate : {44100, 96000}) {
        for (const char* amount : {"Auto", "+100"}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, amount " << amount);
            const Audio mono = rendered(file(rate, left, nullptr), amount);
            const Audio centred = rendered(file(rate, left, &left), amount);
            const Audio stereo = rendered(file(rate, left, &right), amount);
            const Audio swapped = rendered(file(rate, right, &left), amount);
            ASSERT_EQ(mono.frames(), left.size());
            ASSERT_EQ(centred.frames(), left.size());
            ASSERT_EQ(stereo.frames(), left.size());
            ASSERT_EQ(swapped.frames(), left.size());

            const std::vector<double> monoOut = channel(mono, 0);
            EXPECT_NE(monoOut, std::vector<double>(left.begin(), left.end())) << "the effect must act";
            EXPECT_EQ(channel(centred, 0), monoOut) << "mono and centred stereo differ";
            EXPECT_EQ(channel(centred, 1), monoOut) << "a centred signal leaves off centre";
            EXPECT_EQ(channel(swapped, 0), channel(stereo, 1)) << "right is not processed like left";
            EXPECT_EQ(channel(swapped, 1), channel(stereo, 0)) << "left is not processed like right";
        }
    }
}

} // namespace
} // namespace tovin::render
