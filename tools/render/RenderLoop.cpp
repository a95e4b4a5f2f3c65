/*
 * Drives one file through the plug-in block by block: read, feed silence once the input is over,
 * gather the parameter changes of the block, process, drop the leading latency, write.
 * FileStreamer does the reading and writing on a thread of its own, so a write error can surface a
 * block or more later, or only at finish(). All sample positions count what the plug-in was
 * handed, silence included, and the parameter points are timed on that same count.
 */
#include "tools/render/RenderLoop.h"

#include "tools/render/FileStreamer.h"

#include "tools/host/ParameterChanges.h"
#include "tools/host/ProcessBuffers.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>

namespace tovin::render {

using namespace Steinberg;
using namespace Steinberg::Vst;

RenderLoop::RenderLoop(const Settings& settings, std::vector<ParameterPoint> points)
    : settings(settings), points(std::move(points)) {
    // The loop walks the points once, front to back, so they must be in order of time. The sort is
    // stable so that of two points for one parameter on the same sample, the one given later is
    // added last and wins.
    std::stable_sort(this->points.begin(), this->points.end(),
                     [](const ParameterPoint& a, const ParameterPoint& b) { return a.sample < b.sample; });
}

RenderLoop::Outcome RenderLoop::run(RenderPlugin& plugin, AudioFileReader& reader, AudioFileWriter& writer,
                                    const Progress& progress, const InterruptFlag* interrupted) {
    // The sample size is settled once here; everything after it is compiled for one type.
    if (settings.sampleBits == 64) return runWith<double>(plugin, reader, writer, progress, interrupted);
    return runWith<float>(plugin, reader, writer, progress, interrupted);
}

template <typename Sample>
RenderLoop::Outcome RenderLoop::runWith(RenderPlugin& plugin, AudioFileReader& reader, AudioFileWriter& writer,
                                        const Progress& progress, const InterruptFlag* interrupted) {
    using Clock = std::chrono::steady_clock;
    const int32 blockSize = settings.blockSize;
    const int32 channels = settings.channels;
    const auto frameSamples = static_cast<std::size_t>(channels);

    host::ProcessBuffers<Sample> buffers(channels, channels, blockSize);
    // A block holds at most one point per sample and parameter: addPoint replaces at equal offsets.
    const auto pointCapacity =
        static_cast<int32>(std::min<std::size_t>(points.size(), static_cast<std::size_t>(blockSize)) + 1);
    // The distinct parameters, since each needs one queue in the changes however many points it
    // has.
    std::vector<ParamID> ids;
    for (const ParameterPoint& point : points)
        if (std::find(ids.begin(), ids.end(), point.id) == ids.end()) ids.push_back(point.id);
    host::ParameterChanges changes(std::max<int32>(static_cast<int32>(ids.size()), 1), pointCapacity);

    Outcome outcome;
    // Optional so that construction, which can throw when the thread does not start, sits inside
    // the try while the object lives on to the end of the function.
    std::optional<FileStreamer<Sample>> files;
    try {
        files.emplace(reader, writer, channels, blockSize);
    } catch (const std::system_error& e) {
        outcome.status = Status::audioFileError;
        outcome.error = std::string("cannot start the thread that reads and writes the files: ") + e.what();
        return outcome;
    }
    std::int64_t position = 0;                          // samples handed to the plug-in
    std::int64_t silenceLeft = settings.latencySamples; // fed after the input to flush the latency
    // The silence is fed in either case. With the latency kept nothing is dropped, and the output
    // is longer than the input by that much.
    std::int64_t dropLeft = settings.keepLatency ? 0 : settings.latencySamples;
    bool inputEnded = false;
    std::size_t nextPoint = 0;
    const auto start = Clock::now();

    while (true) {
        if (interruptRequested(interrupted)) {
            outcome.status = Status::interrupted;
            outcome.error = "interrupted";
            break;
        }

        std::int64_t got = 0;
        std::span<const Sample> interleaved;
        if (!inputEnded) {
            const std::optional<std::span<const Sample>> block = files->read(outcome.error);
            if (!block) {
                outcome.status = Status::audioFileError;
                break;
            }
            interleaved = *block;
            got = static_cast<std::int64_t>(interleaved.size() / frameSamples);
            // A short block marks the end of the input. When the length is a multiple of the block
            // size, the next read gives 0 frames and does so.
            if (got < blockSize) inputEnded = true;
            if (settings.removal != nullptr) settings.removal->input(interleaved);
        }
        // Silence fills up the last input block and then blocks of its own. With blocks of 512,
        // 1000 input frames and a latency of 100, the second block takes 488 frames and 24 of
        // silence, and the third the remaining 76. The output loses 100 frames of the first block,
        // so 412 + 512 + 76 gives 1000 again.
        const std::int64_t silence = std::min<std::int64_t>(silenceLeft, inputEnded ? blockSize - got : 0);
        silenceLeft -= silence;
        const auto count = static_cast<int32>(got + silence);
        if (count == 0) break;

        const auto inputFrames = static_cast<std::size_t>(got);
        for (int32 c = 0; c < channels; ++c) {
            const std::span<Sample> in = buffers.input(c);
            const auto channel = static_cast<std::size_t>(c);
            for (std::size_t i = 0; i < inputFrames; ++i) in[i] = interleaved[i * frameSamples + channel];
            // The buffers are reused from block to block, so the part beyond the input has to be
            // cleared or old samples would be fed in.
            std::fill(in.begin() + got, in.begin() + count, Sample(0));
        }

        changes.clear();
        // Takes the points that fall before the end of this block. Those past the last block are
        // never applied.
        for (; nextPoint < points.size() && points[nextPoint].sample < position + count; ++nextPoint) {
            const ParameterPoint& point = points[nextPoint];
            // Offsets count from the start of the block: a point at sample 600 in the block from
            // 512 gets 88. The floor of 0 catches points with a negative time.
            const auto offset = static_cast<int32>(std::max<std::int64_t>(point.sample - position, 0));
            int32 index = 0;
            IParamValueQueue* queue = changes.addParameterData(point.id, index);
            if (queue == nullptr || queue->addPoint(offset, point.normalized, index) != kResultOk) {
                outcome.status = Status::pluginError;
                outcome.error = "too many parameter changes in one block";
                return outcome;
            }
        }

        // Each deadline is reckoned from the start of the render, not from the block before, so
        // delays do not add up. A block that is already late goes on at once.
        if (settings.paced)
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(static_cast<double>(position) / settings.sampleRate)));

        ProcessData& data = buffers.prepare(count, RenderPlugin::processMode(settings.mode), &changes);
        if (const tresult result = plugin.process(data); result != kResultOk) {
            outcome.status = Status::pluginError;
            outcome.error = plugin.name() + ": process failed at sample " + std::to_string(position) + " (result " +
                            std::to_string(result) + ")";
            break;
        }
        position += count;
        // Leaves out the silence, so the progress ends at the input's length.
        outcome.inputFrames += got;

        // A latency longer than a block is dropped over several blocks; keep is then 0 and nothing
        // of the block is written.
        const std::int64_t skip = std::min<std::int64_t>(dropLeft, count);
        dropLeft -= skip;
        const auto keep = static_cast<std::size_t>(count - skip);
        const std::span<Sample> interleavedOutput = files->outputSpace().first(keep * frameSamples);
        for (int32 c = 0; c < channels; ++c) {
            const std::span<Sample> out = buffers.output(c).subspan(static_cast<std::size_t>(skip));
            const auto channel = static_cast<std::size_t>(c);
            for (std::size_t i = 0; i < keep; ++i) interleavedOutput[i * frameSamples + channel] = out[i];
        }
        // A write that failed behind the loop is reported here, at the first block after it.
        if (!files->write(keep, outcome.error)) {
            outcome.status = Status::audioFileError;
            // Replaces the count of frames handed over by the count that reached the file.
            outcome.outputFrames = files->framesWritten();
            break;
        }
        if (settings.removal != nullptr) settings.removal->output(std::span<const Sample>(interleavedOutput));
        outcome.outputFrames += static_cast<std::int64_t>(keep);
        if (progress) progress(outcome.inputFrames);
    }

    // Only a render that ran to its end waits for its output; any other drops it with the thread.
    if (outcome.status == Status::done && !files->finish(outcome.error)) {
        outcome.status = Status::audioFileError;
        outcome.outputFrames = files->framesWritten();
    }
    // Taken after finish(), so the time includes waiting for the last writes.
    outcome.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return outcome;
}

} // namespace tovin::render
