// What a new user runs into, through the real program: outputs that would overwrite each other,
// the container an output's name asks for, one vocabulary for parameters, refused values, tags,
// the plug-in found in the user's own VST 3 folder, an interrupted batch, and the summary saying
// what the render removed, or that it changed nothing.

#include "tests/support/SeededNoise.h"
#include "tests/tools/render/RenderTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>

namespace tovin::render {
namespace {

using test::Audio;
using test::RunResult;
using test::ScratchFolder;

// A drum loop at 120 beats a minute: a kick whose pitch falls from 150 to 50 Hz, a noise snare on
// every other off-beat and short noise hats on every eighth. Nothing sustained, nothing pitched
// above the kick: the automatic amount finds no resonance to reduce in it.
Audio drums(std::size_t frames) {
    Audio audio{48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<double>(2 * frames)};
    // A fixed seed makes the loop the same on each run, so the expected "nothing was changed" does
    // not depend on chance.
    auto noise = tovin::test::SeededNoise<double, tovin::test::Congruential32>::topBits(12345u, -1.0, 1.0);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        // Seconds since the last kick, starting again at 0 every half second.
        const double beat = std::fmod(t, 0.5);
        // The sine takes the phase in cycles, which is the integral of the falling pitch 50 + 100
        // * exp(-30 * beat). Multiplying that pitch by the time instead would bend it differently.
        // At 0.1 s the phase is 5 + 3.17, about 8.17 cycles.
        const double kick =
            0.6 * std::exp(-12.0 * beat) *
            std::sin(2.0 * std::numbers::pi * (50.0 * beat + 100.0 * (1.0 - std::exp(-30.0 * beat)) / 30.0));
        // The same half-second cycle moved by a quarter second, so it starts again at 0.25 s, 0.75
        // s and so on.
        const double offBeat = std::fmod(t + 0.25, 0.5);
        // The count of half seconds chooses which off-beats sound: at 0.25 s it is 1 and the snare
        // is silent, at 0.75 s it is 2 and it strikes. Noise is drawn only while it sounds, so
        // changing this condition also changes the hat's noise.
        const double snare =
            static_cast<int>((t + 0.25) / 0.5) % 2 == 0 ? 0.3 * std::exp(-25.0 * offBeat) * noise() : 0.0;
        const double hat = 0.1 * std::exp(-120.0 * std::fmod(t, 0.125)) * noise();
        // Scaling by 32767 after the clamp keeps the largest value within 16 bits, and dividing by
        // 32768 puts the sample on the 16-bit grid, where writing it as PCM loses nothing.
        const double sample = std::nearbyint(std::clamp(kick + snare + hat, -1.0, 1.0) * 32767.0) / 32768.0;
        audio.samples[2 * i] = sample;
        audio.samples[2 * i + 1] = sample;
    }
    return audio;
}

// Runs within one test share the folder, so files left by one run are there for the next. The
// tests below use this, and their order of runs matters.
class RenderCommand : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.valid()); }
    ScratchFolder folder;
};

TEST_F(RenderCommand, WhatANewUserTriesEndsAsTheyWouldExpect) {
    // The folders "two" and "three" are left out on purpose: the first has to be created by the
    // program, the second must not appear after a refusal.
    for (const char* sub : {"a", "b", "c", "out"}) std::filesystem::create_directory(folder.path(sub));
    const Audio input = test::demoMusic(9600);
    // The files in a and b share a name, so one output folder cannot hold both renders. The FLAC
    // in c shares only the stem and can be rendered beside them.
    for (const char* name : {"in.wav", "a/take.wav", "b/take.wav"})
        ASSERT_TRUE(test::writeAudio(folder.path(name), input));
    Audio flac = input;
    flac.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    ASSERT_TRUE(test::writeAudio(folder.path("c/take.flac"), flac));
    // Plain text that no render would produce, so a refused batch that touched this file would
    // show at the end of the test.
    test::writeText(folder.path("out/take.wav"), "an earlier render");
    test::writeText(folder.path("moves.txt"), "0.0 Varnel +80\n0.1 BYPASS on\n0.15 bypass False\n");

    struct Case {
        std::vector<std::string> arguments; // '@name': a file or folder in the scratch folder
        int exitCode;
        std::vector<std::string> present; // afterwards
        std::vector<std::string> absent;
        std::string message; // in what the program printed
    };
    // The cases run from top to bottom in one folder. Refused ones may share x.wav because no
    // successful case writes it, while bypassed.wav and half.wav are read again after the loop.
    const Case cases[] = {
        {{"--out-dir", "@out", "@a/take.wav", "@b/take.wav"},
         1,
         {},
         {"out/.take.wav"},
         "out/take.wav would be written for both "},
        {{"--out-dir", "@out", "--suffix", "-v", "@a/take.wav", "@b/take.wav"},
         1,
         {},
         {"out/take-v.wav"},
         "b/take.wav; render one of them in a run of its own"},
        {{"--out-dir", "@two", "@a/take.wav", "@c/take.flac"},
         0,
         {"two/take.wav", "two/take.flac"},
         {},
         "2 of 2 files rendered"},
        {{"@in.wav", "@out.flac"}, 0, {"out.flac"}, {}, "out.flac: 0.200 s"},
        {{"@in.wav", "@out.mp3"}, 1, {}, {"out.mp3"}, "out.mp3: the output's extension names its container"},
        {{"@in.wav", "@out"}, 1, {}, {"out/in.wav"}, "the output's extension names its container: .wav, .flac"},
        {{"@in.wav", "@out.WAV"}, 0, {"out.WAV"}, {}, "out.WAV: "},
        {{"--set", "Bypass=on", "@in.wav", "@bypassed.wav"}, 0, {"bypassed.wav"}, {}, "nothing was changed\n"},
        {{"--set", "bypass=maybe", "@in.wav", "@x.wav"},
         1,
         {},
         {"x.wav"},
         "Bypass does not take 'maybe' (it takes Off, On)"},
        {{"--automation", "@moves.txt", "@in.wav", "@moved.wav"}, 0, {"moved.wav"}, {}, "moved.wav: "},
        {{"--amount", "150", "@in.wav", "@x.wav"},
         1,
         {},
         {"x.wav"},
         "--amount: Varnel takes -100 .. +100 or Auto, not '150'"},
        {{"--amount", "-101%", "@in.wav", "@x.wav"}, 1, {}, {"x.wav"}, "not '-101%'"},
        {{"--amount", "50%", "@in.wav", "@half.wav"}, 0, {"half.wav"}, {}, "half.wav: "},
        {{"--report", "@r.jpg", "@in.wav", "@x.wav"}, 1, {}, {"r.jpg", "x.wav"}, "--report writes a PNG picture"},
        {{"--report", "@r.PNG", "@in.wav", "@pictured.wav"}, 0, {"r.PNG", "pictured.wav"}, {}, "pictured.wav: "},
        {{"--jobs", "0", "--out-dir", "@three", "@in.wav"}, 1, {}, {"three"}, "--jobs takes a whole number from 1"},
        {{"--version"}, 0, {}, {}, "\nTovin Varnel "},
        {{"--help"}, 0, {}, {}, "130  interrupted"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments;
        // An argument such as "@in.wav" becomes the path of in.wav in the scratch folder; the
        // others are passed on as they are.
        for (const std::string& a : c.arguments) arguments.push_back(a.starts_with("@") ? folder.path(a.substr(1)) : a);
        const RunResult result = test::render(folder, arguments);
        std::string label;
        for (const std::string& a : c.arguments) label += a + " ";
        EXPECT_EQ(result.exitCode, c.exitCode) << label << "\n" << result.out << result.err;
        // Both output streams are searched together, so the table need not say whether a message
        // is an error or part of the summary.
        EXPECT_NE((result.out + result.err).find(c.message), std::string::npos)
            << label << ": wanted '" << c.message << "' in\n"
            << result.out << result.err;
        for (const std::string& name : c.present)
            EXPECT_TRUE(std::filesystem::exists(folder.path(name))) << label << ": " << name;
        for (const std::string& name : c.absent)
            EXPECT_FALSE(std::filesystem::exists(folder.path(name))) << label << ": " << name;
    }
    // The refused batches rendered nothing: the earlier output is as it was, and alone.
    EXPECT_EQ(test::readText(folder.path("out/take.wav")), "an earlier render");
    // The count includes hidden entries, so a temporary file left behind by a refused batch would
    // be noticed as well.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path("out")), {}), 1);

    // "50%" is +50, and a switch's words and automation lines read alike.
    Audio half, plusFifty;
    // The other half of the comparison, half.wav, was written by the "50%" case above, so this has
    // to come after the loop.
    ASSERT_EQ(test::render(folder, {"--amount", "+50", folder.path("in.wav"), folder.path("plus50.wav")}).exitCode, 0);
    ASSERT_TRUE(test::readAudio(folder.path("half.wav"), half));
    ASSERT_TRUE(test::readAudio(folder.path("plus50.wav"), plusFifty));
    EXPECT_EQ(half.samples, plusFifty.samples);
    Audio bypassed;
    ASSERT_TRUE(test::readAudio(folder.path("bypassed.wav"), bypassed));
    // A bypassed render has to return the input sample for sample, not just nearly.
    EXPECT_EQ(bypassed.samples, input.samples);
}

TEST_F(RenderCommand, AFlacOutputIsTheWavRenderWithinTwentyFourBits) {
    ASSERT_TRUE(test::writeAudio(folder.path("in.wav"), test::demoMusic(24000)));
    const RunResult wav = test::render(folder, {folder.path("in.wav"), folder.path("out.wav")});
    // The same input and settings as the run before; only the output's extension differs, so
    // differences between the two files come from the container.
    const RunResult flac = test::render(folder, {folder.path("in.wav"), folder.path("out.flac")});
    ASSERT_EQ(wav.exitCode, 0) << wav.err;
    ASSERT_EQ(flac.exitCode, 0) << flac.err;
    EXPECT_NE(flac.err.find("out.flac: FLAC has no 32-bit float samples; written as FLAC, 24-bit integer"),
              std::string::npos)
        << flac.err;
    // The WAV can hold the float samples, so no note about a changed format may appear for it.
    EXPECT_TRUE(wav.err.empty()) << wav.err;
    Audio a, b;
    ASSERT_TRUE(test::readAudio(folder.path("out.wav"), a));
    ASSERT_TRUE(test::readAudio(folder.path("out.flac"), b));
    EXPECT_EQ(b.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24) << "libsndfile reads it as FLAC";
    // The lengths have to agree before the loop, which indexes both files by the length of the
    // first.
    ASSERT_EQ(a.samples.size(), b.samples.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        largest = std::max(largest, std::abs(a.samples[i] - b.samples[i]));
    // A 24-bit step is 2^-23 of full scale, so rounding to the nearest may be off by 2^-24, about
    // 0.00000006. Truncation could miss by nearly twice that.
    EXPECT_LE(largest, std::ldexp(1.0, -24)) << "half a 24-bit step: rounded, not truncated or scaled";
    EXPECT_GT(largest, 0.0) << "the float render has detail finer than 24 bits, so some rounding must show";
}

TEST_F(RenderCommand, TextTagsAreKeptWhateverTheContainer) {
    const std::string input = folder.path("tagged.wav");
    Audio audio = test::demoMusic(4800, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    {
        // The frame count starts at zero because libsndfile keeps it while writing. The enclosing
        // block ends with the file closed, so the renders below read a finished file.
        SF_INFO info{0, 48000, 2, audio.format, 0, 0};
        SNDFILE* file = sf_open(input.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        sf_set_string(file, SF_STR_TITLE, "Night Take");
        sf_set_string(file, SF_STR_ARTIST, "Ann Example");
        std::vector<short> pcm(audio.samples.size());
        for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<short>(audio.samples[i] * 32768.0);
        // This call counts frames, not samples: 4800 here, although the buffer holds 9600 values.
        sf_writef_short(file, pcm.data(), static_cast<sf_count_t>(audio.frames()));
        sf_close(file);
    }
    // One output in the input's own container and two in others, since each container stores its
    // text tags in a different way.
    for (const char* name : {"same.wav", "other.flac", "third.aiff"}) {
        const RunResult result = test::render(folder, {input, folder.path(name)});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        SF_INFO info{};
        SNDFILE* file = sf_open(folder.path(name).c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << name;
        // The text belongs to the open file, so it is compared before sf_close. A missing tag
        // comes back as null and is compared as an empty string, which fails with a readable
        // message.
        const char* title = sf_get_string(file, SF_STR_TITLE);
        const char* artist = sf_get_string(file, SF_STR_ARTIST);
        EXPECT_STREQ(title != nullptr ? title : "", "Night Take") << name;
        EXPECT_STREQ(artist != nullptr ? artist : "", "Ann Example") << name;
        sf_close(file);
    }
}

TEST_F(RenderCommand, TheBundleIsFoundInTheUsersOwnFolderAndTheSearchIsNamedWhenItIsNowhere) {
    // A copy of the program with no bundle beside it, as after installing it by hand.
    std::filesystem::create_directories(folder.path("bin"));
    // Two home folders: this one will hold the bundle for the later runs, the one called "empty"
    // stays without it for the first.
    std::filesystem::create_directories(folder.path("home/.vst3"));
    std::filesystem::create_directories(folder.path("empty"));
    const std::string program = folder.path("bin/varnel-render");
    std::filesystem::copy_file(TOVIN_TEST_RENDER_PATH, program);
    ASSERT_TRUE(test::writeAudio(folder.path("in.wav"), test::demoMusic(4800)));
    // The link made later has to carry the bundle's own name, and the folders installed for every
    // user are checked for that same name.
    const std::string bundleName = std::filesystem::path(TOVIN_TEST_BUNDLE_PATH).filename().string();
    if (std::filesystem::exists("/usr/local/lib/vst3/" + bundleName) ||
        std::filesystem::exists("/usr/lib/vst3/" + bundleName))
        GTEST_SKIP() << "a bundle installed for every user would be found first";

    // Going through env changes HOME for the program alone and leaves the test's own environment
    // as it is.
    const RunResult missing =
        test::run(folder, "/usr/bin/env",
                  {"HOME=" + folder.path("empty"), program, folder.path("in.wav"), folder.path("out.wav")});
    // A missing bundle has a status of its own, apart from the 1 for refused arguments and the 2
    // for an unreadable file.
    EXPECT_EQ(missing.exitCode, 3);
    for (const std::string& place : {folder.path("bin"), folder.path("empty/.vst3"), std::string("/usr/local/lib/vst3"),
                                     std::string("/usr/lib/vst3"), std::string("--plugin PATH")})
        EXPECT_NE(missing.err.find(place), std::string::npos) << place << " in:\n" << missing.err;
    // Compares positions in the message: the folder beside the program has to be named before the
    // one in the user's home. If the first were missing, its position would be npos and the check
    // would fail.
    EXPECT_LT(missing.err.find(folder.path("bin")), missing.err.find(folder.path("empty/.vst3")))
        << "searched in order";
    EXPECT_FALSE(std::filesystem::exists(folder.path("out.wav")));

    // From here only HOME and this link differ from the failed run, so success shows that the
    // bundle was found through the user's folder. The output was just seen to be absent, so it
    // must come from this run.
    std::filesystem::create_directory_symlink(TOVIN_TEST_BUNDLE_PATH, folder.path("home/.vst3/" + bundleName));
    const RunResult found =
        test::run(folder, "/usr/bin/env",
                  {"HOME=" + folder.path("home"), program, folder.path("in.wav"), folder.path("out.wav")});
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_TRUE(std::filesystem::exists(folder.path("out.wav")));
    const RunResult version = test::run(folder, "/usr/bin/env", {"HOME=" + folder.path("home"), program, "--version"});
    // The version text names the full path of the bundle in use, which tells a user with several
    // copies which one was loaded.
    EXPECT_NE(version.out.find(folder.path("home/.vst3/" + bundleName)), std::string::npos) << version.out;
}

TEST_F(RenderCommand, AnInterruptedBatchKeepsWhatItFinishedAndSaysSo) {
    // Paced in real time, one file at a time: the second is surely rendering when the signal comes.
    std::filesystem::create_directory(folder.path("out"));
    ASSERT_TRUE(test::writeAudio(folder.path("first.wav"), test::demoMusic(4800)));
    // Five seconds of audio at real-time pace leave a wide window for the signal; the files around
    // it last a tenth of a second.
    ASSERT_TRUE(test::writeAudio(folder.path("second.wav"), test::demoMusic(5 * 48000)));
    ASSERT_TRUE(test::writeAudio(folder.path("third.wav"), test::demoMusic(4800)));
    const std::string err = folder.path("err.txt"), json = folder.path("summary.json");
    // The second render is under way once the first output exists and the second's temporary one.
    auto outputs = [&] { return std::distance(std::filesystem::directory_iterator(folder.path("out")), {}); };
    // With one job the files run strictly in turn. The condition asks for the finished first
    // output and a second entry in the folder, so a signal sent then falls into the second render.
    const int status = test::interruptedRender(
        {"--mode", "realtime", "--jobs", "1", "--json", json, "--out-dir", folder.path("out"), folder.path("first.wav"),
         folder.path("second.wav"), folder.path("third.wav")},
        err, [&] { return std::filesystem::exists(folder.path("out/first.wav")) && outputs() == 2; });
    // 128 plus 2, the number of SIGINT: the usual shell status for an interrupted program, and the
    // one the help text lists.
    EXPECT_EQ(status, 130);
    EXPECT_NE(test::readText(err).find("interrupted: 1 of 3 written"), std::string::npos) << test::readText(err);
    EXPECT_EQ(outputs(), 1) << "the first output, and no temporary file";
    EXPECT_TRUE(std::filesystem::exists(folder.path("out/first.wav")));

    const nlohmann::json summary = nlohmann::json::parse(test::readText(json));
    // The summary has to be complete JSON even after an interruption. It counts the finished file
    // as rendered and lists the one cut short, but leaves out the file that was not begun.
    EXPECT_EQ(summary["interrupted"], true);
    EXPECT_EQ(summary["rendered"], 1);
    ASSERT_EQ(summary["files"].size(), 2u) << "the third never started";
    EXPECT_EQ(summary["files"][0]["status"], "done");
    EXPECT_EQ(summary["files"][1]["status"], "interrupted");
}

TEST_F(RenderCommand, TheSummarySaysWhatWasRemovedOrThatNothingWasChanged) {
    ASSERT_TRUE(test::writeAudio(folder.path("resonant.wav"), test::demoMusic(4 * 48000)));
    ASSERT_TRUE(test::writeAudio(folder.path("drums.wav"), drums(4 * 48000)));
    struct Case {
        const char* input;
        const char* amount;
        bool changed;
        const char* words;
    };
    // Resonant music changes at Auto and at full amount, drums at neither, and -100 leaves even
    // the resonant music alone. The line break ending the last text matters: it rules out the
    // remark about Auto there.
    const Case cases[] = {
        {"resonant.wav", "Auto", true, "; removed -"},
        {"resonant.wav", "+100", true, "; removed -"},
        {"drums.wav", "Auto", false, "; nothing was changed (Auto found nothing to reduce?)\n"},
        {"drums.wav", "+100", false, "; nothing was changed (Auto found nothing to reduce?)\n"},
        {"resonant.wav", "-100", false, "; nothing was changed\n"},
    };
    // Filled by label such as "drums.wav at Auto" and read again after the loop. A label spelled
    // differently there would silently read as 0.0, so both places have to agree.
    std::map<std::string, double> removed;
    for (const Case& c : cases) {
        const std::string label = std::string(c.input) + " at " + c.amount;
        // The cases overwrite the same output and summary, so the JSON has to be read right after
        // its own run.
        const RunResult result = test::render(folder, {"--amount", c.amount, "--json", folder.path("summary.json"),
                                                       folder.path(c.input), folder.path("out.wav")});
        ASSERT_EQ(result.exitCode, 0) << label << ": " << result.err;
        EXPECT_NE(result.out.find(c.words), std::string::npos) << label << ": " << result.out;
        const nlohmann::json file = nlohmann::json::parse(test::readText(folder.path("summary.json")))["files"][0];
        EXPECT_EQ(file["changed"], c.changed) << label;
        const double removedDb = file["removedDb"].get<double>(), share = file["removedShare"].get<double>();
        if (c.changed) {
            // The resonances are a small part of the whole: the difference lies some dB under it,
            // over all of the file but the detector's first moments.
            EXPECT_LT(removedDb, -1.0) << label;
            EXPECT_GT(removedDb, -30.0) << label;
            EXPECT_GT(share, 0.8) << label;
            char words[64];
            // Rebuilds the printed sentence from the JSON values, so both reports must agree after
            // rounding: -12.34 dB and a share of 0.987 give "removed -12.3 dB over 99% of the
            // file".
            std::snprintf(words, sizeof words, "removed %.1f dB over %.0f%% of the file", removedDb, 100.0 * share);
            EXPECT_NE(result.out.find(words), std::string::npos) << label << ": " << result.out;
        } else {
            // The summary has to give a number even when nothing was removed, as reading null as a
            // double would throw. The difference then lies far below the file's own level.
            EXPECT_LT(removedDb, -60.0) << label;
            EXPECT_EQ(share, 0.0) << label;
        }
        removed[label] = removedDb;
    }
    // The values are negative, so the greater one means more was removed: -10 dB is more than -14
    // dB.
    EXPECT_GT(removed["resonant.wav at +100"], removed["resonant.wav at Auto"]) << "the knob's upper half takes more";
}

} // namespace
} // namespace tovin::render
