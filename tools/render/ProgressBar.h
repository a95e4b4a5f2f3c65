#pragma once
// A one-line progress bar on stderr, redrawn in place, shown only when stderr is a terminal (a
// redirected log gets no carriage-return litter). Redraws at most every 100 ms of wall time.

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace tovin::render {

class ProgressBar {
public:
    // totalFrames may be 0 when the length is unknown; sampleRate converts frames to seconds.
    ProgressBar(std::FILE* stream, std::int64_t totalFrames, double sampleRate, bool enabled) noexcept;
    ~ProgressBar();

    void update(std::int64_t framesDone) noexcept;
    // Removes the bar so that the next line starts clean.
    void finish() noexcept;

    // True when the stream is a terminal.
    static bool isTerminal(std::FILE* stream) noexcept;

private:
    void draw(std::int64_t framesDone) noexcept;

    std::FILE* stream;
    std::int64_t totalFrames;
    double sampleRate;
    bool enabled;
    bool drawn = false;
    std::chrono::steady_clock::time_point lastDraw{};
};

} // namespace tovin::render
