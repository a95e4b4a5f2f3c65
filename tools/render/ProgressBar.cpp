/*
 * Draws a progress line over itself by starting each redraw with a carriage return, and wipes it
 * at the end. update() decides whether a redraw is due and leaves the printing to draw(). The
 * drawn flag, set by draw() and cleared by finish(), lets the first update() after a finish() show
 * at once and makes a repeated finish() harmless.
 */
#include "tools/render/ProgressBar.h"

#include <algorithm>
#include <unistd.h>

namespace tovin::render {

namespace {

constexpr int barWidth = 40;
constexpr auto redrawInterval = std::chrono::milliseconds(100); // smooth to the eye, cheap on a slow terminal

} // namespace

ProgressBar::ProgressBar(std::FILE* stream, double totalSeconds, bool enabled) noexcept
    : stream(stream), totalSeconds(std::max(totalSeconds, 0.0)), enabled(enabled) {}

ProgressBar::~ProgressBar() { finish(); }

bool ProgressBar::isTerminal(std::FILE* stream) noexcept { return isatty(fileno(stream)) == 1; }

void ProgressBar::update(double secondsDone) noexcept {
    if (!enabled) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn && now - lastDraw < redrawInterval) return;
    lastDraw = now;
    draw(secondsDone);
}

void ProgressBar::draw(double secondsDone) noexcept {
    // An unknown length (0) keeps the bar empty at 0% while the seconds still count. At 30 of 120
    // s the fraction is 0.25, which fills 10 of the 40 cells.
    const double fraction = totalSeconds > 0.0 ? std::clamp(secondsDone / totalSeconds, 0.0, 1.0) : 0.0;
    const int filled = static_cast<int>(fraction * barWidth);
    char bar[barWidth + 1];
    for (int i = 0; i < barWidth; ++i) bar[i] = i < filled ? '#' : '-';
    bar[barWidth] = '\0';
    std::fprintf(stream, "\r[%s] %3d%%  %.1f / %.1f s", bar, static_cast<int>(fraction * 100.0),
                 secondsDone, totalSeconds);
    std::fflush(stream);
    drawn = true;
}

void ProgressBar::finish() noexcept {
    if (!drawn) return;
    // Blank the line and return to its start: the summary is printed where the bar was.
    std::fprintf(stream, "\r%*s\r", barWidth + 32, "");
    std::fflush(stream);
    drawn = false;
}

} // namespace tovin::render
