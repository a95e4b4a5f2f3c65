#pragma once
// The block loop: reads the input in blocks, hands each block with its parameter changes to the
// plug-in, and writes what comes out. Latency is compensated by feeding latency-many samples of
// silence after the input and dropping as many at the start of the output, so output sample i
// belongs to input sample i and the output is exactly as long as the input; with keepLatency the
// plug-in's raw output is written instead (input length plus latency).
//
// Parameter points are placed at their exact sample in the block that contains it. Pacing sleeps
// before each block until the wall clock has caught up with the audio, as a real-time host's
// audio thread would be called.
//
// The files are read ahead and written behind on a thread of the run's own (FileStreamer), so the
// loop's thread spends its time on the plug-in; the thread is stopped before run() returns,
// whatever the outcome, and only a done render has all of its output in the writer.

#include "tools/render/AudioFileReader.h"
#include "tools/render/AudioFileWriter.h"
#include "tools/render/InterruptFlag.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/RenderPlugin.h"
#include "tools/render/RemovalMeter.h"

#include "pluginterfaces/vst/vsttypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tovin::render {

// A parameter value from a sample on, in the input's time.
struct ParameterPoint {
    std::int64_t sample = 0;
    Steinberg::Vst::ParamID id = 0;
    double normalized = 0.0;

    bool operator==(const ParameterPoint&) const = default;
};

class RenderLoop {
public:
    struct Settings {
        int blockSize = RenderOptions::defaultBlockSize;
        int channels = 2;
        double sampleRate = 48000.0;
        ProcessingMode mode = ProcessingMode::offline;
        int sampleBits = 32;
        bool paced = false;
        bool keepLatency = false;
        std::int64_t latencySamples = 0;
        RemovalMeter* removal = nullptr; // when set, fed with every input frame and every output frame
    };

    enum class Status { done, audioFileError, pluginError, interrupted };

    struct Outcome {
        Status status = Status::done;
        std::string error;
        std::int64_t inputFrames = 0;  // read from the input
        std::int64_t outputFrames = 0; // written to the output
        double wallSeconds = 0.0;      // spent in the loop
    };

    // Called after every block with the input frames consumed so far.
    using Progress = std::function<void(std::int64_t framesDone)>;

    // Points may come in any order; at one sample the later one in the list wins.
    RenderLoop(const Settings& settings, std::vector<ParameterPoint> points);

    // Runs to the end of the input, or until *interrupted becomes non-zero (checked every block).
    Outcome run(RenderPlugin& plugin, AudioFileReader& reader, AudioFileWriter& writer, const Progress& progress,
                const InterruptFlag* interrupted);

private:
    template <typename Sample>
    Outcome runWith(RenderPlugin& plugin, AudioFileReader& reader, AudioFileWriter& writer, const Progress& progress,
                    const InterruptFlag* interrupted);

    Settings settings;
    std::vector<ParameterPoint> points; // sorted by sample, stable
};

} // namespace tovin::render
