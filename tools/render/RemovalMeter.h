#pragma once
// How much a render took away, measured while it runs from the samples read and the samples
// written: the level of input minus output relative to the input over the whole file, and the
// share of the file's time in which that difference is audible at all (above -60 dB relative to
// the audio there). The output is compared with the input it belongs to, so the latency is taken
// into account. Works for any effect: it sees only audio.
//
// Holds the input until its output arrives (at most the latency plus a block) and two sums per
// 50 ms window; sized at construction, nothing is allocated while feeding.

#include <cstdint>
#include <span>
#include <vector>

namespace tovin::render {

struct Removal {
    static constexpr double audibleDb = -60.0; // a difference below this is taken as no change

    double removedDb = -200.0; // level of input - output relative to the input
    double changedShare = 0.0; // of the file's time, 0..1
    bool changed = false;      // the difference is above audibleDb over the whole file
};

class RemovalMeter {
public:
    // leadFrames: output frames before the one that belongs to input frame 0 (the latency when the
    // render keeps it, else 0). pendingFrames: the most input frames fed ahead of their output.
    // totalFrames: the input's length as its header gives it (0 if unknown).
    RemovalMeter(int channels, double sampleRate, std::int64_t leadFrames, std::int64_t pendingFrames,
                 std::int64_t totalFrames);

    // Interleaved frames, in order; output beyond the input's end is not compared.
    void input(std::span<const float> interleaved) noexcept;
    void input(std::span<const double> interleaved) noexcept;
    void output(std::span<const float> interleaved) noexcept;
    void output(std::span<const double> interleaved) noexcept;

    Removal result() const noexcept;

private:
    template <typename Sample>
    void take(std::span<const Sample> interleaved) noexcept;
    template <typename Sample>
    void compare(std::span<const Sample> interleaved) noexcept;

    struct Window {
        double inputPower = 0.0; // sums over the window's samples
        double differencePower = 0.0;
        std::int64_t frames = 0;
    };

    std::size_t channels;
    std::int64_t windowFrames;
    std::int64_t leadLeft;
    std::vector<double> pending; // a ring of input samples awaiting their output
    std::size_t pendingStart = 0;
    std::size_t pendingCount = 0;
    std::vector<Window> windows;
    Window current;
};

} // namespace tovin::render
