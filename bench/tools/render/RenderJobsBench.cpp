// A batch of sixteen 20-second demo files (float WAV, 48 kHz stereo) through varnel-render's own
// command, in this process, with --jobs 1, 2, 4 and 8: the wall time of the whole batch, so the
// figure shows what rendering files side by side gains on the cores the benchmark is pinned to
// (`taskset -c 4-11 build/bench/tools/render/bench_render_jobs`). files_per_s is the batch rate.

#include "tools/render/AudioFileWriter.h"
#include "tools/render/RenderCommand.h"
#include "tools/render/demo/DemoSignal.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace tovin::render;

constexpr int fileCount = 16;
constexpr int fileFrames = 20 * 48000;

// The sixteen inputs in a temporary folder, written once, removed at exit.
class Batch {
public:
    Batch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnel-jobs-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder = pattern;
        demo::DemoSignal signal;
        std::vector<float> left(fileFrames), right(fileFrames), frames(2 * fileFrames);
        signal.generate(left, right);
        for (int i = 0; i < fileFrames; ++i) {
            frames[2 * i] = left[i];
            frames[2 * i + 1] = right[i];
        }
        for (int file = 0; file < fileCount; ++file) {
            const std::string path = (folder / ("take" + std::to_string(file) + ".wav")).string();
            std::string error;
            auto writer = AudioFileWriter::create(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, error);
            if (!writer || !writer->write(std::span<const float>(frames), error) || !writer->commit(error)) return;
            inputs.push_back(path);
        }
    }
    ~Batch() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::vector<std::string> inputs; // fewer than fileCount if they could not be written
};

const Batch& batch() {
    static const Batch files;
    return files;
}

void renderBatch(benchmark::State& state) {
    if (batch().inputs.size() != fileCount) {
        state.SkipWithError("the inputs could not be written");
        return;
    }
    const std::string jobs = std::to_string(state.range(0));
    const std::string outputs = (batch().folder / "out").string();
    std::vector<std::string_view> arguments{"--jobs", jobs, "--out-dir", outputs};
    for (const std::string& input : batch().inputs) arguments.push_back(input);
    std::FILE* quiet = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        RenderCommand command({TOVIN_BENCH_BUNDLE_PATH}, "Tovin Varnel.vst3", quiet, quiet, nullptr);
        if (command.run(arguments) != ExitCode::done) {
            state.SkipWithError("the batch failed");
            break;
        }
    }
    std::fclose(quiet);
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(fileCount * state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(renderBatch)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
