// How fast the renderer turns a minute of 48 kHz stereo (the demo signal, float WAV) into its
// output through the built bundle, by mode and block size: file reading and writing, parameter
// queues and the plug-in's process calls, as varnel-render runs them. The realtime_x counter is
// seconds of audio per second of wall time. Loading and starting the plug-in are not timed.
//
// AgainstFftw/RATE renders a minute of stereo noise with a resonance at RATE (Auto, blocks of 512,
// offline) and, in the same iteration, times FFTW 3 (measured plans) on the transforms the
// algorithm makes for that minute: per frame and channel seven complex float transforms of the
// engine's size (two forward and one inverse in the framer, four in the filter design), and per
// 256 samples of the 48 kHz analysis stream three 2048-point complex double transforms of the
// automatic amount. render_s, fftw_s and their ratio are the fastest of the iterations, which
// on a busy machine is the nearest to the real cost.

#include "tools/render/AudioFileReader.h"
#include "tools/render/AudioFileWriter.h"
#include "tools/render/RenderLoop.h"
#include "tools/render/RenderPlugin.h"
#include "tools/render/demo/DemoSignal.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <numbers>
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

// One minute of stereo noise at `rate` with two narrow resonances (3 kHz and 1.7 kHz band-passes on
// top of low-passed noise, slowly swelling), written once per rate and removed at exit.
class NoiseMinute {
public:
    explicit NoiseMinute(int rate) {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnel-noise-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder = pattern;
        const std::string file = (folder / "noise.wav").string();
        std::string error;
        auto writer = AudioFileWriter::create(file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, rate, error);
        if (!writer) return;
        struct BandPass {
            double b0, b2, a1, a2, z1 = 0.0, z2 = 0.0;
            BandPass(double hz, double q, int rate) {
                const double w = 2.0 * std::numbers::pi * hz / rate;
                const double alpha = std::sin(w) / (2.0 * q);
                const double a0 = 1.0 + alpha;
                b0 = alpha / a0;
                b2 = -alpha / a0;
                a1 = -2.0 * std::cos(w) / a0;
                a2 = (1.0 - alpha) / a0;
            }
            double operator()(double x) noexcept {
                const double y = b0 * x + z1;
                z1 = -a1 * y + z2;
                z2 = b2 * x - a2 * y;
                return y;
            }
        };
        BandPass high[2] = {{3000.0, 30.0, rate}, {3000.0, 30.0, rate}};
        BandPass low[2] = {{1700.0, 20.0, rate}, {1700.0, 20.0, rate}};
        double lowPassed[2] = {0.0, 0.0};
        const double lowPass = 1.0 - std::exp(-2.0 * std::numbers::pi * 800.0 / rate);
        std::uint64_t state = 0x12345678abcdefULL;
        const auto white = [&state] {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<double>(state >> 40) / static_cast<double>(1 << 24) * 2.0 - 1.0;
        };
        std::vector<float> frames(2 * 4096);
        const long total = 60L * rate;
        for (long done = 0; done < total; done += 4096) {
            const long count = std::min<long>(4096, total - done);
            for (long i = 0; i < count; ++i) {
                const double swell =
                    0.6 + 0.4 * std::sin(2.0 * std::numbers::pi * 0.3 * static_cast<double>(done + i) / rate);
                for (int c = 0; c < 2; ++c) {
                    const double w = white() * 0.3;
                    lowPassed[c] += (w - lowPassed[c]) * lowPass;
                    frames[2 * i + c] = static_cast<float>(swell * (lowPassed[c] + 3.0 * high[c](w) + 2.0 * low[c](w)));
                }
            }
            if (!writer->write(std::span<const float>(frames.data(), 2 * count), error)) return;
        }
        if (writer->commit(error)) path = file;
    }
    ~NoiseMinute() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::string path;
};

const NoiseMinute& noiseMinute(int rate) {
    static std::map<int, NoiseMinute> files;
    return files.try_emplace(rate, rate).first->second;
}

// FFTW on one minute's transforms at `rate`, in seconds.
double fftwMinute(int rate) {
    const std::size_t engineSize = rate >= 88200 ? 8192 : 4096;
    const double framesPerSecond = 4.0 * rate / static_cast<double>(engineSize / 2);
    const auto engineTransforms = static_cast<long>(std::llround(60.0 * framesPerSecond * 7.0 * 2.0));
    const long analysisTransforms = 60L * 48000 / 256 * 3;

    auto* in = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * engineSize));
    auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * engineSize));
    auto* inDouble = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * 2048));
    auto* outDouble = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * 2048));
    const fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(engineSize), in, out, FFTW_FORWARD, FFTW_MEASURE);
    const fftw_plan planDouble = fftw_plan_dft_1d(2048, inDouble, outDouble, FFTW_FORWARD, FFTW_MEASURE);
    for (std::size_t i = 0; i < engineSize; ++i) {
        in[i][0] = std::sin(0.01f * static_cast<float>(i));
        in[i][1] = 0.0f;
    }
    for (std::size_t i = 0; i < 2048; ++i) {
        inDouble[i][0] = std::sin(0.01 * static_cast<double>(i));
        inDouble[i][1] = 0.0;
    }
    const auto start = std::chrono::steady_clock::now();
    for (long t = 0; t < engineTransforms; ++t) fftwf_execute(plan);
    for (long t = 0; t < analysisTransforms; ++t) fftw_execute(planDouble);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(out[1][0] + outDouble[1][0]);
    fftwf_destroy_plan(plan);
    fftw_destroy_plan(planDouble);
    fftwf_free(in);
    fftwf_free(out);
    fftw_free(inDouble);
    fftw_free(outDouble);
    return seconds;
}

void againstFftw(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const NoiseMinute& noise = noiseMinute(rate);
    if (noise.path.empty()) {
        state.SkipWithError("the input could not be written");
        return;
    }
    const std::string output = (noise.folder / "out.wav").string();
    double fastestRender = std::numeric_limits<double>::infinity();
    double fastestFftw = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        std::string error;
        auto reader = AudioFileReader::open(noise.path, error);
        auto plugin = reader ? RenderPlugin::load(TOVIN_BENCH_BUNDLE_PATH, error) : nullptr;
        const RenderPlugin::Setup setup{ProcessingMode::offline, 32, 512, static_cast<double>(rate), 2};
        if (!plugin || !plugin->start(setup, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        auto writer = AudioFileWriter::create(output, reader->format(), 2, rate, error);
        RenderLoop::Settings settings;
        settings.blockSize = 512;
        settings.mode = ProcessingMode::offline;
        settings.latencySamples = plugin->latencySamples();
        RenderLoop loop(settings, {});
        const auto start = std::chrono::steady_clock::now();
        const RenderLoop::Outcome outcome = loop.run(*plugin, *reader, *writer, {}, nullptr);
        const double render = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (outcome.status != RenderLoop::Status::done) {
            state.SkipWithError(outcome.error.c_str());
            return;
        }
        const double fftw = fftwMinute(rate);
        state.SetIterationTime(render + fftw);
        fastestRender = std::min(fastestRender, render);
        fastestFftw = std::min(fastestFftw, fftw);
    }
    state.counters["render_s"] = fastestRender;
    state.counters["fftw_s"] = fastestFftw;
    state.counters["ratio"] = fastestRender / fastestFftw;
}

BENCHMARK(againstFftw)
    ->Name("AgainstFftw")
    ->Arg(48000)
    ->Arg(96000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(offline)->Arg(128)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(prefetch)->Arg(128)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
