// The streamer against the reader and writer used block by block: the same blocks in, the same
// bytes out at lengths around its chunks and blocks, a read error at the block where it would have
// been met, a write error on a full disk never lost, and nothing on the heap or behind a lock for
// the loop between blocks.

#include "tools/render/FileStreamer.h"

#include "tests/support/RealtimeWatch.h"
#include "tests/tools/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tovin::render {
namespace {

using test::Audio;
using test::ScratchFolder;

// What one pass read and wrote.
struct Pass {
    // Comparing these shows that both ways of reading split the file at the same places, not
    // merely that they gave the same samples.
    std::vector<std::size_t> blockFrames; // of every block read, the short last one included
    std::vector<double> samples;          // read
    // Kept apart from copy()'s own error string, which takes the failures of opening, writing and
    // committing.
    std::string error;                    // empty unless reading failed
    // Stays empty when reading failed, because copy() then returns before the commit.
    std::string output;                   // the committed file's bytes
};

// Reads in blocks and writes each block back without its share of the first `drop` frames, as the
// render loop drops the latency.
template <typename Sample>
Pass copy(const std::string& in, const std::string& out, int block, std::size_t drop, bool streamed) {
    Pass pass;
    std::string error;
    const auto reader = AudioFileReader::open(in, error);
    EXPECT_TRUE(reader) << error;
    // EXPECT_TRUE records a failure but carries on, and the ASSERT macros cannot be used in a
    // function that returns a value, so the early return is what prevents a null dereference.
    if (!reader) return pass;
    const auto writer = AudioFileWriter::create(out, reader->format(), reader->channels(), reader->sampleRate(), error);
    EXPECT_TRUE(writer) << error;
    if (!writer) return pass;
    const auto channels = static_cast<std::size_t>(reader->channels());
    // Declared after the reader and writer it works on, so it is destroyed before them.
    std::unique_ptr<FileStreamer<Sample>> streamer;
    if (streamed) streamer = std::make_unique<FileStreamer<Sample>>(*reader, *writer, reader->channels(), block);
    std::vector<Sample> buffer(static_cast<std::size_t>(block) * channels);
    std::int64_t written = 0;
    while (true) {
        std::span<const Sample> got;
        if (streamed) {
            const auto read = streamer->read(pass.error);
            // No value means a read error, not the end of the file; the end shows as a block that
            // is short or empty.
            if (!read) break;
            got = *read;
        } else {
            const std::int64_t frames = reader->read(std::span<Sample>(buffer), pass.error);
            if (frames < 0) break;
            got = std::span<const Sample>(buffer).first(static_cast<std::size_t>(frames) * channels);
        }
        const std::size_t frames = got.size() / channels;
        pass.blockFrames.push_back(frames);
        pass.samples.insert(pass.samples.end(), got.begin(), got.end());
        // Spreads the drop over as many blocks as it needs. With a drop of 700 and blocks of 512,
        // the first block loses all 512 frames, the second loses the remaining 188 and keeps 324,
        // and later blocks are kept whole.
        const std::size_t skip = std::min(drop, frames);
        drop -= skip;
        const std::span<const Sample> kept = got.subspan(skip * channels);
        written += static_cast<std::int64_t>(frames - skip);
        if (streamed) {
            // The output block is filled in the streamer's own space first, then write() is told
            // how many frames of it count.
            std::copy(kept.begin(), kept.end(), streamer->outputSpace().begin());
            // Called even when the drop took the whole block and the count is 0, unlike the direct
            // path below, which skips empty blocks.
            EXPECT_TRUE(streamer->write(frames - skip, error)) << error;
        } else if (!kept.empty()) {
            EXPECT_TRUE(writer->write(kept, error)) << error;
        }
        // A short block is the last. When the length is a multiple of the block, one more read
        // returns an empty block and ends the loop: 32768 frames in blocks of 512 give 64 full
        // blocks and an empty one.
        if (frames < static_cast<std::size_t>(block)) break;
    }
    // After a read error neither finish() nor commit() runs, so no output is compared for such a
    // pass.
    if (!pass.error.empty()) return pass;
    if (streamed) {
        // finish() has to come before the commit: the streamer may still hold frames at this point
        // that the writer has not been given.
        EXPECT_TRUE(streamer->finish(error)) << error;
        EXPECT_EQ(streamer->framesWritten(), written);
    }
    EXPECT_TRUE(writer->commit(error)) << error;
    pass.output = test::readText(out);
    return pass;
}

// The demo music, mono when asked (its left channel).
Audio music(std::size_t frames, int format, int channels) {
    Audio audio = test::demoMusic(frames, format);
    if (channels == 1) {
        // Safe to do in place, front to back: the source index 2 * i is never behind the target i,
        // so no sample is overwritten before it is read.
        for (std::size_t i = 0; i < frames; ++i) audio.samples[i] = audio.samples[2 * i];
        audio.samples.resize(frames);
        audio.channels = 1;
    }
    return audio;
}

TEST(FileStreamer, ReadsTheSameBlocksAndWritesTheSameBytesAsBlockByBlock) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    constexpr std::size_t chunk = 32768; // the streamer's chunk at blocks of 512
    struct Case {
        std::size_t frames;
        int block;
        // Frames to leave off the start of the output; it may exceed the block, or even the whole
        // file.
        std::size_t drop;
        int format;
        int channels;
        bool doubles;
        const char* label;
    };
    const Case cases[] = {
        {0, 512, 0, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, false, "empty"},
        {100, 512, 6144, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, false, "shorter than a block and the drop"},
        {chunk, 512, 0, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, false, "one chunk exactly: an empty block ends it"},
        {chunk + 1, 512, 6144, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, false, "a frame past a chunk, FLAC"},
        {3 * chunk - 7, 512, 700, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, true, "odd length, 16-bit, doubles"},
        {70001, 1000, 6144, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2, false, "blocks of 1000, chunks of 32000"},
        {2 * 65536 + 3, 65536, 18432, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, false, "the largest block, mono"},
        {50000, 64, 6144, SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, true, "small blocks, 64-bit file"},
    };
    for (const Case& c : cases) {
        // Only the container bits of the format decide the extension; the sample type is masked
        // away.
        const std::string extension = (c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC   ? ".flac"
                                      : (c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF ? ".aiff"
                                                                                          : ".wav";
        const std::string input = folder.path("in" + extension);
        ASSERT_TRUE(test::writeAudio(input, music(c.frames, c.format, c.channels))) << c.label;
        const std::string straightOut = folder.path("straight" + extension),
                          streamedOut = folder.path("streamed" + extension);
        // Both passes read the same input with the same block, drop and sample type, so the
        // streamer is the only difference between the two results.
        const Pass straight = c.doubles ? copy<double>(input, straightOut, c.block, c.drop, false)
                                        : copy<float>(input, straightOut, c.block, c.drop, false);
        const Pass streamed = c.doubles ? copy<double>(input, streamedOut, c.block, c.drop, true)
                                        : copy<float>(input, streamedOut, c.block, c.drop, true);
        EXPECT_EQ(streamed.blockFrames, straight.blockFrames) << c.label;
        EXPECT_EQ(streamed.samples, straight.samples) << c.label;
        // A plain truth check, so that a mismatch does not print the bytes of two whole audio
        // files.
        EXPECT_TRUE(streamed.output == straight.output) << c.label;
        EXPECT_TRUE(streamed.error.empty() && straight.error.empty()) << c.label << ": " << streamed.error;
        // Measured against the source length, because two passes that both stopped early would
        // still agree with each other.
        EXPECT_EQ(streamed.samples.size(), c.frames * static_cast<std::size_t>(c.channels)) << c.label;
    }
}

TEST(FileStreamer, AReadErrorComesAfterTheBlocksBeforeIt) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    // A FLAC stream states its length: cut in half, it ends early; scrambled, it fails to decode.
    for (const char* name : {"cut.flac", "scrambled.flac"}) {
        const std::string path = folder.path(name);
        ASSERT_TRUE(test::writeAudio(path, test::demoMusic(96000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16)));
        // The flag picks the kind of damage: true for the file to be cut, false for the one to be
        // scrambled.
        test::damage(path, std::string_view(name).starts_with("cut"));
        for (const int block : {512, 1000}) {
            const Pass straight = copy<float>(path, folder.path("straight.wav"), block, 0, false);
            const Pass streamed = copy<float>(path, folder.path("streamed.wav"), block, 0, true);
            // Without this, two passes that both missed the damage would compare as equal and
            // succeed.
            EXPECT_FALSE(streamed.error.empty()) << name << " " << block;
            EXPECT_EQ(streamed.error, straight.error) << name << " " << block;
            EXPECT_EQ(streamed.blockFrames, straight.blockFrames) << name << " " << block;
            EXPECT_EQ(streamed.samples, straight.samples) << name << " " << block;
        }
    }
}

TEST(FileStreamer, AWriteThatFailsIsReportedAtTheNextBlockOrAtTheEnd) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    struct Case {
        std::size_t frames;
        rlim_t limitBytes;
        bool foundByABlock; // else by finish()
        const char* label;
    };
    // At 8 bytes a frame the first output needs 3,840,000 bytes against a limit of 1,048,576, so
    // it fails with many blocks still to come. The second needs 160,000 against 65,536, but its
    // 20000 frames do not fill one chunk of 32768, so nothing is found wrong until finish().
    const Case cases[] = {
        {480000, 1 << 20, true, "the disk fills a megabyte into ten seconds"},
        {20000, 64 << 10, false, "the disk fills in the last chunk, written at the end"},
    };
    for (const Case& c : cases) {
        const std::string in = folder.path("in.wav"), out = folder.path("out.wav");
        ASSERT_TRUE(test::writeAudio(in, test::demoMusic(c.frames)));
        std::string error;
        const auto reader = AudioFileReader::open(in, error);
        ASSERT_TRUE(reader) << error;
        const auto writer = AudioFileWriter::create(out, reader->format(), 2, 48000, error);
        ASSERT_TRUE(writer) << error;
        // Set only after the input is written, since the input is itself larger than the limit.
        const test::FileSizeLimit full(c.limitBytes);
        FileStreamer<float> streamer(*reader, *writer, 2, 512);
        bool failedAtABlock = false;
        while (const auto block = streamer.read(error)) {
            std::copy(block->begin(), block->end(), streamer.outputSpace().begin());
            if (!streamer.write(block->size() / 2, error)) {
                failedAtABlock = true;
                break;
            }
            if (block->size() < 2 * 512) break;
        }
        EXPECT_EQ(failedAtABlock, c.foundByABlock) << c.label;
        // finish() is asked only if no block reported the failure; either way the message ends up
        // in the same error string.
        if (!failedAtABlock) {
            EXPECT_FALSE(streamer.finish(error)) << c.label;
        }
        // rfind with position 0 matches only at the start, so the message must begin with the
        // output's path.
        EXPECT_EQ(error.rfind(out + ": write failed: ", 0), 0u) << c.label << ": " << error;
        // The frames counted as written must fit within the limit at 8 bytes each: fewer than
        // 131072 for the megabyte case.
        EXPECT_LT(streamer.framesWritten() * 8, static_cast<std::int64_t>(c.limitBytes)) << c.label;
    }
}

TEST(FileStreamer, BlocksTouchNoHeapNorLockOnTheLoopsThread) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string in = folder.path("in.wav");
    ASSERT_TRUE(test::writeAudio(in, test::demoMusic(5 * 48000)));
    std::string error;
    const auto reader = AudioFileReader::open(in, error);
    const auto writer = AudioFileWriter::create(folder.path("out.wav"), reader->format(), 2, 48000, error);
    ASSERT_TRUE(reader && writer) << error;
    // Built before the watch starts, so whatever the streamer sets up at construction is not
    // counted against the loop.
    FileStreamer<float> streamer(*reader, *writer, 2, 512);
    std::size_t frames = 0;
    {
        // Some seven chunks each way: handoffs, waits for the thread and the short last block.
        const tovin::test::RealtimeWatch watch;
        while (const auto block = streamer.read(error)) {
            std::copy(block->begin(), block->end(), streamer.outputSpace().begin());
            ASSERT_TRUE(streamer.write(block->size() / 2, error)) << error;
            frames += block->size() / 2;
            // 240000 frames are 468 full blocks of 512 and a last one of 384, which ends the loop
            // here.
            if (block->size() < 2 * 512) break;
        }
        EXPECT_EQ(watch.counts().allocations, 0);
        EXPECT_EQ(watch.counts().locks, 0);
    }
    EXPECT_EQ(frames, 5u * 48000u);
    // Outside the watched scope: only the loop between blocks is held to no allocations and no
    // locks.
    ASSERT_TRUE(streamer.finish(error)) << error;
    EXPECT_EQ(streamer.framesWritten(), 5 * 48000);
}

} // namespace
} // namespace tovin::render
