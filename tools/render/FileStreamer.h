#pragma once
// The render's input read ahead and its output written behind, on one I/O thread per render, so
// that the block loop neither waits for the file system nor enters the kernel per block. The
// thread fills a few large chunks of input ahead of the loop and writes the loop's output once a
// chunk of it has gathered; the loop only copies between a chunk and the plug-in's buffers.
//
// The chunks change hands through counters: no lock and no allocation on the loop's side, and a
// system call only where one side waits for the other or wakes it (at most once per chunk).
// Memory: a few chunks of about 32 K frames each way (about 3 MB for stereo doubles), all sized at
// construction.
//
// Errors keep their place. A read error comes at the block where reading block by block would
// have met it, after the whole blocks read before it; a write error at the next block or at
// finish(), never lost. Destroying the streamer without finish() stops the thread and drops what
// was not written yet: the writer must then not be committed.
//
// One loop thread calls everything; the reader and the writer belong to the I/O thread until
// finish() or destruction.

#include "tools/render/AudioFileReader.h"
#include "tools/render/AudioFileWriter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace tovin::render {

template <typename Sample>
class FileStreamer {
public:
    // Starts the I/O thread, which begins reading at once. Throws std::system_error when no
    // thread can be started.
    FileStreamer(AudioFileReader& reader, AudioFileWriter& writer, int channels, int blockFrames);
    ~FileStreamer();
    FileStreamer(const FileStreamer&) = delete;
    FileStreamer& operator=(const FileStreamer&) = delete;

    // The next block of interleaved input: blockFrames long, shorter only at the end of the input
    // (and empty after it). Valid until the next call. Nullopt with the reader's message on an
    // error.
    std::optional<std::span<const Sample>> read(std::string& error);

    // Room for one block of interleaved output, in the chunk being gathered.
    std::span<Sample> outputSpace() noexcept;
    // Appends the first `frames` frames of outputSpace() to the output. False with the writer's
    // message once a write has failed.
    bool write(std::size_t frames, std::string& error);

    // Hands over the last output, waits until all of it is written and stops the thread. False
    // with the writer's message when a write failed.
    bool finish(std::string& error);

    // Frames the writer took, all of them after finish(); once a write failed, those before it.
    std::int64_t framesWritten() const noexcept { return written; }

private:
    static constexpr std::size_t chunkCount = 3; // one in use, one in flight, one spare each way

    struct InputChunk {
        std::vector<Sample> samples;
        std::size_t frames = 0;
        bool last = false;   // the input ends in this chunk
        bool failed = false; // ... with this error after `frames`
        std::string error;
    };
    struct OutputChunk {
        std::vector<Sample> samples;
        std::size_t frames = 0;
    };

    void serve() noexcept;
    void fill(InputChunk& chunk) noexcept;
    void drain(const OutputChunk& chunk) noexcept;
    void wakeServer() noexcept;
    void queueOutput() noexcept;

    AudioFileReader& reader;
    AudioFileWriter& writer;
    std::size_t channels;
    std::size_t blockFrames;
    std::size_t chunkFrames; // a whole number of blocks

    std::array<InputChunk, chunkCount> inputs;
    std::array<OutputChunk, chunkCount> outputs; // a block more than a chunk, so a block never straddles two

    // Each counter is written by one side only; the chunk it counts is handed over with it.
    std::atomic<std::uint32_t> inputsFilled{0};   // by the I/O thread
    std::atomic<std::uint32_t> inputsReleased{0}; // by the loop
    std::atomic<std::uint32_t> outputsQueued{0};  // by the loop
    std::atomic<std::uint32_t> outputsWritten{0}; // by the I/O thread
    std::atomic<std::uint32_t> serverEvents{0};   // bumped by the loop whenever the I/O thread may have work
    std::atomic<bool> stopping{false};
    std::atomic<bool> finishing{false};
    std::atomic<bool> writeFailed{false};
    std::string writeError;   // set before writeFailed
    std::int64_t written = 0; // by the I/O thread, read once it has failed or stopped

    // The loop's side.
    std::uint32_t inputsTaken = 0; // chunks the loop has begun
    InputChunk* reading = nullptr;
    std::size_t readOffset = 0; // frames of `reading` handed out
    bool inputEnded = false;
    OutputChunk* gathering = nullptr;

    std::thread server; // last: started once everything above exists
};

} // namespace tovin::render
