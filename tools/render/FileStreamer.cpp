/*
 * Runs the two sides of a render's file traffic: serve() loops on the I/O thread, calling fill()
 * and drain(), while the block loop calls read(), outputSpace() and write(), then finish(). Each
 * direction is a ring of chunks indexed by counter modulo chunkCount, and a release store to a
 * counter publishes the chunk's contents to the side that loads it with acquire. The block loop
 * sleeps on the counter it needs to see move; the I/O thread sleeps on serverEvents, which
 * wakeServer() bumps after each change it may have to act on.
 */
#include "tools/render/FileStreamer.h"

#include <algorithm>
#include <exception>

namespace tovin::render {

namespace {

// 0.68 s at 48 kHz: large enough that the file system's work per call is small beside the copy,
// small enough that three chunks each way of stereo doubles stay near 3 MB.
constexpr std::size_t targetChunkFrames = 32768;

} // namespace

// The chunk size is rounded down to whole blocks, but never below one: blocks of 1000 frames give
// chunks of 32000, blocks of 65536 give chunks of 65536. Because of this, read() meets a partial
// block only in the last chunk.
template <typename Sample>
FileStreamer<Sample>::FileStreamer(AudioFileReader& reader, AudioFileWriter& writer, int channels, int blockFrames)
    : reader(reader), writer(writer), channels(static_cast<std::size_t>(std::max(channels, 1))),
      blockFrames(static_cast<std::size_t>(std::max(blockFrames, 1))),
      chunkFrames(this->blockFrames * std::max<std::size_t>(targetChunkFrames / this->blockFrames, 1)) {
    for (InputChunk& chunk : inputs) chunk.samples.resize(chunkFrames * this->channels);
    // write() may add fewer frames than a block, so a chunk can stand at chunkFrames - 1 when a
    // full block is still to come; the extra block of room takes it.
    for (OutputChunk& chunk : outputs) chunk.samples.resize((chunkFrames + this->blockFrames) * this->channels);
    gathering = &outputs[0];
    server = std::thread([this] { serve(); });
}

template <typename Sample>
FileStreamer<Sample>::~FileStreamer() {
    // After finish() the thread is already joined. Otherwise the join waits for the read or write
    // in progress, as stopping is looked at once per pass.
    if (!server.joinable()) return;
    stopping.store(true, std::memory_order_release);
    wakeServer();
    server.join();
}

// Call this after the state change it announces. Bumped first, the thread could look, find nothing
// and go back to sleep without a further wake.
template <typename Sample>
void FileStreamer<Sample>::wakeServer() noexcept {
    serverEvents.fetch_add(1, std::memory_order_release);
    serverEvents.notify_one();
}

template <typename Sample>
void FileStreamer<Sample>::serve() noexcept {
    std::uint32_t filled = 0, drained = 0;
    bool inputDone = false;
    while (true) {
        // Read before the checks: a change made after them bumps it, so the wait below returns.
        const std::uint32_t seen = serverEvents.load(std::memory_order_acquire);
        if (stopping.load(std::memory_order_acquire)) return;
        // Read before outputsQueued is checked below. finish() queues its last chunk before it
        // sets finishing, so seeing finishing here guarantees that the check sees that chunk; in
        // the other order the thread could leave with it unwritten.
        const bool lastOutputQueued = finishing.load(std::memory_order_acquire);
        bool worked = false;
        // Input first: the loop may be waiting for it, while the output has chunks to spare.
        if (!inputDone && filled - inputsReleased.load(std::memory_order_acquire) < chunkCount) {
            // filled minus released is the number of chunks not yet given back. With 3 filled and
            // 1 released, 2 are out and inputs[0] is free again.
            InputChunk& chunk = inputs[filled % chunkCount];
            fill(chunk);
            inputDone = chunk.last;
            inputsFilled.store(++filled, std::memory_order_release);
            inputsFilled.notify_one();
            worked = true;
        }
        if (drained != outputsQueued.load(std::memory_order_acquire)) {
            drain(outputs[drained % chunkCount]);
            outputsWritten.store(++drained, std::memory_order_release);
            outputsWritten.notify_one();
            worked = true;
        }
        // Exit and sleep are considered only after a pass that found nothing to do, so all queued
        // output is drained before the thread ends.
        if (worked) continue;
        if (lastOutputQueued) return;
        serverEvents.wait(seen, std::memory_order_acquire);
    }
}

template <typename Sample>
void FileStreamer<Sample>::fill(InputChunk& chunk) noexcept {
    std::string error;
    const std::int64_t before = reader.framesDone();
    std::int64_t got = -1;
    try {
        got = reader.read(std::span<Sample>(chunk.samples), error);
    } catch (const std::exception& e) {
        error = std::string("reading the input failed: ") + e.what();
    }
    if (got >= 0) {
        chunk.frames = static_cast<std::size_t>(got);
        // A short count marks the end. An input that is an exact multiple of the chunk size
        // therefore ends with one more chunk of 0 frames.
        chunk.last = chunk.frames < chunkFrames;
        return;
    }
    // What came before the error is kept: reading block by block, the loop would have processed
    // its whole blocks before meeting the error.
    chunk.frames = static_cast<std::size_t>(reader.framesDone() - before);
    chunk.last = true;
    chunk.failed = true;
    chunk.error = std::move(error);
}

template <typename Sample>
void FileStreamer<Sample>::drain(const OutputChunk& chunk) noexcept {
    // After a failure the rest is dropped: the render has failed, and the loop must not wait.
    if (writeFailed.load(std::memory_order_relaxed) || chunk.frames == 0) return;
    std::string error;
    bool ok = false;
    try {
        ok = writer.write(std::span<const Sample>(chunk.samples.data(), chunk.frames * channels), error);
    } catch (const std::exception& e) {
        error = std::string("writing the output failed: ") + e.what();
    }
    if (ok) {
        // A plain integer is enough: it no longer changes once writeFailed is set, and the store
        // to writeFailed or the thread's join makes it visible to the loop.
        written += static_cast<std::int64_t>(chunk.frames);
        return;
    }
    writeError = std::move(error);
    writeFailed.store(true, std::memory_order_release);
}

template <typename Sample>
std::optional<std::span<const Sample>> FileStreamer<Sample>::read(std::string& error) {
    if (inputEnded) return std::span<const Sample>();
    while (true) {
        if (reading == nullptr) {
            for (std::uint32_t filled = 0; (filled = inputsFilled.load(std::memory_order_acquire)) == inputsTaken;)
                inputsFilled.wait(filled, std::memory_order_acquire);
            reading = &inputs[inputsTaken++ % chunkCount];
            readOffset = 0;
        }
        const std::size_t available = reading->frames - readOffset;
        // A used-up chunk is given back on the call after its last block was handed out, since
        // that block still points into it. The last chunk is never given back, so the loop never
        // waits for input that will not come.
        if (available == 0 && !reading->last) {
            reading = nullptr;
            inputsReleased.store(inputsTaken, std::memory_order_release);
            wakeServer();
            continue;
        }
        // With blocks of 512 and an error after 1300 frames, two blocks are returned and the third
        // call fails; the 276 frames left over are not delivered. Further calls fail the same way.
        if (reading->failed && available < blockFrames) {
            error = reading->error;
            return std::nullopt;
        }
        const std::size_t frames = std::min(available, blockFrames);
        const std::span<const Sample> block(reading->samples.data() + readOffset * channels, frames * channels);
        readOffset += frames;
        // An input of exactly two blocks yields two full blocks, then an empty one that sets this.
        inputEnded = frames < blockFrames;
        return block;
    }
}

template <typename Sample>
std::span<Sample> FileStreamer<Sample>::outputSpace() noexcept {
    return {gathering->samples.data() + gathering->frames * channels, blockFrames * channels};
}

template <typename Sample>
bool FileStreamer<Sample>::write(std::size_t frames, std::string& error) {
    // The failure belongs to a chunk queued earlier, not to the frames passed now, which are not
    // added.
    if (writeFailed.load(std::memory_order_acquire)) {
        error = writeError;
        return false;
    }
    gathering->frames += frames;
    if (gathering->frames >= chunkFrames) queueOutput();
    return true;
}

template <typename Sample>
void FileStreamer<Sample>::queueOutput() noexcept {
    // Relaxed, as this thread is the only one that changes the counter.
    const std::uint32_t queued = outputsQueued.load(std::memory_order_relaxed) + 1;
    outputsQueued.store(queued, std::memory_order_release);
    wakeServer();
    // The chunk gathered into next must have been written (or dropped after a failure).
    for (std::uint32_t done = 0; queued - (done = outputsWritten.load(std::memory_order_acquire)) >= chunkCount;)
        outputsWritten.wait(done, std::memory_order_acquire);
    // With 3 queued and none written, outputs[0] would be next but still holds unwritten samples,
    // hence the wait above for the first write.
    gathering = &outputs[queued % chunkCount];
    gathering->frames = 0;
}

// Call once, after the last write(): a second join would throw. The partly filled chunk is queued
// directly, because queueOutput() would also wait for a free chunk that nobody needs any more.
template <typename Sample>
bool FileStreamer<Sample>::finish(std::string& error) {
    if (gathering->frames > 0)
        outputsQueued.store(outputsQueued.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    finishing.store(true, std::memory_order_release);
    wakeServer();
    server.join();
    if (writeFailed.load(std::memory_order_acquire)) {
        error = writeError;
        return false;
    }
    return true;
}

// The member definitions live in this file, so other sources can link only against these two
// sample types.
template class FileStreamer<float>;
template class FileStreamer<double>;

} // namespace tovin::render
