// varnel-demo-signal OUTPUT.wav [seconds]: writes the demo signal (48 kHz stereo float WAV, 10 s
// unless told) for the renderer to work on.
// varnel-demo-signal --measure BEFORE.wav AFTER.wav: prints how far each of the demo's resonances
// stands out in both files, and the change.

#include "tools/render/demo/DemoSignal.h"
#include "tools/render/demo/ResonanceMeter.h"

#include <sndfile.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tovin::render::demo::DemoSignal;

constexpr double defaultSeconds = 10.0;
constexpr double maxSeconds = 3600.0; // an hour of float stereo is 1.4 GB; more is surely a typo

// A wrong command line exits with 1, trouble with a file with 2, so scripts can tell them apart.
int usage() {
    std::fprintf(stderr, "usage: varnel-demo-signal OUTPUT.wav [seconds]\n"
                         "       varnel-demo-signal --measure BEFORE.wav AFTER.wav\n");
    return 1;
}

// Streams the signal block by block, so memory use does not grow with the length. When writing
// fails, the incomplete file is removed.
int write(const std::string& path, double seconds) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(DemoSignal::sampleRate);
    info.channels = DemoSignal::channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "varnel-demo-signal: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return 2;
    }
    constexpr std::size_t block = 4800;
    // One generator serves all blocks: it carries the tone's phase, the filter states and the
    // noise seed from call to call, so the samples run on across block borders.
    DemoSignal signal;
    std::vector<float> left(block), right(block), frames(2 * block);
    // Rounded to whole frames: 0.25 s is 12000 frames, written as blocks of 4800, 4800 and 2400.
    auto remaining = static_cast<std::int64_t>(std::llround(seconds * DemoSignal::sampleRate));
    bool ok = true;
    while (ok && remaining > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(remaining, block));
        signal.generate(std::span(left.data(), n), std::span(right.data(), n));
        for (std::size_t i = 0; i < n; ++i) {
            frames[2 * i] = left[i];
            frames[2 * i + 1] = right[i];
        }
        // A short count means the write failed, and it ends the loop.
        ok = sf_writef_float(file, frames.data(), static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
        remaining -= static_cast<std::int64_t>(n);
    }
    // The close stands first so that it runs even after a failed write; its own result counts too,
    // as closing can still have data to put on disk.
    ok = sf_close(file) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "varnel-demo-signal: %s: write failed\n", path.c_str());
        std::remove(path.c_str());
        return 2;
    }
    return 0;
}

// Both files are probed at the same frequencies in the same order, so equal indices in the two
// results belong to the same resonance.
int measure(const std::string& before, const std::string& after) {
    std::vector<double> frequencies;
    for (const auto& r : DemoSignal::resonances) frequencies.push_back(r.frequencyHz);
    std::string error;
    const auto a = tovin::render::demo::ResonanceMeter::measure(before, frequencies, error);
    // The second file is measured only if the first succeeded, which keeps the first one's message
    // in error.
    const auto b = a ? tovin::render::demo::ResonanceMeter::measure(after, frequencies, error) : std::nullopt;
    if (!a || !b) {
        std::fprintf(stderr, "varnel-demo-signal: %s\n", error.c_str());
        return 2;
    }
    std::printf("resonance   peak above surroundings   peak level change\n");
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        const auto& x = (*a)[i];
        const auto& y = (*b)[i];
        // Changes are after minus before, so a reduction prints as negative. A peak going from -30
        // to -38 dB while its surroundings go from -50 to -51 dB prints 20.0 -> 13.0, then -8.0
        // and -1.0.
        std::printf("%6.0f Hz   %5.1f dB -> %5.1f dB        %+5.1f dB (surroundings %+4.1f dB)\n", x.frequencyHz,
                    x.prominenceDb(), y.prominenceDb(), y.peakDb - x.peakDb, y.surroundDb - x.surroundDb);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    // Has to come before the next test, which turns away any first argument with a leading dash.
    // With the wrong number of files, --measure falls through to the usage text.
    if (args.size() == 3 && args[0] == "--measure") return measure(std::string(args[1]), std::string(args[2]));
    if (args.empty() || args.size() > 2 || args[0].starts_with("-")) return usage();
    double seconds = defaultSeconds;
    if (args.size() == 2) {
        const auto [end, error] = std::from_chars(args[1].data(), args[1].data() + args[1].size(), seconds);
        // Parsing stops at the first character that does not fit, so the end check is what rejects
        // "10s". The range is written as a negated condition because "nan" parses as a number and
        // fails every comparison; this way it is refused as well.
        if (error != std::errc{} || end != args[1].data() + args[1].size() ||
            !(seconds > 0.0 && seconds <= maxSeconds)) {
            std::fprintf(stderr, "varnel-demo-signal: seconds must be a number above 0 and at most 3600\n");
            return 1;
        }
    }
    return write(std::string(args[0]), seconds);
}
