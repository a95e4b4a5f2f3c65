#pragma once
// A one-line progress bar on stderr, redrawn in place, shown only when stderr is a terminal (a
// redirected log gets no carriage-return litter). Redraws at most every 100 ms of wall time.
// Counts seconds of audio, so one bar can run over several files of different rates.

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace tovin::render {

class ProgressBar {
public:
    // totalSeconds may be 0 when the length is unknown.
    ProgressBar(std::FILE* stream, double totalSeconds, bool enabled) noexcept;
    ~ProgressBar();

    void update(double secondsDone) noexcept;
    // Removes the bar so that the next line starts clean.
    void finish() noexcept;

    // True when the stream is a terminal.
    static bool isTerminal(std::FILE* stream) noexcept;

private:
    void draw(double secondsDone) noexcept;

    std::FILE* stream;
    double totalSeconds;
    bool enabled;
    bool drawn = false;
    std::chrono::steady_clock::time_point lastDraw{};
};

} // namespace tovin::render
