// How fast the renderer turns a minute of 48 kHz stereo (the demo signal, float WAV) into its
// output through the built bundle, by mode and block size: file reading and writing, parameter
// queues and the plug-in's process calls, as varnel-render runs them. The realtime_x counter is
// seconds of audio per second of wall time. Loading and starting the plug-in are not timed.

#include "tools/render/AudioFileReader.h"
#include "tools/render/AudioFileWriter.h"
#include "tools/render/RenderLoop.h"
#include "tools/render/RenderPlugin.h"
#include "tools/render/demo/DemoSignal.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace tovin::render;

constexpr int minuteFrames = 60 * 48000;

// One demo minute in a temporary folder, written once for all benchmarks, removed at exit.
class MinuteFile {
public:
    MinuteFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnel-render-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder = pattern;
        const std::string file = (folder / "minute.wav").string();
        std::string error;
        auto writer = AudioFileWriter::create(file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, error);
        if (!writer) return;
        demo::DemoSignal signal;
        std::vector<float> left(4800), right(4800), frames(9600);
        for (int done = 0; done < minuteFrames; done += 4800) {
            signal.generate(left, right);
            for (std::size_t i = 0; i < left.size(); ++i) {
                frames[2 * i] = left[i];
                frames[2 * i + 1] = right[i];
            }
            if (!writer->write(std::span<const float>(frames), error)) return;
        }
        if (writer->commit(error)) path = file;
    }
    ~MinuteFile() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::string path; // empty if it could not be written
};

const MinuteFile& minute() {
    static const MinuteFile file;
    return file;
}

void renderMinute(benchmark::State& state, ProcessingMode mode) {
    const int block = static_cast<int>(state.range(0));
    const std::string& input = minute().path;
    if (input.empty()) {
        state.SkipWithError("the input could not be written");
        return;
    }
    const std::string output = (minute().folder / "out.wav").string();
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        auto reader = AudioFileReader::open(input, error);
        auto plugin = reader ? RenderPlugin::load(TOVIN_BENCH_BUNDLE_PATH, error) : nullptr;
        const RenderPlugin::Setup setup{mode, 32, block, 48000.0, 2};
        if (!plugin || !plugin->start(setup, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        auto writer = AudioFileWriter::create(output, reader->format(), 2, 48000, error);
        RenderLoop::Settings settings;
        settings.blockSize = block;
        settings.mode = mode;
        settings.latencySamples = plugin->latencySamples();
        RenderLoop loop(settings, {});
        state.ResumeTiming();

        const RenderLoop::Outcome outcome = loop.run(*plugin, *reader, *writer, {}, nullptr);
        if (outcome.status != RenderLoop::Status::done) {
            state.SkipWithError(outcome.error.c_str());
            return;
        }
        // The writer is dropped uncommitted: its temporary file goes with it.
    }
    state.counters["realtime_x"] =
        benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void offline(benchmark::State& state) { renderMinute(state, ProcessingMode::offline); }
void prefetch(benchmark::State& state) { renderMinute(state, ProcessingMode::prefetch); }

BENCHMARK(offline)->Arg(128)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(prefetch)->Arg(128)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
