/*
 * Draws the picture of what a render changed: input and output spectrograms, a map of their
 * difference, the level removed over time and the long-term spectra. writeRenderReport() drives
 * it: the loudest cell sets the spectrogram scale, that scale sets the threshold for quiet cells,
 * and the threshold decides which cells count for the difference scale, the map and the removed
 * levels. The painters share one Cairo context, whose line width and font carry over from call to
 * call; those that clip, move or scale it save and restore it.
 */
#include "tools/render/RenderReport.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <numbers>

namespace tovin::render {

namespace {

// Components run from 0 to 1, as Cairo takes them.
struct Rgb {
    double r, g, b;
};

// A colour at a position from 0 to 1; lookUp() needs the stops in rising order.
struct ColourStop {
    double at;
    Rgb colour;
};

constexpr Rgb background{0.082, 0.090, 0.110};
constexpr Rgb panelFrame{0.30, 0.32, 0.36};
constexpr Rgb textColour{0.86, 0.87, 0.89};
constexpr Rgb dimText{0.58, 0.60, 0.64};
// Drawn with a low alpha, so it shows as a faint line over dark and bright cells alike.
constexpr Rgb gridLine{1.0, 1.0, 1.0};
constexpr Rgb beforeColour{0.55, 0.70, 0.95};
constexpr Rgb afterColour{1.00, 0.62, 0.22};
constexpr Rgb removedColour{0.45, 0.85, 0.55};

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
std::array<ColourStop, 6> differenceStops(const DifferenceScale& scale) noexcept {
    // The position of 0 dB on a 0..1 scale. With 3 dB added and 12 dB removed it is 3 / 15 = 0.2,
    // and the stops above it fall at 0.4, 0.6, 0.8 and 1.
    const double zero = scale.mostAddedDb / (scale.mostAddedDb + scale.mostRemovedDb);
    return {{
        {0.0, {0.27, 0.55, 1.00}},
        {zero, {0.078, 0.086, 0.110}},
        {zero + 0.25 * (1.0 - zero), {0.47, 0.16, 0.35}},
        {zero + 0.50 * (1.0 - zero), {0.86, 0.27, 0.20}},
        {zero + 0.75 * (1.0 - zero), {0.98, 0.63, 0.16}},
        {1.0, {1.00, 0.98, 0.75}},
    }};
}

constexpr Rgb maskedColour{0.055, 0.055, 0.070}; // too quiet in the input to say what changed

// Finds the first stop at or above t and mixes it with the one before. In the spectrogram colours
// t = 0.25 lies between 0.15 and 0.35, so w is 0.5 and the two colours mix in equal parts. Values
// outside 0..1 take the end colours.
template <std::size_t N>
Rgb lookUp(const std::array<ColourStop, N>& stops, double t) noexcept {
    t = std::clamp(t, 0.0, 1.0);
    for (std::size_t i = 1; i < N; ++i) {
        if (t > stops[i].at) continue;
        const double span = stops[i].at - stops[i - 1].at;
        // Two stops at one position would divide by zero; the earlier colour is taken.
        const double w = span > 0.0 ? (t - stops[i - 1].at) / span : 0.0;
        const Rgb& a = stops[i - 1].colour;
        const Rgb& b = stops[i].colour;
        return {a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w};
    }
    return stops[N - 1].colour;
}

// One pixel as Cairo's RGB24 format stores it: a native 32-bit word with red in bits 16 to 23,
// green and blue below. A component of 0.5 becomes 127.5 and rounds to 128.
std::uint32_t packed(const Rgb& c) noexcept {
    auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return 0xFF000000u | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

void setColour(cairo_t* cr, const Rgb& c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// The pattern must take exactly one double. Text beyond 63 characters is cut.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// 500 gives "500" and 2000 gives "2k"; %g drops trailing zeros.
std::string frequencyLabel(double hz) { return hz >= 1000.0 ? format("%gk", hz / 1000.0) : format("%g", hz); }

// y is the baseline. alignX says which part of the text lies at x: 0 its start, 0.5 its middle, 1
// its end. The font must be set before the measuring, which depends on it.
void text(cairo_t* cr, double x, double y, const std::string& s, double size, const Rgb& colour, bool bold = false,
          double alignX = 0.0) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, s.c_str(), &extents);
    setColour(cr, colour);
    cairo_move_to(cr, x - alignX * extents.x_advance, y);
    cairo_show_text(cr, s.c_str());
}

// The loudest cell of both spectrograms, rounded up to 10 dB, tops both colour scales alike.
double spectrogramTopDb(const RenderComparison& comparison) {
    // Starting from silence gives a defined result for grids without a louder cell.
    float top = static_cast<float>(RenderComparison::silenceDb);
    for (const float v : comparison.before.powerDb) top = std::max(top, v);
    for (const float v : comparison.after.powerDb) top = std::max(top, v);
    // A loudest cell of -23.4 dB gives -20, and one of exactly -20 stays there.
    return std::ceil(top / 10.0) * 10.0;
}

// A grid painted cell for pixel; the bottom row of the picture is the grid's lowest frequency.
template <typename Colour>
void paintGrid(cairo_t* cr, const ReportLayout::Rect& rect, int columns, int rows, Colour&& colourAt) {
    // Colours one pixel per cell in an image of its own, then lets Cairo stretch that onto the
    // panel.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns, rows);
    // A line of the image may be longer in memory than its pixels, so lines are found by stride
    // and not by columns.
    const int stride = cairo_image_surface_get_stride(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    for (int y = 0; y < rows; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < columns; ++x) line[x] = colourAt(rows - 1 - y, x);
    }
    // Cairo must be told about pixels written behind its back before it uses the image again.
    cairo_surface_mark_dirty(image);
    cairo_save(cr);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(cr);
    cairo_translate(cr, rect.x, rect.y);
    cairo_scale(cr, static_cast<double>(rect.width) / columns, static_cast<double>(rect.height) / rows);
    cairo_set_source_surface(cr, image, 0, 0);
    // Without this, stretching would blend neighbouring cells.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

// In rising order: the axes stop at the first one above the highest frequency measured.
constexpr double frequencyTicksHz[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};

// A step of 1, 2 or 5 times a power of ten that cuts span into at most maxSteps.
double niceStep(double span, int maxSteps) {
    // A span of 7 in at most 4 steps needs 1.75 or more: the decade is 1, 1 is too small and 2 is
    // taken. A span of 1 needs 0.25, and 0.5 is the first to reach it. The span must be above zero
    // for the logarithm.
    const double rough = span / maxSteps;
    const double decade = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * decade >= rough) return m * decade;
    return 10.0 * decade;
}

// An axis title turned to run up beside a vertical axis, centred on it.
void verticalText(cairo_t* cr, double x, double centreY, const std::string& s, double size, const Rgb& colour) {
    cairo_save(cr);
    // Moves the origin to the anchor first, so the quarter turn happens around it and the text can
    // be placed at 0, 0.
    cairo_translate(cr, x, centreY);
    cairo_rotate(cr, -std::numbers::pi / 2.0);
    text(cr, 0.0, 0.0, s, size, colour, false, 0.5);
    cairo_restore(cr);
}

// The half pixel puts a one-pixel line on the middle of a pixel row, so it stays sharp. The line
// width is not set here: the panels call frame() first, which sets it to 1.
void horizontalGridLine(cairo_t* cr, const ReportLayout::Rect& rect, double y) {
    setColour(cr, gridLine, 0.10);
    cairo_move_to(cr, rect.x, std::round(y) + 0.5);
    cairo_line_to(cr, rect.x + rect.width, std::round(y) + 0.5);
    cairo_stroke(cr);
}

// The first step that gives at most 12 intervals: 100 s takes 10 s, since 5 s would give 20.
// Beyond two hours the step stays at 20 minutes however many labels result.
double niceTimeStep(double seconds) {
    for (const double step : {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0})
        if (seconds / step <= 12.0) return step;
    return 1200.0;
}

// Lies half a pixel outside the panel, so the line surrounds the cells without covering them. It
// leaves the line width at 1 for the grid lines and ticks that follow.
void frame(cairo_t* cr, const ReportLayout::Rect& rect) {
    setColour(cr, panelFrame);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, rect.x - 0.5, rect.y - 0.5, rect.width + 1.0, rect.height + 1.0);
    cairo_stroke(cr);
}

// Seconds below a panel, at a step that fits.
void timeAxis(cairo_t* cr, const ReportLayout::Rect& rect, double seconds) {
    // Nothing to label, and the positions below divide by the length.
    if (seconds <= 0.0) return;
    const double step = niceTimeStep(seconds);
    // The small allowance keeps the last label when the added steps come out a rounding error
    // above the end.
    for (double t = 0.0; t <= seconds + 1e-9; t += step) {
        const double x = rect.x + rect.width * t / seconds;
        setColour(cr, gridLine, 0.35);
        cairo_move_to(cr, std::round(x) + 0.5, rect.y + rect.height);
        cairo_line_to(cr, std::round(x) + 0.5, rect.y + rect.height + 4);
        cairo_stroke(cr);
        text(cr, x, rect.y + rect.height + 16, format(step < 1.0 ? "%.1f s" : "%.0f s", t), 11, dimText, false, 0.5);
    }
}

// Frequency on the left, time below, faint lines across.
void spectrogramAxes(cairo_t* cr, const ReportLayout::Rect& rect, const RenderComparison& comparison,
                     const std::string& title) {
    // Comes first for the line width that the grid lines and ticks below depend on.
    frame(cr, rect);
    text(cr, rect.x, rect.y - 8, title, 13, textColour, true);
    for (const double hz : frequencyTicksHz) {
        if (hz > comparison.highestHz) break;
        // Rows count from the bottom and y from the top, hence the 1 minus. Passing the panel's
        // height as the row count puts the result in pixels.
        const double y = rect.y + rect.height * (1.0 - comparison.rowOfFrequency(hz, rect.height) / rect.height);
        if (hz > frequencyTicksHz[0]) horizontalGridLine(cr, rect, y);
        // The lowest label sits on the panel's bottom edge, raised to stay clear of the time labels.
        text(cr, rect.x - 8, std::min(y + 4, rect.y + rect.height - 1.0), frequencyLabel(hz), 11, dimText, false, 1.0);
    }
    verticalText(cr, rect.x - 52, rect.y + rect.height / 2.0, "frequency, Hz", 11, dimText);
    timeAxis(cr, rect, comparison.seconds());
}

// A signed level for an axis: "+6", "-1.5", and a plain "0" rather than "+0".
std::string signedDbLabel(double db, double step) {
    // Adding up steps can leave a residue next to zero, which would print as "+0" or "-0".
    if (std::abs(db) < 1e-9) return "0";
    return format(step < 1.0 ? "%+.1f" : "%+.0f", db);
}

// name is not owned; the panels pass string literals.
struct LegendEntry {
    const char* name;
    Rgb colour;
    bool filled; // a swatch for an area, else a line
};

// A panel's legend in one row on its title line, ending at the panel's right edge, clear of the curves.
template <std::size_t N>
void legend(cairo_t* cr, const ReportLayout::Rect& rect, const std::array<LegendEntry, N>& entries) {
    // Set here although text() sets it again, because the widths are measured before text() is
    // called. Both must use the same face and size, or the swatches drift from their names.
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    constexpr double swatch = 24, gap = 8, spacing = 22;
    double x = rect.x + rect.width;
    // Works from the last entry leftwards, starting at the panel's right edge, so the entries read
    // in the order given and the first one ends up wherever the widths put it.
    for (std::size_t i = N; i-- > 0;) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, entries[i].name, &extents);
        x -= extents.x_advance;
        const double y = rect.y - 8;
        text(cr, x, y, entries[i].name, 12, textColour);
        x -= gap + swatch;
        if (entries[i].filled) {
            setColour(cr, entries[i].colour, 0.55);
            cairo_rectangle(cr, x, y - 9, swatch, 9);
            cairo_fill(cr);
        } else {
            setColour(cr, entries[i].colour);
            cairo_set_line_width(cr, 2.0);
            cairo_move_to(cr, x, y - 4);
            cairo_line_to(cr, x + swatch, y - 4);
            cairo_stroke(cr);
        }
        x -= spacing;
    }
}

// A line through the finite values, broken where there is none.
template <typename X, typename Y>
void brokenLine(cairo_t* cr, const std::vector<double>& values, X&& xOf, Y&& yOf) {
    bool drawing = false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i])) {
            drawing = false;
            continue;
        }
        const double x = xOf(static_cast<int>(i)), y = yOf(values[i]);
        if (drawing)
            cairo_line_to(cr, x, y);
        else
            cairo_move_to(cr, x, y);
        drawing = true;
    }
}

// Drawn from the same stops as its panel, so bar and cells cannot disagree. The panel must be more
// than one pixel high.
template <std::size_t N>
void colourBar(cairo_t* cr, const ReportLayout::Rect& panel, const std::array<ColourStop, N>& stops, double lowDb,
               double highDb, double labelStep, bool signedLabels) {
    const double x = panel.x + panel.width + 18;
    const double width = 14;
    for (int y = 0; y < panel.height; ++y) {
        // Dividing by height - 1 makes the top line exactly 1 and the bottom line exactly 0.
        setColour(cr, lookUp(stops, 1.0 - static_cast<double>(y) / (panel.height - 1)));
        cairo_rectangle(cr, x, panel.y + y, width, 1);
        cairo_fill(cr);
    }
    frame(cr, {static_cast<int>(x), panel.y, static_cast<int>(width), panel.height});
    // Labels on whole steps from 0, so a scale that does not start on a step still shows 0 dB.
    for (double db = std::ceil(lowDb / labelStep - 1e-9) * labelStep; db <= highDb + 1e-9; db += labelStep) {
        // On a scale from -3 to 12 dB, 0 dB lies a fifth of the way up, where differenceStops()
        // puts its dark stop.
        const double y = panel.y + panel.height * (1.0 - (db - lowDb) / (highDb - lowDb));
        const std::string label = signedLabels ? signedDbLabel(db, labelStep) : format("%.0f", db);
        text(cr, x + width + 6, y + 4, label + " dB", 11, dimText);
    }
}

// Two curves against one level axis: the whole band filled, the deepest cell as a line.
void removedLevelLane(cairo_t* cr, const ReportLayout::Rect& rect, const RenderComparison& comparison,
                      const RemovedLevels& levels) {
    // Sets the line width for the grid lines and the time axis.
    frame(cr, rect);
    text(cr, rect.x, rect.y - 8, "Level removed over time", 13, textColour, true);
    double low = 0.0, high = 1.0; // a render that changed nothing still gets a readable 0..1 dB axis
    for (const auto* series : {&levels.wholeBandDb, &levels.deepestCellDb})
        for (const double v : *series)
            if (std::isfinite(v)) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
    // Both bounds are then moved to whole steps. Values from -0.05 to 7 dB give a step of 2; -0.05
    // is less than a tenth of a step below 0, so low becomes 0, and high becomes 8.
    const double step = niceStep(high - low, 4);
    // A sliver below 0 (a cell's noise) does not open a whole step of axis below the line.
    low = std::floor(low / step + 0.1) * step;
    // The tiny deduction keeps a maximum that lies on a step from gaining another step through
    // rounding.
    high = std::ceil(high / step - 1e-9) * step;
    // Cannot divide by zero: low starts at 0 and can only fall, high starts at 1 and can only
    // rise.
    auto yOf = [&](double db) { return rect.y + rect.height * (high - db) / (high - low); };
    for (double db = low; db <= high + 1e-9; db += step) {
        horizontalGridLine(cr, rect, yOf(db));
        text(cr, rect.x - 8, yOf(db) + 4, signedDbLabel(db, step), 11, dimText, false, 1.0);
    }
    verticalText(cr, rect.x - 52, rect.y + rect.height / 2.0, "removed, dB", 11, dimText);
    timeAxis(cr, rect, comparison.seconds());

    const int columns = static_cast<int>(levels.wholeBandDb.size());
    // The middle of column i, so the curves line up with the spectrogram columns above them.
    auto xOf = [&](int i) { return rect.x + rect.width * (i + 0.5) / columns; };
    // Values slightly below the lowest step are drawn outside the panel and need cutting off.
    cairo_save(cr);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(cr);
    // Quiet columns leave gaps rather than a line drawn through what was not measured.
    for (int i = 0; i < columns;) {
        if (!std::isfinite(levels.wholeBandDb[static_cast<std::size_t>(i)])) {
            ++i;
            continue;
        }
        // A run of measured columns becomes one closed area: up from the 0 dB line, along the
        // values and back down. The inner loop passes at least this column, so the outer one moves
        // on.
        const int first = i;
        cairo_move_to(cr, xOf(first), yOf(0.0));
        for (; i < columns && std::isfinite(levels.wholeBandDb[static_cast<std::size_t>(i)]); ++i)
            cairo_line_to(cr, xOf(i), yOf(levels.wholeBandDb[static_cast<std::size_t>(i)]));
        // i already stands one past the run, so its last column is i - 1.
        cairo_line_to(cr, xOf(i - 1), yOf(0.0));
        cairo_close_path(cr);
        setColour(cr, afterColour, 0.55);
        cairo_fill(cr);
    }
    setColour(cr, removedColour);
    cairo_set_line_width(cr, 1.0);
    brokenLine(cr, levels.deepestCellDb, xOf, yOf);
    cairo_stroke(cr);
    // The 0 dB line goes on after the fill and the curve, which would hide it otherwise.
    setColour(cr, gridLine, 0.35);
    cairo_move_to(cr, rect.x, std::round(yOf(0.0)) + 0.5);
    cairo_line_to(cr, rect.x + rect.width, std::round(yOf(0.0)) + 0.5);
    cairo_stroke(cr);
    cairo_restore(cr);

    // An empty lane could be taken for a failed drawing, so it says why there is no curve.
    if (levels.nothingRemoved())
        text(cr, rect.x + rect.width / 2.0, rect.y + rect.height / 2.0,
             "nothing was removed: no frequency changed by 0.01 dB at any time", 14, textColour, false, 0.5);
    // Drawn last, since it leaves a wider line behind.
    legend(cr, rect, std::array<LegendEntry, 2>{{{"whole band", afterColour, true},
                                                 {"deepest cut of any frequency", removedColour, false}}});
}

// Draws two axes over one set of frequencies: the levels of input and output read on the left,
// their difference in its own range on the right.
void spectraPanel(cairo_t* cr, const ReportLayout::Rect& rect, const RenderComparison& comparison) {
    frame(cr, rect);
    text(cr, rect.x, rect.y - 8, "Long-term spectrum", 13, textColour, true);
    const auto& before = comparison.longTermBeforeDb;
    const auto& after = comparison.longTermAfterDb;
    // Leaves an empty titled frame; the positions below divide by the number of points.
    if (before.empty()) return;
    double top = RenderComparison::silenceDb;
    for (const double v : before) top = std::max(top, v);
    for (const double v : after) top = std::max(top, v);
    top = std::ceil(top / 10.0) * 10.0;
    const double rangeDb = 80.0;
    // Levels under the range run along the bottom edge instead of leaving the panel. With the top
    // at -20 dB the bottom is -100, and -60 lies halfway.
    auto yOf = [&](double db) { return rect.y + rect.height * std::clamp((top - db) / rangeDb, 0.0, 1.0); };
    const int points = static_cast<int>(before.size());
    auto xOf = [&](int i) { return rect.x + rect.width * (i + 0.5) / points; };

    for (double db = top; db >= top - rangeDb - 1e-9; db -= 20.0) {
        horizontalGridLine(cr, rect, yOf(db));
        text(cr, rect.x - 8, yOf(db) + 4, format("%.0f", db), 11, dimText, false, 1.0);
    }
    verticalText(cr, rect.x - 52, rect.y + rect.height / 2.0, "level, dB", 11, dimText);
    text(cr, rect.x + rect.width / 2.0, rect.y + rect.height + 34, "frequency, Hz", 11, dimText, false, 0.5);
    for (const double hz : frequencyTicksHz) {
        if (hz > comparison.highestHz) break;
        // Asks for the position among as many rows as there are points, so the ticks match the
        // curves.
        const double x = rect.x + rect.width * comparison.rowOfFrequency(hz, points) / points;
        setColour(cr, gridLine, 0.10);
        cairo_move_to(cr, std::round(x) + 0.5, rect.y);
        cairo_line_to(cr, std::round(x) + 0.5, rect.y + rect.height);
        cairo_stroke(cr);
        text(cr, x, rect.y + rect.height + 16, frequencyLabel(hz), 11, dimText, false, 0.5);
    }

    // What was removed, on its own axis at the right: rows the input leaves below the panel are left out.
    std::vector<double> removed(before.size(), std::nan(""));
    // Starting at 0 and 1 keeps the zero line on the axis and the range above nothing when input
    // and output are equal.
    double low = 0.0, high = 1.0;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] >= top - rangeDb) {
            removed[i] = before[i] - after[i];
            low = std::min(low, removed[i]);
            high = std::max(high, removed[i]);
        }
    // Rounded to whole steps as in removedLevelLane(), where a sliver below 0 opens no step
    // either.
    const double step = niceStep(high - low, 5);
    low = std::floor(low / step + 0.1) * step;
    high = std::ceil(high / step - 1e-9) * step;
    auto yOfRemoved = [&](double db) { return rect.y + rect.height * (high - db) / (high - low); };
    for (double db = low; db <= high + 1e-9; db += step)
        text(cr, rect.x + rect.width + 8, yOfRemoved(db) + 4, signedDbLabel(db, step), 11, removedColour);
    verticalText(cr, rect.x + rect.width + 62, rect.y + rect.height / 2.0, "removed, dB", 11, removedColour);

    cairo_save(cr);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(cr);
    // Sharp peaks would otherwise grow spikes at their corners.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The input goes first and wider, so where both curves coincide it still shows as an edge
    // around the output.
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
    // The zero of the right-hand axis; it has no fixed relation to the levels on the left.
    setColour(cr, removedColour, 0.5);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, rect.x, std::round(yOfRemoved(0.0)) + 0.5);
    cairo_line_to(cr, rect.x + rect.width, std::round(yOfRemoved(0.0)) + 0.5);
    cairo_stroke(cr);
    setColour(cr, removedColour);
    cairo_set_line_width(cr, 1.5);
    // Rows left as NaN above become gaps.
    brokenLine(cr, removed, xOf, yOfRemoved);
    cairo_stroke(cr);
    cairo_restore(cr);

    legend(cr, rect, std::array<LegendEntry, 3>{{{"input", beforeColour, false},
                                                 {"output", afterColour, false},
                                                 {"removed (input minus output)", removedColour, false}}});
}

std::string levelsText(const char* label, const SignalLevels& levels) {
    char line[96];
    std::snprintf(line, sizeof line, "%s peak %.1f dBFS, RMS %.1f dBFS", label, levels.peakDb, levels.rmsDb);
    return line;
}

// Cells at or under this level in the input say nothing about what changed.
double quietCellDb(double spectrogramTopDb) { return spectrogramTopDb - ReportLayout::spectrogramRangeDb + 10.0; }

} // namespace

// Fits the colour range to the render: gathers the change of the cells loud enough to judge, trims
// the extremes, and rounds both ends up to 3 dB. A cell that lost level counts as positive.
// Without a loud enough cell the default scale is returned.
DifferenceScale DifferenceScale::of(const RenderComparison& comparison, double quietDb) {
    std::vector<float> removed;
    removed.reserve(comparison.before.powerDb.size());
    for (std::size_t i = 0; i < comparison.before.powerDb.size(); ++i)
        if (comparison.before.powerDb[i] >= quietDb)
            removed.push_back(comparison.before.powerDb[i] - comparison.after.powerDb[i]);
    DifferenceScale scale;
    if (removed.empty()) return scale;
    // One cell in a thousand on either side may run past the scale's ends.
    const auto quantile = [&](double q) {
        // Of 2000 cells, 0.999 picks index 1997, which leaves two larger ones, and 0.001 picks
        // index 1, which leaves one smaller.
        const auto at = removed.begin() + static_cast<std::ptrdiff_t>(q * static_cast<double>(removed.size() - 1));
        // Puts just this one element in its sorted place, which is cheaper than sorting. It
        // reorders the list, which is harmless as the cells' positions are no longer needed.
        std::nth_element(removed.begin(), at, removed.end());
        return static_cast<double>(*at);
    };
    constexpr double stepDb = 3.0;
    constexpr double widestDb = 60.0; // an output that fell silent would otherwise stretch the scale to 200 dB
    // 7.2 dB becomes 9, and a value below least becomes least. least must not exceed the widest
    // value, or clamp has no defined result.
    const auto roundedUp = [&](double db, double least) {
        return std::clamp(std::ceil(db / stepDb - 1e-9) * stepDb, least, widestDb);
    };
    // The scale's defaults serve as the least for each end, so they must be read before they are
    // overwritten, as they are in these two lines.
    scale.mostRemovedDb = roundedUp(quantile(0.999), scale.mostRemovedDb);
    // Added level is a negative change, hence the sign: a quantile of -4 dB gives 4, rounded up to
    // 6.
    scale.mostAddedDb = roundedUp(-quantile(0.001), scale.mostAddedDb);
    return scale;
}

// Works column by column, one moment at a time. The band's figure compares total power in and out,
// the deepest cut looks at single cells, and the largest change is kept over the whole picture.
RemovedLevels RemovedLevels::of(const RenderComparison& comparison, double quietDb) {
    const SpectrumGrid& before = comparison.before;
    const SpectrumGrid& after = comparison.after;
    // Rows hold mean power per bin; a row's share of the whole band is that times its width.
    std::vector<double> rowWidthHz(static_cast<std::size_t>(before.rows));
    // Row r reaches from the frequency at r to that at r + 1, so the last row ends at the top of
    // the band.
    for (int r = 0; r < before.rows; ++r)
        rowWidthHz[static_cast<std::size_t>(r)] =
            comparison.frequencyAtRow(r + 1, before.rows) - comparison.frequencyAtRow(r, before.rows);
    RemovedLevels levels;
    // NaN marks a column with nothing to say; the lane leaves a gap there.
    levels.wholeBandDb.assign(static_cast<std::size_t>(before.columns), std::nan(""));
    levels.deepestCellDb.assign(static_cast<std::size_t>(before.columns), std::nan(""));
    for (int c = 0; c < before.columns; ++c) {
        double in = 0.0, out = 0.0, deepest = -std::numeric_limits<double>::infinity();
        bool heard = false;
        // Decibels cannot be added, so each cell goes back to power first: -20 dB counts as 0.01.
        // Quiet cells are part of both sums, but not of the deepest cut or the largest change.
        for (int r = 0; r < before.rows; ++r) {
            const double width = rowWidthHz[static_cast<std::size_t>(r)];
            in += width * std::pow(10.0, before.at(r, c) / 10.0);
            out += width * std::pow(10.0, after.at(r, c) / 10.0);
            if (before.at(r, c) >= quietDb) {
                heard = true;
                const double removed = before.at(r, c) - after.at(r, c);
                deepest = std::max(deepest, removed);
                // Takes the size of the change without its sign, so a boost counts as much as a
                // cut. deepest keeps the sign and is negative in a column where all audible cells
                // were raised.
                levels.largestChangeDb = std::max(levels.largestChangeDb, std::abs(removed));
            }
        }
        if (!heard) continue;
        // Four times the power in as out gives about 6 dB removed. The lower bound keeps the
        // result finite when the output holds no power.
        levels.wholeBandDb[static_cast<std::size_t>(c)] = 10.0 * std::log10(in / std::max(out, 1e-30));
        levels.deepestCellDb[static_cast<std::size_t>(c)] = deepest;
    }
    return levels;
}

// Returns false with a message if the grids do not fit or the file cannot be written.
bool writeRenderReport(const std::string& path, const RenderComparison& comparison, const ReportCaption& caption,
                       std::string& error) {
    using L = ReportLayout;
    // The painting below walks the grids by the panel's size, so grids of another size would be
    // read out of bounds.
    if (comparison.before.columns != L::panelWidth || comparison.before.rows != L::panelHeight ||
        comparison.after.columns != L::panelWidth || comparison.after.rows != L::panelHeight) {
        error = "the comparison was measured for another picture size";
        return false;
    }
    const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, L::width, L::height), cairo_surface_destroy);
    // Declared after the surface, so it is destroyed before it.
    const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
    cairo_t* cr = context.get();
    setColour(cr, background);
    cairo_paint(cr);

    // Caption: what was rendered, through what, and the levels.
    text(cr, L::panelLeft, 34, caption.inputName, 20, textColour, true);
    // Longer details are cut to fit.
    char details[256];
    std::snprintf(details, sizeof details, "%s  \xC2\xB7  %s  \xC2\xB7  %d Hz, %d channel%s, %.1f s  \xC2\xB7  latency %.1f ms",
                  caption.pluginName.c_str(), caption.settingsText.c_str(), comparison.sampleRate, comparison.channels,
                  comparison.channels == 1 ? "" : "s", comparison.seconds(), caption.latencyMs);
    text(cr, L::panelLeft, 58, details, 13, dimText);
    text(cr, L::panelLeft + L::panelWidth, 34, levelsText("in ", comparison.inputLevels), 12, dimText, false, 1.0);
    text(cr, L::panelLeft + L::panelWidth, 52, levelsText("out", comparison.outputLevels), 12, dimText, false, 1.0);

    // One scale for both spectrograms, so the same colour means the same level in either.
    const double top = spectrogramTopDb(comparison);
    const double bottom = top - L::spectrogramRangeDb;
    auto spectrogram = [&](const SpectrumGrid& grid) {
        // Holds the grid by reference, which is fine as the grids belong to comparison and outlive
        // the painting.
        return [&grid, top, bottom](int row, int column) {
            // The top of the range maps to 1, and levels at or below its bottom take the darkest
            // colour.
            return packed(lookUp(spectrogramStops, (grid.at(row, column) - bottom) / (top - bottom)));
        };
    };
    paintGrid(cr, L::input, L::panelWidth, L::panelHeight, spectrogram(comparison.before));
    paintGrid(cr, L::output, L::panelWidth, L::panelHeight, spectrogram(comparison.after));
    // What was removed: input over output, on a scale read from the render.
    const double quietDb = quietCellDb(top);
    // The same threshold goes into the scale, the mask and the removed levels, so a cell that is
    // masked in the map does not shape the scale or the deepest cut either.
    const DifferenceScale scale = DifferenceScale::of(comparison, quietDb);
    const auto stops = differenceStops(scale);
    const double span = scale.mostAddedDb + scale.mostRemovedDb;
    paintGrid(cr, L::difference, L::panelWidth, L::panelHeight, [&](int row, int column) {
        const double in = comparison.before.at(row, column);
        if (in < quietDb) return packed(maskedColour);
        const double removed = in - comparison.after.at(row, column);
        // Shifts the change so that the most added level is 0. With 3 dB added and 12 removed, an
        // unchanged cell gives 3 / 15 = 0.2, the dark stop, and a cut of 4.5 dB gives 0.5.
        return packed(lookUp(stops, (removed + scale.mostAddedDb) / span));
    });

    // Follows the grids, because the grid lines have to lie on top of the cells.
    spectrogramAxes(cr, L::input, comparison, "Input");
    spectrogramAxes(cr, L::output, comparison, "Output");
    char differenceTitle[128];
    std::snprintf(differenceTitle, sizeof differenceTitle,
                  "Removed (input minus output), colour scale %+.0f to %+.0f dB from this render", -scale.mostAddedDb,
                  scale.mostRemovedDb);
    spectrogramAxes(cr, L::difference, comparison, differenceTitle);
    colourBar(cr, L::input, spectrogramStops, bottom, top, 30.0, false);
    colourBar(cr, L::output, spectrogramStops, bottom, top, 30.0, false);
    // Widens the label step with the scale, in multiples of 3 dB: a span of 15 dB gets a label
    // each 3 dB, one of 66 dB each 9.
    colourBar(cr, L::difference, stops, -scale.mostAddedDb, scale.mostRemovedDb, 3.0 * std::ceil(span / 30.0),
              true);
    removedLevelLane(cr, L::removedLevel, comparison, RemovedLevels::of(comparison, quietDb));
    spectraPanel(cr, L::spectra, comparison);

    // Finishes pending drawing before the pixels are written out.
    cairo_surface_flush(surface.get());
    // Cairo carries a failed surface through the drawing calls as a status, so a picture that
    // could not be allocated is reported here too.
    if (const cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
        status != CAIRO_STATUS_SUCCESS) {
        error = path + ": cannot be written: " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

} // namespace tovin::render
