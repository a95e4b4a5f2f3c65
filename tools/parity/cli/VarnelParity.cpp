// varnel-parity BUNDLE OUTDIR [CASE...]: renders the parity cases (all, or those named) through a
// VST 3 module and writes, per case, OUTDIR/CASE.in.f32 and OUTDIR/CASE.out.f32: interleaved
// stereo 32-bit little-endian floats, the signal and the effect's output, of equal length. It
// prints one line per case and one per set-up whose reported latency it lists:
//   case NAME rate RATE latency SAMPLES frames FRAMES
//   latency RATE MAXBLOCK SAMPLES
// The same program is built for each platform, so their files can be compared sample by sample.
// Exit status 0 on success, 1 on a failure (message on stderr), 2 for a usage error.

#include "tools/host/PluginModule.h"
#include "tools/parity/ParityCase.h"
#include "tools/parity/ParityRenderer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool writeFloats(const std::string& path, const std::vector<float>& samples) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(samples.data(), sizeof(float), samples.size(), file) == samples.size();
    return std::fclose(file) == 0 && written;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "varnel-parity: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: varnel-parity BUNDLE OUTDIR [CASE...]\n");
        return 2;
    }
    std::vector<const tovin::parity::ParityCase*> selected;
    for (int i = 3; i < argc; ++i) {
        const tovin::parity::ParityCase* c = tovin::parity::findParityCase(argv[i]);
        if (!c) return fail(std::string("unknown case ") + argv[i]);
        selected.push_back(c);
    }
    if (selected.empty()) {
        for (const tovin::parity::ParityCase& c : tovin::parity::parityCases()) selected.push_back(&c);
    }

    std::string error;
    const auto module = tovin::host::PluginModule::load(argv[1], error);
    if (!module) return fail(std::string(argv[1]) + ": " + error);
    const std::string folder = argv[2];

    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0}) {
        for (std::int32_t maxBlock : {64, 512, 4096}) {
            std::int32_t latency = 0;
            if (!tovin::parity::reportedLatency(*module, rate, maxBlock, latency, error)) return fail(error);
            std::printf("latency %.0f %d %d\n", rate, static_cast<int>(maxBlock), static_cast<int>(latency));
        }
    }
    for (const tovin::parity::ParityCase* c : selected) {
        const std::string name(c->name);
        tovin::parity::Rendering rendering;
        if (!tovin::parity::renderCase(*module, *c, rendering, error)) return fail(name + ": " + error);
        if (!writeFloats(folder + "/" + name + ".in.f32", rendering.input) ||
            !writeFloats(folder + "/" + name + ".out.f32", rendering.output))
            return fail(name + ": cannot write to " + folder);
        std::printf("case %s rate %.0f latency %d frames %d\n", name.c_str(), c->sampleRate,
                    static_cast<int>(rendering.latencySamples), static_cast<int>(rendering.frames));
        std::fflush(stdout);
    }
    return 0;
}
