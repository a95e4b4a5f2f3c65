// varnel-render end to end: the real program, the built bundle and generated files. Latency
// compensation, the processing modes, sample types, automation timing and exit codes.

#include "tests/tools/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tovin::render {
namespace {

using test::Audio;
using test::RunResult;
using test::ScratchFolder;

// The plug-in's latency at 48 kHz in blocks of 512: one spectral frame plus the engine's look-ahead.
constexpr std::int64_t latencyAt48kBlock512 = 6144;

// Samples are interleaved, so frame i of channel c sits at index i * channels + c; 9600 stereo
// frames make 19200 values. The rate is fixed at 48 kHz, and a test that needs another one
// overwrites sampleRate afterwards.
Audio silence(std::size_t frames, int channels = 2, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    return Audio{48000, channels, format, std::vector<double>(frames * static_cast<std::size_t>(channels), 0.0)};
}

// The latency the summary line gives, or -1.
std::int64_t reportedLatency(const RunResult& result) {
    // Takes the first "latency " in the standard output and parses the digits right behind it.
    // Because -1 stands for "not found", callers compare the result or check the exit code before
    // using it as a length.
    const std::string_view key = "latency ";
    const std::size_t at = result.out.find(key);
    if (at == std::string::npos) return -1;
    std::int64_t latency = -1;
    const char* const begin = result.out.data() + at + key.size();
    const char* const stop = result.out.data() + result.out.size();
    const auto [end, error] = std::from_chars(begin, stop, latency);
    // The number must be followed directly by " samples": "latency 6144 samples" gives 6144, while
    // "latency 6144.5 samples" stops parsing at the dot and gives -1. With no digits at all,
    // from_chars reports an error and the first condition catches it.
    if (error != std::errc{} || !std::string_view(end, static_cast<std::size_t>(stop - end)).starts_with(" samples"))
        return -1;
    return latency;
}

// Positions and values of the non-zero samples of one channel.
std::vector<std::pair<std::size_t, double>> nonZero(const Audio& audio, int channel) {
    // The comparison with zero is exact, without a tolerance. Comparing this list with a single
    // expected entry therefore checks the impulse's position and value and also that every other
    // sample of the channel is silent.
    std::vector<std::pair<std::size_t, double>> found;
    for (std::size_t i = 0; i < audio.frames(); ++i)
        if (audio.at(i, channel) != 0.0) found.emplace_back(i, audio.at(i, channel));
    return found;
}

// GoogleTest builds a new fixture object for each test, so each test gets its own folder object.
// Within one test renderFile reuses the same file names, so a later render with the same extension
// replaces the earlier in and out files.
class VarnelRender : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // usable folder.
    void SetUp() override { ASSERT_TRUE(folder.valid()); }

    // Writes the input, renders it and reads the output back.
    RunResult renderFile(const Audio& input, std::vector<std::string> options, Audio& output,
                         const std::string& extension = ".wav") {
        const std::string in = folder.path(std::string("in").append(extension));
        const std::string out = folder.path(std::string("out").append(extension));
        // EXPECT rather than ASSERT, since GoogleTest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(test::writeAudio(in, input));
        // The options are a by-value copy, so the paths appended here don't reach the caller's
        // vector. Input comes before output, both behind the options.
        options.push_back(in);
        options.push_back(out);
        RunResult result = test::render(folder, options);
        // When the render fails, output keeps whatever it held before. Tests therefore assert on
        // the exit code before they look at the samples.
        if (result.exitCode == 0) {
            EXPECT_TRUE(test::readAudio(out, output)) << "output unreadable";
        }
        return result;
    }

    ScratchFolder folder;
};

// At amount -100 the result is fully dry, so the plug-in acts as a pure delay and any misplaced,
// scaled or smeared sample shows up as a difference from the impulse.
TEST_F(VarnelRender, AnImpulseLeavesAlignedWithItsInputOrAtTheReportedLatency) {
    struct Case {
        const char* mode;
        bool keepLatency;
        const char* sampleSize;
    };
    // All three modes run with and without --keep-latency in 32 bit; 64 bit is covered by one
    // offline and one prefetch case.
    const Case cases[] = {
        {"offline", false, "32"},  {"offline", true, "32"},  {"prefetch", false, "32"}, {"prefetch", true, "32"},
        {"realtime", false, "32"}, {"realtime", true, "32"}, {"offline", false, "64"},  {"prefetch", true, "64"},
    };
    constexpr std::size_t frames = 9600; // 0.2 s
    Audio input = silence(frames);
    // Both impulse values are powers of two and so exact in 32-bit float, which lets the output be
    // compared with == in either sample size.
    input.samples[0] = 0.5;             // left, sample 0
    input.samples[2 * 777 + 1] = -0.25; // right, sample 777: channels keep their order
    for (const Case& c : cases) {
        std::string label(c.mode);
        label.append(c.keepLatency ? " keeping latency, " : ", ").append(c.sampleSize).append("-bit");
        std::vector<std::string> options{"--amount", "-100", "--mode", c.mode, "--sample-size", c.sampleSize};
        if (c.keepLatency) options.push_back("--keep-latency");
        Audio output;
        const RunResult result = renderFile(input, options, output);
        ASSERT_EQ(result.exitCode, 0) << label << ": " << result.err;
        const std::int64_t latency = reportedLatency(result);
        EXPECT_EQ(latency, latencyAt48kBlock512) << label << ": " << result.out;
        // The summary reports the latency in both cases, but only --keep-latency leaves it in the
        // file. Then the output has 9600 + 6144 = 15744 frames, the left impulse is at 6144 and
        // the right one at 6144 + 777 = 6921; otherwise both stay where they were.
        const std::size_t shift = c.keepLatency ? static_cast<std::size_t>(latency) : 0;
        EXPECT_EQ(output.frames(), frames + shift) << label;
        using Found = std::vector<std::pair<std::size_t, double>>;
        EXPECT_EQ(nonZero(output, 0), (Found{{shift, 0.5}})) << label;
        EXPECT_EQ(nonZero(output, 1), (Found{{shift + 777, -0.25}})) << label;
    }
}

// Every rate the plug-in supports renders, fully dry, as an exact delay: the impulse stays in place
// and the reported latency (blocks of 512) is one spectral frame plus the look-ahead at that rate.
// The help names each rate.
TEST_F(VarnelRender, EverySupportedRateRendersAndIsListedInTheHelp) {
    // The expected latencies are whole sample counts for blocks of 512, so they hold only while
    // the renders below leave --block at its default.
    const struct {
        int rate;
        std::int64_t latency;
    } rates[] = {{22050, 3072},  {32000, 3072},   {44100, 6144},   {48000, 6144},   {88200, 12288},
                 {96000, 12288}, {176400, 24576}, {192000, 24576}, {352800, 49152}, {384000, 49152}};
    const RunResult help = test::render(folder, {"--help"});
    for (const auto& c : rates) {
        SCOPED_TRACE(c.rate);
        EXPECT_NE(help.out.find(std::to_string(c.rate)), std::string::npos) << help.out;
        // A tenth of a second: 2205 frames at 22050 Hz up to 38400 at 384000 Hz. Even the shortest
        // has room for the impulse at frame 333. At most rates, such as 4800 frames against 6144
        // at 48 kHz, the input is also shorter than the latency.
        Audio input = silence(static_cast<std::size_t>(c.rate / 10));
        input.sampleRate = c.rate;
        // Index 666 is the left channel of frame 333; the right channel stays silent and must come
        // out empty.
        input.samples[2 * 333] = 0.5;
        Audio output;
        const RunResult result = renderFile(input, {"--amount", "-100"}, output);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(reportedLatency(result), c.latency) << result.out;
        EXPECT_EQ(output.sampleRate, c.rate);
        using Found = std::vector<std::pair<std::size_t, double>>;
        EXPECT_EQ(nonZero(output, 0), (Found{{333, 0.5}}));
        EXPECT_EQ(nonZero(output, 1), Found{});
    }
}

// With blocks of 64 the lengths cover no input at all, a single frame, and one full block followed
// by a partial one of 36 frames.
TEST_F(VarnelRender, InputsShorterThanTheLatencyKeepTheirLength) {
    // All of the output then comes from the silence fed after the input.
    for (const std::size_t frames : {std::size_t{0}, std::size_t{1}, std::size_t{100}}) {
        Audio input = silence(frames);
        // The last value belongs to the right channel of the last frame, the first thing lost if
        // the render stopped too early. The guard is needed because back() on an empty vector is
        // undefined.
        if (frames > 0) input.samples.back() = 0.5;
        for (const bool keepLatency : {false, true}) {
            const std::string label = std::to_string(frames) + (keepLatency ? " frames, keeping latency" : " frames");
            std::vector<std::string> options{"--amount", "-100", "--block", "64"};
            if (keepLatency) options.push_back("--keep-latency");
            Audio output;
            const RunResult result = renderFile(input, options, output);
            ASSERT_EQ(result.exitCode, 0) << label << ": " << result.err;
            // The shift comes from the summary line, not from latencyAt48kBlock512, because that
            // constant is stated for blocks of 512 and this test uses 64.
            const std::size_t shift = keepLatency ? static_cast<std::size_t>(reportedLatency(result)) : 0;
            ASSERT_EQ(output.frames(), frames + shift) << label;
            using Found = std::vector<std::pair<std::size_t, double>>;
            // For 100 frames the impulse is expected at shift + 99. An empty input must give no
            // non-zero sample, and with the latency kept its output is still shift frames long.
            EXPECT_EQ(nonZero(output, 1), frames > 0 ? (Found{{shift + frames - 1, 0.5}}) : Found{}) << label;
        }
    }
}

// The vectors are compared as a whole, so length and every sample must match exactly; a rounding
// difference between the two modes already fails.
TEST_F(VarnelRender, OfflineAndPrefetchRenderTheSameSamples) {
    const Audio input = test::demoMusic(48000);
    for (const char* amount : {"-50", "Auto", "+40", "+100"}) {
        Audio offline, prefetch;
        const RunResult a = renderFile(input, {"--amount", amount, "--mode", "offline"}, offline);
        const RunResult b = renderFile(input, {"--amount", amount, "--mode", "prefetch"}, prefetch);
        ASSERT_EQ(a.exitCode, 0) << amount << ": " << a.err;
        ASSERT_EQ(b.exitCode, 0) << amount << ": " << b.err;
        EXPECT_EQ(offline.samples, prefetch.samples) << amount;
        // And the effect did something, or the comparison would prove little.
        EXPECT_NE(offline.samples, input.samples) << amount;
    }
}

// Rendering the same input twice must give the same file, byte for byte: libsndfile's PEAK chunk
// would carry the time of writing into every float file.
TEST_F(VarnelRender, TheSameRenderGivesTheSameFile) {
    Audio output;
    const RunResult result = renderFile(test::demoMusic(4800), {"--amount", "Auto"}, output);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Two renders within the same second could match even with a time stamp inside, so the test
    // looks for the chunk itself. The search covers the raw bytes of the whole output file.
    EXPECT_EQ(test::readText(folder.path("out.wav")).find("PEAK"), std::string::npos);
}

TEST_F(VarnelRender, TheOutputKeepsTheInputsContainerAndSampleType) {
    struct Case {
        int format;
        const char* extension;
        int channels;
    };
    // The extension has to suit the container, since renderFile uses it for both file names. The
    // WAV and WAVEX entries share ".wav", so there only the format check below can tell whether
    // the container was kept.
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, ".wav", 2},    {SF_FORMAT_WAV | SF_FORMAT_PCM_16, ".wav", 2},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, ".wav", 1},   {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ".flac", 2},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, ".flac", 1}, {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, ".aiff", 2},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_32, ".wav", 2},   {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, ".wav", 1},
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, ".wav", 2}, {SF_FORMAT_AIFF | SF_FORMAT_FLOAT, ".aifc", 2},
    };
    for (const Case& c : cases) {
        Audio input = test::demoMusic(4800, c.format);
        if (c.channels == 1) {
            // The mono input is the left channel of the demo music, written in the same format.
            Audio mono = silence(input.frames(), 1, c.format);
            for (std::size_t i = 0; i < mono.frames(); ++i) mono.samples[i] = input.at(i, 0);
            input = mono;
        }
        Audio output;
        // Fully dry, the plug-in hands back what it was given: every integer must survive.
        const RunResult result = renderFile(input, {"--amount", "-100"}, output, c.extension);
        ASSERT_EQ(result.exitCode, 0) << c.extension << ": " << result.err;
        // The value combines container and sample type, so a change of either one fails.
        EXPECT_EQ(output.format, c.format) << c.extension;
        EXPECT_EQ(output.channels, c.channels) << c.extension;
        // The output is compared with the samples in memory, not with in.wav read back, so a loss
        // while writing the input would show up here too.
        EXPECT_EQ(output.samples, input.samples) << c.extension << " " << c.channels << " channels";
        // The comma is part of the search text, so the singular form cannot be satisfied by "1
        // channels,".
        EXPECT_NE(result.out.find(c.channels == 1 ? "1 channel," : "2 channels,"), std::string::npos) << result.out;
    }
}

TEST_F(VarnelRender, AutomationTakesEffectAtItsSample) {
    const Audio input = test::demoMusic(36000);
    // 0.25 * 48000 = 12000, the frame that the "0.25" lines in both automation files refer to.
    constexpr std::size_t at = 12000;        // 0.25 s at 48 kHz
    constexpr std::size_t rampSamples = 240; // the effect's 5 ms fade at 48 kHz
    // The effect blends dry and processed after its spectral frame, so a mix or bypass change
    // reaches the aligned output one frame (2048 samples at 48 kHz) ahead of the audio it came with.
    constexpr std::size_t mixerLead = 2048;

    // Dividing the interleaved index by 2 gives the frame for either channel. Identical signals
    // return input.frames(), here 36000, which no real difference can give. The output must be at
    // least as long as the input, or the loop reads past its end.
    auto firstDifference = [&](const Audio& output) {
        for (std::size_t i = 0; i < input.samples.size(); ++i)
            if (output.samples[i] != input.samples[i]) return i / 2;
        return input.frames();
    };
    // Identical signals return 0, the same as a difference in frame 0 alone; the lower bound
    // checked below rules out both.
    auto lastDifference = [&](const Audio& output) {
        std::size_t last = 0;
        for (std::size_t i = 0; i < input.samples.size(); ++i)
            if (output.samples[i] != input.samples[i]) last = i / 2;
        return last;
    };

    // Block sizes that put the change inside a block and on a block boundary give the same sample.
    test::writeText(folder.path("wet.txt"), "# wake up\n0.25 amount +100\n");
    test::writeText(folder.path("bypass.txt"), "0.25 bypass ON\n");
    // 12000 is 36 * 333 + 12, so with blocks of 333 the change falls 12 frames into a block. With
    // 500 and 4000 it falls exactly on a boundary, after 24 and 3 blocks.
    for (const char* block : {"333", "500", "4000"}) {
        // From fully dry to fully processed: untouched up to the change, changed from its very sample.
        Audio output;
        RunResult result =
            renderFile(input, {"--amount", "-100", "--block", block, "--automation", folder.path("wet.txt")}, output);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        ASSERT_EQ(output.frames(), input.frames());
        // Frame 12000 - 2048 = 9952 must be the very first to differ: an earlier one would mean
        // the change came too soon, a later one that it was delayed, for instance to the next
        // block.
        EXPECT_EQ(firstDifference(output), at - mixerLead) << "block " << block;

        // Processing until bypass comes on: the exact input from the end of the fade on.
        result = renderFile(input, {"--amount", "+100", "--block", block, "--automation", folder.path("bypass.txt")},
                            output);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // 12000 - 2048 + 240 = 10192 is the first frame that must equal the input again.
        const std::size_t fadeEnd = at - mixerLead + rampSamples;
        // The last difference must lie in frames 10184 to 10191. The margin of 8 allows for the
        // final steps of the fade, where the processed share is so small that a sample may already
        // equal the input.
        EXPECT_GE(lastDifference(output), fadeEnd - 8) << "block " << block << ": not before the fade's end";
        EXPECT_LT(lastDifference(output), fadeEnd) << "block " << block;
    }
}

// The starting amount is left at its default in both renders, so the files can differ only through
// the order of the lines and the superseded +50.
TEST_F(VarnelRender, AutomationActsInTimeOrderAndTheLaterLineWinsAtOneTime) {
    const Audio input = test::demoMusic(36000);
    // Out of order, and two changes at 0.1 s of which the second counts.
    test::writeText(folder.path("shuffled.txt"), "0.5 amount -100\n0.1 amount +50\n0.1 amount +100\n0.25 amount -20\n");
    test::writeText(folder.path("ordered.txt"), "0.1 amount +100\n0.25 amount -20\n0.5 amount -100\n");
    Audio shuffled, ordered;
    ASSERT_EQ(renderFile(input, {"--automation", folder.path("shuffled.txt")}, shuffled).exitCode, 0);
    ASSERT_EQ(renderFile(input, {"--automation", folder.path("ordered.txt")}, ordered).exitCode, 0);
    EXPECT_EQ(shuffled.samples, ordered.samples);
    // Fully dry from the last change on, so every change was reached.
    ASSERT_EQ(ordered.frames(), input.frames());
    // The last change is at 0.5 s, frame 24000. Comparing only the final 6000 frames, from 30000
    // on, leaves the effect 6000 frames to become fully dry. The factor 2 counts both channels,
    // and the length check before it keeps the iterators in range.
    EXPECT_TRUE(std::equal(ordered.samples.end() - 2 * 6000, ordered.samples.end(), input.samples.end() - 2 * 6000));
}

TEST_F(VarnelRender, SettingsOnTheCommandLineAndAtTimeZeroAreTheSame) {
    const Audio input = test::demoMusic(9600);
    // These lines reverse both options of the second render, -30 to +60 and bypass on to off.
    // Equal samples then also show that the values hold from the first sample, since a fade from
    // the option values would leave a difference at the start.
    test::writeText(folder.path("start.txt"), "0 amount +60\n0 bypass off\n");
    Audio fromOption, fromAutomation, bypassed;
    ASSERT_EQ(renderFile(input, {"--amount", "+60"}, fromOption).exitCode, 0);
    ASSERT_EQ(
        renderFile(input, {"--amount", "-30", "--bypass", "--automation", folder.path("start.txt")}, fromAutomation)
            .exitCode,
        0);
    EXPECT_EQ(fromOption.samples, fromAutomation.samples) << "automation at 0 overrides the options";
    ASSERT_EQ(renderFile(input, {"--amount", "+60", "--bypass"}, bypassed).exitCode, 0);
    EXPECT_EQ(bypassed.samples, input.samples) << "bypass from the start is the exact input";
}

// One folder holds all the inputs, good and bad, and every case runs against it. Exit code 1
// covers the command line, automation files and an output that is the input itself; 2 covers audio
// files that cannot be read, used or created; 3 covers a plug-in that cannot be loaded.
TEST_F(VarnelRender, FailuresExitByKindAndLeaveNoOutput) {
    test::writeAudio(folder.path("good.wav"), test::demoMusic(4800));
    test::writeAudio(folder.path("slow.wav"),
                     Audio{16000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<double>(200)});
    test::writeAudio(folder.path("wide.wav"), silence(100, 3));
    test::writeText(folder.path("text.wav"), "RIFF? no.");
    // Damaged files as a crashed copy or a bad download leaves them: empty, cut in half, scrambled.
    test::writeText(folder.path("empty.wav"), "");
    test::writeAudio(folder.path("octo.wav"), silence(100, 8));
    test::writeAudio(folder.path("fast.wav"),
                     Audio{768000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<double>(200)});
    for (const char* name : {"cut.wav", "cut.aiff", "cut.flac", "scrambled.flac"}) {
        const std::string path = folder.path(name);
        const std::string_view extension = std::string_view(name).substr(std::string_view(name).find('.'));
        const int format = extension == ".wav"    ? SF_FORMAT_WAV | SF_FORMAT_PCM_16
                           : extension == ".aiff" ? SF_FORMAT_AIFF | SF_FORMAT_PCM_16
                                                  : SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        test::writeAudio(path, test::demoMusic(48000, format));
        std::string bytes = test::readText(path);
        if (std::string_view(name).starts_with("cut")) {
            // The front half keeps the header, which for WAV and AIFF still declares the full
            // length, so the missing data can be noticed.
            bytes.resize(bytes.size() / 2);
        } else {
            // XOR with a non-zero value changes each of the 64 bytes in the middle, while the file
            // keeps its length and its start.
            for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] ^= 0x5A;
        }
        test::writeText(path, bytes);
    }
    test::writeText(folder.path("typo.txt"), "0 amount +10\n\n1 amuont +20\n");
    test::writeText(folder.path("loud.txt"), "0 amount +10\n1 amount very loud\n");
    test::writeText(folder.path("previous.wav"), "an earlier output");
    // Serves two cases: as a --plugin path that exists but holds no plug-in, and as an
    // --automation path that is a directory and cannot be read as text.
    std::filesystem::create_directory(folder.path("not-a-bundle.vst3"));
    std::filesystem::create_directory(folder.path("folder.wav"));

    const std::string good = folder.path("good.wav"), out = folder.path("out.wav");
    const std::string original = test::readText(good);
    // A hard link is the same file under another name, so comparing path strings would not reveal
    // that writing to it overwrites the input.
    std::filesystem::create_hard_link(good, folder.path("alias.wav"));
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    // The messages are fragments searched for in the error output. For the damaged FLAC files only
    // the file name is expected, not the wording after it.
    const Case cases[] = {
        {{}, 1, "an input and an output file are needed"},
        {{"--volume", "3", good, out}, 1, "unknown option '--volume'"},
        {{"--block", "0", good, out}, 1, "--block takes a whole number"},
        {{"--amount", "loud", good, out}, 1, "--amount: Varnel does not take 'loud' (it takes -100 .. +100 or Auto)"},
        {{"--automation", folder.path("typo.txt"), good, out},
         1,
         "typo.txt: line 3: Tovin Varnel has no parameter 'amuont' (it has: Varnel, Bypass)"},
        {{"--automation", folder.path("loud.txt"), good, out}, 1, "loud.txt: line 2: Varnel does not take 'very loud'"},
        {{"--automation", folder.path("absent.txt"), good, out}, 1, "absent.txt: cannot be read"},
        {{"--automation", folder.path("not-a-bundle.vst3"), good, out}, 1, "not-a-bundle.vst3: cannot be read"},
        {{folder.path("absent.wav"), out}, 2, "absent.wav: cannot be read as audio"},
        {{folder.path("text.wav"), out}, 2, "text.wav: cannot be read as audio"},
        {{folder.path("slow.wav"), out}, 2, "sample rate 16000 Hz is not supported"},
        {{folder.path("wide.wav"), out}, 2, "3 channels"},
        {{folder.path("octo.wav"), out}, 2, "8 channels; only mono and stereo"},
        {{folder.path("fast.wav"), out}, 2, "sample rate 768000 Hz is not supported"},
        {{folder.path("empty.wav"), out}, 2, "empty.wav: cannot be read as audio: the file is empty"},
        {{folder.path("cut.wav"), out}, 2, "cut.wav: is cut short"},
        {{folder.path("cut.aiff"), out}, 2, "cut.aiff: is cut short"},
        {{folder.path("cut.flac"), out}, 2, "cut.flac: "},
        {{folder.path("scrambled.flac"), out}, 2, "scrambled.flac: "},
        {{good, good}, 1, "good.wav: is the input file"},
        {{good, folder.path("alias.wav")}, 1, "alias.wav: is the input file"},
        {{good, folder.path("no/such/folder/out.wav")}, 2, "cannot create a file in"},
        {{good, folder.path("folder.wav")}, 2, "folder.wav: exists and is not a regular file"},
        {{"--plugin", folder.path("absent.vst3"), good, out}, 3, "absent.vst3: cannot be loaded"},
        {{"--plugin", folder.path("not-a-bundle.vst3"), good, out}, 3, "not-a-bundle.vst3: cannot be loaded"},
        {{"--plugin", folder.path("absent.vst3"), good, folder.path("previous.wav")}, 3, "cannot be loaded"},
    };
    // Taken after every input has been created, and sorted because a directory listing has no
    // guaranteed order. A file added above this point is part of the snapshot; one added below
    // would fail every case.
    const std::vector<std::string> before = [&] {
        auto names = folder.entries();
        std::sort(names.begin(), names.end());
        return names;
    }();
    for (const Case& c : cases) {
        const RunResult result = test::render(folder, c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.message << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << "got: " << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
        auto after = folder.entries();
        std::sort(after.begin(), after.end());
        // This compares names only. That the earlier output and the input also keep their contents
        // is checked after the loop.
        EXPECT_EQ(after, before) << c.message << ": nothing new, nothing removed";
    }
    EXPECT_EQ(test::readText(folder.path("previous.wav")), "an earlier output");
    EXPECT_EQ(test::readText(good), original) << "the input is never replaced";
}

TEST_F(VarnelRender, AnInterruptedRenderLeavesNoOutput) {
    // Paced in real time, so the render is surely still running when the signal comes.
    const std::string in = folder.path("long.wav"), out = folder.path("out.wav"), err = folder.path("err.txt");
    // The folder holds long.wav and err.txt once the program has started, so the third entry that
    // the callback waits for is the temporary output.
    ASSERT_TRUE(test::writeAudio(in, silence(3 * 48000)));
    // The render is under way once its temporary output exists (a paced render of 3 s outlasts any
    // scheduling delay).
    const int status =
        test::interruptedRender({"--mode", "realtime", in, out}, err, [&] { return folder.entries().size() >= 3; });
    // 130 is the shell convention for an interrupt: 128 plus signal number 2, SIGINT.
    EXPECT_EQ(status, 130);
    EXPECT_NE(test::readText(err).find("interrupted; no output written"), std::string::npos) << test::readText(err);
    // The test's own error file has to go first, so that the listing shows just what the program
    // left behind.
    std::filesystem::remove(err);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"long.wav"});
}

// Ignoring XFSZ makes a write past the limit return an error instead of killing the process, and
// an ignored signal stays ignored across exec. "$0" is the render program and "$@" its two paths;
// exec replaces the shell, so the exit code is the program's own.
TEST_F(VarnelRender, AFullDiskFailsTheRenderAndLeavesNoOutput) {
    const std::string in = folder.path("long.wav"), out = folder.path("out.wav");
    // The input is written by the test process, outside the limited shell, so the limit applies to
    // the render alone. Its ten seconds make the output large enough to reach the limit.
    ASSERT_TRUE(test::writeAudio(in, test::demoMusic(10 * 48000)));
    // The shell's file size limit stands in for the disk: past it, writes fail as they would there.
    const RunResult result = test::run(
        folder, "/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 2048; exec \"$0\" \"$@\"", TOVIN_TEST_RENDER_PATH, in, out});
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find("out.wav: write failed: "), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"long.wav"});
}

TEST_F(VarnelRender, HelpPrintsUsage) {
    const RunResult result = test::render(folder, {"--help"});
    EXPECT_EQ(result.exitCode, 0);
    // rfind with position 0 can match only at the very start, so the usage line must be the first
    // thing printed.
    EXPECT_EQ(result.out.rfind("usage: varnel-render [options] INPUT OUTPUT", 0), 0u) << result.out;
    EXPECT_TRUE(result.err.empty()) << result.err;
}

} // namespace
} // namespace tovin::render
