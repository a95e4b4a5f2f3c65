// The block loop through the product at -100, where its output is its input delayed and then
// compensated bit for bit: every frame must come out in its place, whatever the input's length
// beside the blocks and the file thread's chunks, with the latency dropped or kept. And every way a
// render ends (done, interrupted, a read error, a full disk) reports its outcome and leaves no
// thread behind.

#include "tools/render/RenderLoop.h"

#include "tests/tools/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tovin::render {
namespace {

using test::Audio;
using test::ScratchFolder;

// renderDry carries out one whole render: it opens the input, loads and starts the plug-in,
// creates the output, runs the loop and commits a finished file. What it measured on the way comes
// back in a Render, which the tests compare with what they expect. One test compares the output
// sample by sample over awkward lengths and block sizes; the other forces each ending in turn and
// looks at the status, the message and the thread counts.
constexpr std::size_t chunk = 32768; // the file thread's chunk at blocks of 512

// The defaults are what a caller gets when setup fails early: nothing committed and no progress
// seen.
struct Render {
    RenderLoop::Outcome outcome;
    std::int64_t latency = 0;
    // Starts below every real frame count. The empty input expects 0 here, so that case also
    // proves progress was reported at least once.
    std::int64_t lastProgress = -1;
    std::size_t threadsBefore = 0; // with the plug-in started
    std::size_t threadsAfter = 0;
    bool committed = false;
};

// Renders `in` into `out` at -100 (fully dry); commits the output when the render is done.
Render renderDry(const std::string& in, const std::string& out, int block, bool keepLatency, int sampleBits,
                 ProcessingMode mode, int interruptAtBlock = -1) {
    Render render;
    std::string error;
    const auto reader = AudioFileReader::open(in, error);
    EXPECT_TRUE(reader) << error;
    // Without a reader nothing is loaded, and the null plug-in ends the function below before
    // `reader` is dereferenced. These checks are EXPECT with a return, because gtest's ASSERT
    // macros need a function that returns void.
    const auto plugin = reader ? RenderPlugin::load(TOVIN_TEST_BUNDLE_PATH, error) : nullptr;
    EXPECT_TRUE(plugin) << error;
    if (!plugin) return render;
    // Channels follow the input, but the rate is fixed at 48000 here and in the writer, so inputs
    // must be 48 kHz, as demoMusic makes them.
    const RenderPlugin::Setup setup{mode, sampleBits, block, 48000.0, reader->channels()};
    EXPECT_TRUE(plugin->start(setup, error)) << error;
    const auto writer = AudioFileWriter::create(out, reader->format(), reader->channels(), 48000, error);
    EXPECT_TRUE(writer) << error;
    if (!writer) return render;
    // Read once the plug-in has started with this setup. The loop's settings and the test's
    // expected lead both use this one number, so they cannot disagree.
    render.latency = plugin->latencySamples();

    RenderLoop::Settings settings;
    settings.blockSize = block;
    settings.channels = reader->channels();
    settings.mode = mode;
    settings.sampleBits = sampleBits;
    settings.paced = mode == ProcessingMode::realtime;
    settings.keepLatency = keepLatency;
    settings.latencySamples = render.latency;
    // The single change, at position 0, puts the amount at 0.0, the fully dry end, so it holds
    // from the start of the render.
    RenderLoop loop(settings, {{0, *plugin->amountParameter(), 0.0}});
    InterruptFlag interrupted{0};
    int blocks = 0;
    // Counted after the plug-in has started, so threads it already has are in both counts and a
    // difference comes from the run itself.
    render.threadsBefore = test::threadCount();
    render.outcome = loop.run(
        *plugin, *reader, *writer,
        [&](std::int64_t done) {
            render.lastProgress = done;
            // Counts progress calls from 1, so the default of -1 never matches and the render runs
            // to its end.
            if (++blocks == interruptAtBlock) interrupted = 1;
        },
        &interrupted);
    render.threadsAfter = test::threadCount();
    if (render.outcome.status == RenderLoop::Status::done) render.committed = writer->commit(error);
    // `committed` stays false for every other ending, so this fails only when a finished render
    // could not be committed.
    EXPECT_EQ(render.committed, render.outcome.status == RenderLoop::Status::done) << error;
    return render;
}

TEST(RenderLoop, EveryFrameComesOutInItsPlace) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    struct Case {
        std::size_t frames;
        int block;
        bool keepLatency;
        int sampleBits;
        ProcessingMode mode;
        const char* label;
    };
    // The lengths sit on and around the edges of blocks and chunks. 70001 frames are 70 blocks of
    // 1000 and one frame more; 2 * 65536 + 3 leaves three frames for a last block.
    const Case cases[] = {
        {0, 512, false, 32, ProcessingMode::offline, "empty input"},
        {100, 512, true, 32, ProcessingMode::realtime, "shorter than a block, paced, latency kept"},
        {chunk, 512, false, 64, ProcessingMode::offline, "one chunk exactly, 64-bit"},
        {chunk + 3000, 512, false, 32, ProcessingMode::prefetch, "the latency's flush across a chunk's edge"},
        {chunk - 3000, 512, true, 32, ProcessingMode::offline, "the kept latency carries the output past the edge"},
        {70001, 1000, false, 64, ProcessingMode::offline, "blocks of 1000, chunks of 32000"},
        {2 * 65536 + 3, 65536, true, 32, ProcessingMode::offline, "the largest block"},
    };
    for (const Case& c : cases) {
        const std::string in = folder.path("in.wav"), out = folder.path("out.wav");
        const Audio input = test::demoMusic(c.frames);
        ASSERT_TRUE(test::writeAudio(in, input)) << c.label;
        const Render render = renderDry(in, out, c.block, c.keepLatency, c.sampleBits, c.mode);
        ASSERT_TRUE(render.committed) << c.label << ": " << render.outcome.error;
        const auto frames = static_cast<std::int64_t>(c.frames);
        // A kept latency appears as extra frames in front of the input; a dropped one must leave
        // the output exactly as long as the input.
        const std::int64_t lead = c.keepLatency ? render.latency : 0;
        EXPECT_EQ(render.outcome.inputFrames, frames) << c.label;
        EXPECT_EQ(render.outcome.outputFrames, frames + lead) << c.label;
        // Progress counts input frames, so it ends at the input's length even when the kept
        // latency makes the output longer.
        EXPECT_EQ(render.lastProgress, frames) << c.label;

        Audio output;
        ASSERT_TRUE(test::readAudio(out, output)) << c.label;
        // The lead is silence in both channels, hence two zeros per frame: a latency of 10 frames
        // would give 20 zeros before the first input sample.
        std::vector<double> expected(2 * static_cast<std::size_t>(lead), 0.0);
        expected.insert(expected.end(), input.samples.begin(), input.samples.end());
        // Exact equality is fair here: demoMusic's samples are halved floats, which the float file
        // holds without rounding. Comparing inside EXPECT_TRUE also keeps a failure from printing
        // whole vectors.
        EXPECT_TRUE(output.samples == expected) << c.label;
        EXPECT_EQ(render.threadsAfter, render.threadsBefore) << c.label;
    }
}

TEST(RenderLoop, EveryWayARenderEndsLeavesNoThreadBehind) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string in = folder.path("in.wav"), out = folder.path("out.wav"), cut = folder.path("cut.flac");
    ASSERT_TRUE(test::writeAudio(in, test::demoMusic(480000)));
    ASSERT_TRUE(test::writeAudio(cut, test::demoMusic(96000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16)));
    test::damage(cut, true); // its stream info still promises every frame

    struct Case {
        std::string input;
        int interruptAtBlock;
        rlim_t fileLimitBytes; // 0: none
        RenderLoop::Status status;
        std::string error; // what it starts with
        const char* label;
    };
    // The output takes the input's format, so 480000 stereo float frames need 480000 * 2 * 4 =
    // 3840000 bytes. The limit of 1 << 20 (1048576) is therefore hit about a quarter of the way
    // through, after writing has begun.
    const Case cases[] = {
        {in, -1, 0, RenderLoop::Status::done, "", "done"},
        {in, 40, 0, RenderLoop::Status::interrupted, "interrupted", "interrupted at the 40th block"},
        {cut, -1, 0, RenderLoop::Status::audioFileError, cut + ": ", "the input is cut short"},
        {in, -1, 1 << 20, RenderLoop::Status::audioFileError, out + ": write failed: ", "the disk fills"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<test::FileSizeLimit> full;
        if (c.fileLimitBytes != 0) full = std::make_unique<test::FileSizeLimit>(c.fileLimitBytes);
        const Render render = renderDry(c.input, out, 512, false, 32, ProcessingMode::offline, c.interruptAtBlock);
        // Lifts the limit before anything is checked, so it covers only the render and cannot
        // reach the next case.
        full.reset();
        EXPECT_EQ(render.outcome.status, c.status) << c.label;
        // rfind from position 0 can match only at the start, which makes this a test for a prefix;
        // the rest of the message may vary.
        EXPECT_EQ(render.outcome.error.rfind(c.error, 0), 0u) << c.label << ": " << render.outcome.error;
        EXPECT_EQ(render.threadsAfter, render.threadsBefore) << c.label;
        if (c.interruptAtBlock > 0) {
            // The flag is raised in the progress call of block 40, and no further block may be
            // processed: 512 * 40 = 20480 frames.
            EXPECT_EQ(render.outcome.inputFrames, 512 * c.interruptAtBlock) << c.label;
        }
    }
}

} // namespace
} // namespace tovin::render
