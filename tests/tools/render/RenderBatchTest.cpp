// varnel-render beyond one file through its own plug-in: any parameter by title, another effect,
// batches with failures, the JSON summary and the report picture, all through the real program.

#include "tests/support/SeededNoise.h"
#include "tests/tools/render/RenderTestSupport.h"
#include "tools/render/RenderReport.h"
#include "tools/render/demo/DemoSignal.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <numbers>

namespace tovin::render {
namespace {

using test::Audio;
using test::RunResult;
using test::ScratchFolder;

// The bundle of a second, simple effect, its path set at build time. Tests that pass it with
// --plugin can predict the output by arithmetic; those that leave --plugin out run the program's
// default effect.
const std::string gainBundle = TOVIN_TEST_GAIN_BUNDLE_PATH;

// A seeded noise-and-tone stereo signal at half scale, different for every seed.
Audio testSignal(std::size_t frames, std::uint32_t seed, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    // Samples are interleaved, two per frame: frame i has its left value at 2 * i and its right
    // one at 2 * i + 1.
    Audio audio{48000, 2, format, std::vector<double>(frames * 2)};
    // The unsigned product wraps at 32 bits. Its odd factor gives distinct seeds distinct starting
    // states, and the added 1 keeps seed 0 from starting at zero.
    auto draw =
        tovin::test::SeededNoise<double, tovin::test::Congruential32>::topBits(seed * 2654435761u + 1u, -0.5, 0.5);
    for (std::size_t i = 0; i < frames; ++i) {
        // Draws between -0.5 and 0.5 become noise within 0.1 of zero. With the 0.3 tone, a sample
        // stays within 0.4, so integer formats cannot clip it.
        const double noise = draw() * 0.2;
        // The seed also sets the pitch: 440 Hz for seed 0, 550 Hz for 1, 1100 Hz for 6. Two files
        // mixed up in a batch would therefore differ in more than their noise.
        const double tone = 0.3 * std::sin(2.0 * std::numbers::pi * (440.0 + 110.0 * seed) * i / 48000.0);
        // The noise enters the two channels with opposite signs, so left and right differ and a
        // render that swapped or merged them would not compare equal.
        audio.samples[2 * i] = tone + noise;
        audio.samples[2 * i + 1] = tone - noise;
    }
    return audio;
}

class RenderBatch : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test goes on to write files
    // without a valid folder.
    void SetUp() override { ASSERT_TRUE(folder.valid()); }
    ScratchFolder folder;
};

TEST_F(RenderBatch, AnotherEffectTakesItsParametersByTitleInItsOwnLanguage) {
    // Listing needs no audio files, only the effect. The expected text holds the title, the range
    // in the effect's own unit and the words of its switch.
    const RunResult listed = test::render(folder, {"--plugin", gainBundle, "--list-params"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("Test Gain: 2 parameters"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("-24.0 dB .. 24.0 dB"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Normal, Inverted"), std::string::npos) << listed.out;

    const Audio input = testSignal(4800, 1);
    ASSERT_TRUE(test::writeAudio(folder.path("in.wav"), input));
    // Titles match ignoring case; values are read by the effect (-6 dB, inverted).
    const RunResult result = test::render(
        folder, {"--plugin", gainBundle, "--set", "gain=-6", "--set", "Polarity=Inverted", folder.path("in.wav"),
                 folder.path("out.wav")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Audio output;
    ASSERT_TRUE(test::readAudio(folder.path("out.wav"), output));
    ASSERT_EQ(output.samples.size(), input.samples.size());
    // -6 dB is a factor of 10^(-6/20), about 0.501, and the inverted polarity makes it negative:
    // an input sample of 0.3 has to come out near -0.150.
    const float factor = -static_cast<float>(std::pow(10.0, -6.0 / 20.0));
    // The step is odd, so over interleaved samples it lands on left and right in turn. The 9600
    // samples give 99 checks, and the first mismatch ends the test.
    for (std::size_t i = 0; i < input.samples.size(); i += 97)
        ASSERT_FLOAT_EQ(static_cast<float>(output.samples[i]), static_cast<float>(input.samples[i]) * factor) << i;
}

TEST_F(RenderBatch, SettingsTheEffectRefusesStopBeforeAnyFile) {
    // The input is valid audio, so the exit code of 1 below has to come from the setting and not
    // from the file.
    ASSERT_TRUE(test::writeAudio(folder.path("in.wav"), testSignal(480, 2)));
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // One case for a title the effect lacks, one for a number it cannot read and one for a word
    // its switch does not have. The first message must also list the titles that would work.
    const Case cases[] = {
        {{"--set", "Volume=-6"}, "has no parameter 'Volume' (it has: Gain, Polarity)"},
        {{"--set", "Gain=loud"}, "Gain does not take 'loud'"},
        {{"--set", "Polarity=Sideways"}, "Polarity does not take 'Sideways'"},
    };
    // The cases share one output path. That works because none of them may create it: a file left
    // by one case would make the later ones fail too.
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--plugin", gainBundle};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back(folder.path("in.wav"));
        arguments.push_back(folder.path("out.wav"));
        const RunResult result = test::render(folder, arguments);
        EXPECT_EQ(result.exitCode, 1) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(folder.path("out.wav"))) << c.message;
    }
}

TEST_F(RenderBatch, SetOnTheProductIsItsAmount) {
    ASSERT_TRUE(test::writeAudio(folder.path("in.wav"), testSignal(24000, 3)));
    // No --plugin here, so both runs use the default effect. They differ only in how the amount is
    // given and in the output's name.
    const RunResult bySet = test::render(folder, {"--set", "Varnel=+40", folder.path("in.wav"), folder.path("a.wav")});
    const RunResult byAmount = test::render(folder, {"--amount", "+40", folder.path("in.wav"), folder.path("b.wav")});
    ASSERT_EQ(bySet.exitCode, 0) << bySet.err;
    ASSERT_EQ(byAmount.exitCode, 0) << byAmount.err;
    Audio a, b;
    ASSERT_TRUE(test::readAudio(folder.path("a.wav"), a));
    ASSERT_TRUE(test::readAudio(folder.path("b.wav"), b));
    // Compared exactly, without a tolerance: both spellings must reach the effect as the same
    // value, and two renders of one input must repeat sample for sample.
    EXPECT_EQ(a.samples, b.samples);
}

TEST_F(RenderBatch, AFileThatFailsIsReportedAndTheOthersAreRendered) {
    // The folder "out" does not exist yet, so the program has to create it. The suffix goes
    // between stem and extension: one.wav becomes out/one-quiet.wav.
    std::vector<std::string> arguments{"--plugin", gainBundle, "--set", "Gain=-6", "--out-dir", folder.path("out"),
                                       "--suffix", "-quiet", "--json", folder.path("summary.json")};
    const int formats[] = {SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                           SF_FORMAT_AIFF | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_24};
    // Paired by index with the formats above. Extension and container have to agree, and the names
    // skip "four", which is the broken file written below.
    const char* const names[] = {"one.wav", "two.flac", "three.aiff", "five.wav"};
    for (int i = 0; i < 4; ++i) {
        Audio audio = testSignal(9600, static_cast<std::uint32_t>(i), formats[i]);
        // Onto the 16-bit grid, which every integer type here holds exactly.
        for (double& sample : audio.samples) sample = std::nearbyint(sample * 32768.0) / 32768.0;
        ASSERT_TRUE(test::writeAudio(folder.path(names[i]), audio));
    }
    test::writeText(folder.path("four.wav"), "RIFF, but not really a wave file at all");
    // The broken file goes third, with good ones on both sides, so the test shows that the batch
    // carries on after a failure. This order also fixes the indices in the summary.
    for (const char* name : {"one.wav", "two.flac", "four.wav", "three.aiff", "five.wav"})
        arguments.push_back(folder.path(name));

    const RunResult result = test::render(folder, arguments);
    EXPECT_EQ(result.exitCode, 2) << result.out << result.err; // the unreadable file's status
    for (const char* name : {"one-quiet.wav", "two-quiet.flac", "three-quiet.aiff", "five-quiet.wav"})
        EXPECT_TRUE(std::filesystem::exists(folder.path("out/") + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(folder.path("out/four-quiet.wav")));
    EXPECT_NE(result.err.find("four.wav"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("4 of 5 files rendered, 1 failed"), std::string::npos) << result.out;
    // 9600 frames at 48000 per second are 0.200 s.
    EXPECT_NE(result.out.find("out/three-quiet.aiff: 0.200 s"), std::string::npos) << result.out;

    // The summary for scripts: one entry per input, in order, with the effect's -6 dB in every band.
    const nlohmann::json summary = nlohmann::json::parse(test::readText(folder.path("summary.json")));
    EXPECT_EQ(summary["plugin"], "Test Gain");
    EXPECT_EQ(summary["settings"], "Gain -6.0 dB");
    EXPECT_EQ(summary["rendered"], 4);
    EXPECT_EQ(summary["failed"], 1);
    ASSERT_EQ(summary["files"].size(), 5u);
    // Index 2 is four.wav, the third argument. A failed input keeps its place in the list, with
    // its own exit code and an error text.
    const nlohmann::json& broken = summary["files"][2];
    EXPECT_EQ(broken["status"], "failed");
    EXPECT_EQ(broken["exitCode"], 2);
    EXPECT_FALSE(broken["error"].get<std::string>().empty());
    for (const std::size_t i : {0u, 1u, 3u, 4u}) {
        const nlohmann::json& file = summary["files"][i];
        EXPECT_EQ(file["status"], "done");
        EXPECT_EQ(file["sampleRate"], 48000);
        EXPECT_EQ(file["channels"], 2);
        EXPECT_NEAR(file["durationSeconds"].get<double>(), 0.2, 1e-9);
        // Only the change in level is checked, since the level itself differs with the seed. Gain
        // is the one parameter set, so peak and RMS must both fall by 6 dB.
        EXPECT_NEAR(file["after"]["peakDbfs"].get<double>() - file["before"]["peakDbfs"].get<double>(), -6.0, 0.1);
        EXPECT_NEAR(file["after"]["rmsDbfs"].get<double>() - file["before"]["rmsDbfs"].get<double>(), -6.0, 0.1);
        // The minimum count keeps the loop below from passing on an empty list of bands.
        ASSERT_GE(file["octaveBands"].size(), 9u);
        for (const auto& band : file["octaveBands"]) EXPECT_NEAR(band["changeDb"].get<double>(), -6.0, 0.05) << band;
    }
}

TEST_F(RenderBatch, FilesRenderedSideBySideAreTheOnesRenderedOneAfterTheOther) {
    // Different lengths, so that they finish out of order; one broken file among them.
    std::vector<std::string> inputs;
    // Take 0 has 48000 frames and each later one 5000 fewer, down to 18000 for take 6. Index 4 is
    // the broken file.
    for (int i = 0; i < 7; ++i) {
        const std::string name = folder.path("take" + std::to_string(i) + ".wav");
        if (i == 4) {
            test::writeText(name, "not audio");
        } else {
            ASSERT_TRUE(test::writeAudio(
                name, testSignal(static_cast<std::size_t>(48000 - 5000 * i), static_cast<std::uint32_t>(i))));
        }
        inputs.push_back(name);
    }
    std::map<std::string, std::vector<Audio>> outputs;
    std::map<std::string, std::vector<std::string>> lines;
    std::map<std::string, nlohmann::json> summaries;
    // Each pass has an output folder and a summary of its own, such as jobs4 and jobs4.json, so
    // the second pass cannot overwrite what the first is compared with.
    for (const std::string jobs : {"1", "4"}) {
        const std::string dir = folder.path("jobs" + jobs);
        std::vector<std::string> arguments{"--jobs", jobs, "--out-dir", dir, "--json", dir + ".json"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        const RunResult result = test::render(folder, arguments);
        EXPECT_EQ(result.exitCode, 2) << jobs << " jobs: the broken file's status\n" << result.err;
        EXPECT_NE(result.out.find("6 of 7 files rendered, 1 failed"), std::string::npos) << result.out;
        EXPECT_NE(result.err.find("take4.wav: cannot be read as audio"), std::string::npos) << result.err;
        for (std::size_t at = 0; at < result.out.size();) {
            const std::size_t end = result.out.find('\n', at);
            const std::string line = result.out.substr(at, end - at);
            // Keeps only lines that start with the output folder, which drops the closing count,
            // and cuts them down to the name: "<dir>/take0.wav: ..." is stored as "/take0.wav".
            if (line.starts_with(dir)) lines[jobs].push_back(line.substr(dir.size(), line.find(':') - dir.size()));
            at = end + 1;
        }
        for (int i = 0; i < 7; ++i) {
            if (i == 4) continue;
            Audio audio;
            EXPECT_TRUE(test::readAudio(dir + "/take" + std::to_string(i) + ".wav", audio))
                << jobs << " jobs, take " << i;
            // Stored even when reading failed, which keeps both lists aligned. Take 4 is left out,
            // so positions 4 and 5 hold takes 5 and 6.
            outputs[jobs].push_back(audio);
        }
        summaries[jobs] = nlohmann::json::parse(test::readText(dir + ".json"));
    }
    EXPECT_EQ(lines["4"], (std::vector<std::string>{"/take0.wav", "/take1.wav", "/take2.wav", "/take3.wav",
                                                    "/take5.wav", "/take6.wav"}))
        << "summary lines in input order";
    EXPECT_EQ(lines["1"], lines["4"]);
    ASSERT_EQ(outputs["1"].size(), outputs["4"].size());
    for (std::size_t i = 0; i < outputs["1"].size(); ++i)
        EXPECT_EQ(outputs["1"][i].samples, outputs["4"][i].samples) << "output " << i << ": each instance on its own";
    // The summary has seven entries where the outputs number six, because the broken input is
    // listed too.
    ASSERT_EQ(summaries["4"]["files"].size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(summaries["4"]["files"][i]["input"], inputs[i]);
        EXPECT_EQ(summaries["4"]["files"][i]["status"], summaries["1"]["files"][i]["status"]);
        // A key missing from both summaries reads as null on these non-const objects and compares
        // equal, so the broken take needs no special case.
        EXPECT_EQ(summaries["4"]["files"][i]["changed"], summaries["1"]["files"][i]["changed"]);
    }
}

// Mean brightness of the report's pixels between two frequencies of a panel.
double meanBrightness(cairo_surface_t* picture, const ReportLayout::Rect& panel, double lowHz, double highHz) {
    // Serves only to turn frequencies into rows. Its upper limit has to match the axis of the
    // picture, or the rows measured would belong to other frequencies.
    RenderComparison axis;
    axis.highestHz = 20000.0;
    // Cairo may pad its rows, so a row is found by the stride in bytes and only then read as
    // 32-bit pixels.
    const int stride = cairo_image_surface_get_stride(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    // Rows of the axis count up from the panel's bottom while y grows downwards, so the high
    // frequency gives the top. Rounding up here and down below keeps a narrow band from vanishing:
    // rows 80.2 to 80.7 become 80 to 81, which is one row.
    const int top = panel.y + panel.height - static_cast<int>(std::ceil(axis.rowOfFrequency(highHz, panel.height)));
    const int bottom = panel.y + panel.height - static_cast<int>(axis.rowOfFrequency(lowHz, panel.height));
    double sum = 0.0;
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = panel.x + panel.width / 10; x < panel.x + panel.width; ++x) { // past the start-up
            const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
            sum += ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
            ++count;
        }
    // Divided by the three colour channels as well, so the result lies between 0 and 255 like a
    // single channel.
    return count > 0 ? sum / (3.0 * count) : 0.0;
}

TEST_F(RenderBatch, TheReportShowsTheRemovedResonances) {
    const RunResult made =
        test::run(folder, TOVIN_TEST_DEMO_SIGNAL_PATH, {folder.path("demo.wav"), "6"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string picturePath = folder.path("report.png");
    const RunResult result = test::render(
        folder, {"--report", picturePath, folder.path("demo.wav"), folder.path("out.wav")});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // Cairo returns a surface object even when the file cannot be read, so the status has to be
    // checked before size or pixels are used.
    cairo_surface_t* picture = cairo_image_surface_create_from_png(picturePath.c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(picture), ReportLayout::width);
    EXPECT_EQ(cairo_image_surface_get_height(picture), ReportLayout::height);
    // The demo's resonances ring at 1425, 3075 and 5625 Hz; between them and far from them the
    // difference panel stays at its dark zero colour (brightness about 25 of 255).
    for (const double resonanceHz : {1425.0, 3075.0, 5625.0}) {
        // One per cent to either side: for 1425 Hz that is about 1411 to 1439 Hz.
        const double band = meanBrightness(picture, ReportLayout::difference, resonanceHz / 1.01, resonanceHz * 1.01);
        const double below = meanBrightness(picture, ReportLayout::difference, 200.0, 400.0);
        const double above = meanBrightness(picture, ReportLayout::difference, 9000.0, 14000.0);
        EXPECT_GT(band, below + 30.0) << resonanceHz << " Hz: " << band << " vs " << below;
        EXPECT_GT(band, above + 30.0) << resonanceHz << " Hz: " << band << " vs " << above;
        // The margins above compare bands only with each other. This limit also rejects a panel
        // whose background is bright throughout.
        EXPECT_LT(std::max(below, above), 40.0) << resonanceHz << " Hz";
    }
    // The spectrograms themselves are lit across the band where the input has content.
    EXPECT_GT(meanBrightness(picture, ReportLayout::input, 200.0, 400.0), 40.0);
    cairo_surface_destroy(picture);
    // Kept in the build tree to be looked at.
    std::filesystem::copy_file(picturePath, "render-report.png", std::filesystem::copy_options::overwrite_existing);
}

} // namespace
} // namespace tovin::render
