/*
 * Draws a finished comparison as one PNG of fixed size with cairo. writeRenderReport() first
 * insists that both grids have the panel's exact size, then paints the caption, the three grids,
 * their axes and colour bars, and finally the long-term spectra. Later drawing covers earlier
 * drawing, so the grids must come before the lines that cross them. Input and output share one
 * colour scale, which makes equal colours mean equal levels in both panels.
 */
#include "tools/render/RenderReport.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

namespace tovin::render {

namespace {

// Channels run from 0 to 1, as cairo takes them.
struct Rgb {
    double r, g, b;
};

// at is a position from 0 to 1. lookUp() needs the stops of a table in ascending order, the last
// one at 1.
struct ColourStop {
    double at;
    Rgb colour;
};

constexpr Rgb background{0.082, 0.090, 0.110};
constexpr Rgb panelFrame{0.30, 0.32, 0.36};
constexpr Rgb textColour{0.86, 0.87, 0.89};
constexpr Rgb dimText{0.58, 0.60, 0.64};
constexpr Rgb gridLine{1.0, 1.0, 1.0};
// Shared by the curves and the legend of the spectra panel, which must agree.
constexpr Rgb beforeColour{0.55, 0.70, 0.95};
constexpr Rgb afterColour{1.00, 0.62, 0.22};

// Dark to bright through purple and orange: loudness reads as brightness, in colour or grey.
constexpr std::array<ColourStop, 7> spectrogramStops{{
    {0.00, {0.000, 0.000, 0.016}},
    {0.15, {0.110, 0.063, 0.267}},
    {0.35, {0.396, 0.082, 0.431}},
    {0.55, {0.706, 0.212, 0.376}},
    {0.72, {0.929, 0.412, 0.145}},
    {0.87, {0.984, 0.706, 0.102}},
    {1.00, {0.988, 1.000, 0.643}},
}};

// From blue (added) through the panel's dark to hot (removed); 0 dB sits at the dark stop.
constexpr double differenceZero = ReportLayout::mostAddedDb / (ReportLayout::mostAddedDb + ReportLayout::mostRemovedDb);
// The stops above zero divide the removed side into quarters: the one with factor 0.25 is reached
// when a quarter of mostRemovedDb has been removed. Positions follow from the layout's limits, so
// changing those keeps 0 dB on the dark stop.
constexpr std::array<ColourStop, 6> differenceStops{{
    {0.0, {0.27, 0.55, 1.00}},
    {differenceZero, {0.078, 0.086, 0.110}},
    {differenceZero + 0.25 * (1.0 - differenceZero), {0.47, 0.16, 0.35}},
    {differenceZero + 0.50 * (1.0 - differenceZero), {0.86, 0.27, 0.20}},
    {differenceZero + 0.75 * (1.0 - differenceZero), {0.98, 0.63, 0.16}},
    {1.0, {1.00, 0.98, 0.75}},
}};

constexpr Rgb maskedColour{0.055, 0.055, 0.070}; // too quiet in the input to say what changed

// Blends linearly between the two stops around t, with t clamped to 0 to 1. In spectrogramStops, t
// = 0.25 lies halfway between the stops at 0.15 and 0.35, so w is 0.5 and red becomes (0.110 +
// 0.396) / 2 = 0.253.
template <std::size_t N>
Rgb lookUp(const std::array<ColourStop, N>& stops, double t) noexcept {
    t = std::clamp(t, 0.0, 1.0);
    for (std::size_t i = 1; i < N; ++i) {
        if (t > stops[i].at) continue;
        const double span = stops[i].at - stops[i - 1].at;
        // Two stops at the same position would otherwise divide by zero.
        const double w = span > 0.0 ? (t - stops[i - 1].at) / span : 0.0;
        const Rgb& a = stops[i - 1].colour;
        const Rgb& b = stops[i].colour;
        return {a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w};
    }
    return stops[N - 1].colour;
}

// Builds a pixel as cairo's 32-bit RGB24 format stores it: red in bits 16 to 23, then green, then
// blue, with the top byte unused. afterColour, for example, gives 255, 158 and 56, that is
// 0xFFFF9E38.
std::uint32_t packed(const Rgb& c) noexcept {
    auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return 0xFF000000u | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

void setColour(cairo_t* cr, const Rgb& c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// The pattern must hold exactly one conversion for a double. Results longer than 63 characters are
// cut.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// 500 becomes "500" and 2000 becomes "2k"; %g drops trailing zeros.
std::string frequencyLabel(double hz) { return hz >= 1000.0 ? format("%gk", hz / 1000.0) : format("%g", hz); }

// y is the baseline of the text, not its top. alignX says which part of the text lies at x: 0 its
// start, 0.5 its middle, 1 its end.
void text(cairo_t* cr, double x, double y, const std::string& s, double size, const Rgb& colour, bool bold = false,
          double alignX = 0.0) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, s.c_str(), &extents);
    setColour(cr, colour);
    // With an advance of 40 and alignX 1, text placed at x = 100 starts at 60 and ends at 100.
    cairo_move_to(cr, x - alignX * extents.x_advance, y);
    cairo_show_text(cr, s.c_str());
}

// The loudest cell of both spectrograms, rounded up to 10 dB, tops both colour scales alike.
double spectrogramTopDb(const RenderComparison& comparison) {
    float top = static_cast<float>(RenderComparison::silenceDb);
    for (const float v : comparison.before.powerDb) top = std::max(top, v);
    for (const float v : comparison.after.powerDb) top = std::max(top, v);
    // Rounds towards louder, so a peak of -13.2 dB gives a top of -10 dB, not -20.
    return std::ceil(top / 10.0) * 10.0;
}

// A grid painted cell for pixel; the bottom row of the picture is the grid's lowest frequency.
template <typename Colour>
void paintGrid(cairo_t* cr, const ReportLayout::Rect& rect, int columns, int rows, Colour&& colourAt) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns, rows);
    // Cairo chooses the row length in bytes, which may exceed columns times 4, so rows must be
    // stepped by stride.
    const int stride = cairo_image_surface_get_stride(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    for (int y = 0; y < rows; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        // Picture rows count downwards and grid rows upwards: y = 0 shows row rows - 1, the
        // highest frequency.
        for (int x = 0; x < columns; ++x) line[x] = colourAt(rows - 1 - y, x);
    }
    // Cairo must be told that the pixels were changed behind its back before the image is used as
    // a source.
    cairo_surface_mark_dirty(image);
    // The clip, the shift and the scale below apply to this grid only; cairo_restore() takes them
    // back.
    cairo_save(cr);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(cr);
    cairo_translate(cr, rect.x, rect.y);
    cairo_scale(cr, static_cast<double>(rect.width) / columns, static_cast<double>(rect.height) / rows);
    cairo_set_source_surface(cr, image, 0, 0);
    // Keeps cells as sharp blocks, without blending neighbours, if the scale is not exactly 1.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

// Must stay in ascending order, because both loops over it stop at the first tick that does not
// fit.
constexpr double frequencyTicksHz[] = {50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};

// Picks the smallest step that divides the length into at most 12 parts. For 30 s, a step of 2
// would give 15 parts, so the result is 5. Beyond 7200 s the step stays at 1200.
double niceTimeStep(double seconds) {
    for (const double step : {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0})
        if (seconds / step <= 12.0) return step;
    return 1200.0;
}

void frame(cairo_t* cr, const ReportLayout::Rect& rect) {
    setColour(cr, panelFrame);
    cairo_set_line_width(cr, 1.0);
    // The half-pixel offset puts the one-pixel line on pixel centres just outside the panel, so it
    // is crisp and covers no cell.
    cairo_rectangle(cr, rect.x - 0.5, rect.y - 0.5, rect.width + 1.0, rect.height + 1.0);
    cairo_stroke(cr);
}

// Frequency on the left, time below, faint lines across.
void spectrogramAxes(cairo_t* cr, const ReportLayout::Rect& rect, const RenderComparison& comparison,
                     const std::string& title) {
    frame(cr, rect);
    text(cr, rect.x, rect.y - 8, title, 13, textColour, true);
    for (const double hz : frequencyTicksHz) {
        // rowOfFrequency() is used as a height above the panel's bottom, so it is subtracted from
        // 1 to get a position from the top.
        const double y = rect.y + rect.height * (1.0 - comparison.rowOfFrequency(hz, rect.height) / rect.height);
        if (y < rect.y + 14) break; // the top edge holds the unit
        setColour(cr, gridLine, 0.10);
        cairo_move_to(cr, rect.x, std::round(y) + 0.5);
        cairo_line_to(cr, rect.x + rect.width, std::round(y) + 0.5);
        cairo_stroke(cr);
        text(cr, rect.x - 8, y + 4, frequencyLabel(hz), 11, dimText, false, 1.0);
    }
    text(cr, rect.x - 8, rect.y + 9, "Hz", 11, dimText, false, 1.0);
    const double seconds = comparison.seconds();
    // Without any duration there is no time axis, and the division by seconds below would fail.
    if (seconds <= 0.0) return;
    const double step = niceTimeStep(seconds);
    // The small tolerance keeps the last tick despite rounding: adding 0.1 three times gives
    // slightly more than 0.3, which would otherwise miss the end of a 0.3 s file.
    for (double t = 0.0; t <= seconds + 1e-9; t += step) {
        const double x = rect.x + rect.width * t / seconds;
        setColour(cr, gridLine, 0.35);
        cairo_move_to(cr, std::round(x) + 0.5, rect.y + rect.height);
        cairo_line_to(cr, std::round(x) + 0.5, rect.y + rect.height + 4);
        cairo_stroke(cr);
        // The steps below one second are 0.1, 0.2 and 0.5, so one decimal is enough to tell the
        // ticks apart.
        text(cr, x, rect.y + rect.height + 16, format(step < 1.0 ? "%.1f s" : "%.0f s", t), 11, dimText, false, 0.5);
    }
}

// Draws the scale beside a panel at the panel's height. lowDb and highDb must be the levels that
// the panel's own colours map to 0 and 1, or the labels will not match the picture.
template <std::size_t N>
void colourBar(cairo_t* cr, const ReportLayout::Rect& panel, const std::array<ColourStop, N>& stops, double lowDb,
               double highDb, double labelStep, const char* labelPattern) {
    const double x = panel.x + panel.width + 18;
    const double width = 14;
    for (int y = 0; y < panel.height; ++y) {
        // Dividing by height - 1 makes the top row exactly 1 and the bottom row exactly 0, so both
        // end colours appear.
        setColour(cr, lookUp(stops, 1.0 - static_cast<double>(y) / (panel.height - 1)));
        cairo_rectangle(cr, x, panel.y + y, width, 1);
        cairo_fill(cr);
    }
    frame(cr, {static_cast<int>(x), panel.y, static_cast<int>(width), panel.height});
    // Labels count up from lowDb, so highDb gets one only if the range is a multiple of labelStep.
    for (double db = lowDb; db <= highDb + 1e-9; db += labelStep) {
        const double y = panel.y + panel.height * (1.0 - (db - lowDb) / (highDb - lowDb));
        text(cr, x + width + 6, y + 4, format(labelPattern, db), 11, dimText);
    }
}

// Draws both long-term curves over one frequency axis. The number of points comes from the input's
// curve and indexes both, so the two must have the same length.
void spectraPanel(cairo_t* cr, const ReportLayout::Rect& rect, const RenderComparison& comparison) {
    frame(cr, rect);
    text(cr, rect.x, rect.y - 8, "Long-term spectrum", 13, textColour, true);
    const auto& before = comparison.longTermBeforeDb;
    const auto& after = comparison.longTermAfterDb;
    // With no spectrum measured, only the frame and the title are drawn.
    if (before.empty()) return;
    double top = RenderComparison::silenceDb;
    for (const double v : before) top = std::max(top, v);
    for (const double v : after) top = std::max(top, v);
    top = std::ceil(top / 10.0) * 10.0;
    const double rangeDb = 80.0;
    // Shows the 80 dB below top and holds quieter values on the bottom edge. With top at -10, a
    // level of -30 lies 20 / 80, a quarter, of the way down.
    auto yOf = [&](double db) { return rect.y + rect.height * std::clamp((top - db) / rangeDb, 0.0, 1.0); };
    const int points = static_cast<int>(before.size());
    // Each point sits in the middle of its share of the width, hence the half.
    auto xOf = [&](int i) { return rect.x + rect.width * (i + 0.5) / points; };

    // Gives five lines, from top down to top - 80 in steps of 20.
    for (double db = top; db >= top - rangeDb - 1e-9; db -= 20.0) {
        setColour(cr, gridLine, 0.10);
        cairo_move_to(cr, rect.x, std::round(yOf(db)) + 0.5);
        cairo_line_to(cr, rect.x + rect.width, std::round(yOf(db)) + 0.5);
        cairo_stroke(cr);
        text(cr, rect.x - 8, yOf(db) + 4, format("%.0f", db), 11, dimText, false, 1.0);
    }
    text(cr, rect.x - 8, rect.y + rect.height + 16, "dB", 11, dimText, false, 1.0);
    for (const double hz : frequencyTicksHz) {
        if (hz > comparison.highestHz) break;
        // Passing points as the row count puts the ticks on the same frequency scale as the
        // curves.
        const double x = rect.x + rect.width * comparison.rowOfFrequency(hz, points) / points;
        setColour(cr, gridLine, 0.10);
        cairo_move_to(cr, std::round(x) + 0.5, rect.y);
        cairo_line_to(cr, std::round(x) + 0.5, rect.y + rect.height);
        cairo_stroke(cr);
        // The exact comparison works because hz comes straight from the tick table. Only the last
        // label carries the unit.
        text(cr, x, rect.y + rect.height + 16, frequencyLabel(hz) + (hz == 20000 ? " Hz" : ""), 11, dimText, false,
             0.5);
    }

    cairo_save(cr);
    // Keeps the width of the lines from spilling over the frame where a curve touches an edge.
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The input goes first and is wider, so where both curves coincide a thin rim of it still
    // shows around the output.
    for (const auto* line : {&before, &after}) {
        setColour(cr, line == &before ? beforeColour : afterColour);
        cairo_set_line_width(cr, line == &before ? 2.0 : 1.5);
        for (int i = 0; i < points; ++i) {
            if (i == 0)
                cairo_move_to(cr, xOf(i), yOf((*line)[0]));
            else
                cairo_line_to(cr, xOf(i), yOf((*line)[static_cast<std::size_t>(i)]));
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);

    // Legend, top right inside the panel.
    const double lx = rect.x + rect.width - 150, ly = rect.y + 18;
    for (int i = 0; i < 2; ++i) {
        setColour(cr, i == 0 ? beforeColour : afterColour);
        cairo_set_line_width(cr, 2.0);
        cairo_move_to(cr, lx, ly + 18 * i - 4);
        cairo_line_to(cr, lx + 24, ly + 18 * i - 4);
        cairo_stroke(cr);
        text(cr, lx + 32, ly + 18 * i, i == 0 ? "input" : "output", 12, textColour);
    }
}

std::string levelsText(const char* label, const SignalLevels& levels) {
    char line[96];
    std::snprintf(line, sizeof line, "%s peak %.1f dBFS, RMS %.1f dBFS", label, levels.peakDb, levels.rmsDb);
    return line;
}

} // namespace

bool writeRenderReport(const std::string& path, const RenderComparison& comparison, const ReportCaption& caption,
                       std::string& error) {
    using L = ReportLayout;
    // The painters below ask for panelWidth by panelHeight cells without looking at the grids' own
    // sizes, so any other size must be refused here.
    if (comparison.before.columns != L::panelWidth || comparison.before.rows != L::panelHeight ||
        comparison.after.columns != L::panelWidth || comparison.after.rows != L::panelHeight) {
        error = "the comparison was measured for another picture size";
        return false;
    }
    // The unique_ptr releases the surface on every return. The context is declared after it and is
    // therefore destroyed first.
    const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, L::width, L::height), cairo_surface_destroy);
    const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
    cairo_t* cr = context.get();
    setColour(cr, background);
    cairo_paint(cr);

    // Caption: what was rendered, through what, and the levels.
    text(cr, L::panelLeft, 34, caption.inputName, 20, textColour, true);
    char details[256];
    // The two escaped bytes are a middle dot in UTF-8, the encoding cairo expects for text.
    // Details beyond 255 bytes are cut.
    std::snprintf(details, sizeof details, "%s  \xC2\xB7  %s  \xC2\xB7  %d Hz, %d channel%s, %.1f s  \xC2\xB7  latency %.1f ms",
                  caption.pluginName.c_str(), caption.settingsText.c_str(), comparison.sampleRate, comparison.channels,
                  comparison.channels == 1 ? "" : "s", comparison.seconds(), caption.latencyMs);
    text(cr, L::panelLeft, 58, details, 13, dimText);
    text(cr, L::panelLeft + L::panelWidth, 34, levelsText("in ", comparison.inputLevels), 12, dimText, false, 1.0);
    text(cr, L::panelLeft + L::panelWidth, 52, levelsText("out", comparison.outputLevels), 12, dimText, false, 1.0);

    const double top = spectrogramTopDb(comparison);
    const double bottom = top - L::spectrogramRangeDb;
    auto spectrogram = [&](const SpectrumGrid& grid) {
        // The grid is captured by reference, so it must outlive the painting; it belongs to
        // comparison, which does. Levels below bottom need no test, because lookUp() clamps them
        // to the darkest stop.
        return [&grid, top, bottom](int row, int column) {
            return packed(lookUp(spectrogramStops, (grid.at(row, column) - bottom) / (top - bottom)));
        };
    };
    paintGrid(cr, L::input, L::panelWidth, L::panelHeight, spectrogram(comparison.before));
    paintGrid(cr, L::output, L::panelWidth, L::panelHeight, spectrogram(comparison.after));
    // What was removed: input over output. Cells near the bottom of the input's scale say nothing.
    const double quietDb = bottom + 10.0;
    paintGrid(cr, L::difference, L::panelWidth, L::panelHeight, [&](int row, int column) {
        const double in = comparison.before.at(row, column);
        // The test looks at the input alone, so sound that appears only in the output of such a
        // cell stays masked too.
        if (in < quietDb) return packed(maskedColour);
        const double removed = in - comparison.after.at(row, column);
        // Shifts the scale so that no change lands on differenceZero. Changes beyond either limit
        // take the end colour of their side.
        return packed(lookUp(differenceStops, (removed + L::mostAddedDb) / (L::mostAddedDb + L::mostRemovedDb)));
    });

    spectrogramAxes(cr, L::input, comparison, "Input");
    spectrogramAxes(cr, L::output, comparison, "Output");
    spectrogramAxes(cr, L::difference, comparison, "Removed (input minus output)");
    colourBar(cr, L::input, spectrogramStops, bottom, top, 30.0, "%.0f dB");
    colourBar(cr, L::output, spectrogramStops, bottom, top, 30.0, "%.0f dB");
    // The labels carry a sign: positive is removed, negative is added.
    colourBar(cr, L::difference, differenceStops, -L::mostAddedDb, L::mostRemovedDb, 3.0, "%+.0f dB");
    spectraPanel(cr, L::spectra, comparison);

    // Completes pending drawing before the pixels are written out.
    cairo_surface_flush(surface.get());
    if (const cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
        status != CAIRO_STATUS_SUCCESS) {
        error = path + ": cannot be written: " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

} // namespace tovin::render
