/*
 * Turns a fixed table of path strings into stroked lettering. The strings are parsed once, into an
 * array that runs parallel to the table, so one index gives both a character's advance and its
 * finished path. To draw, the text is measured, a single transform is built from that width, and
 * the glyphs are stroked one after another while the canvas moves along by their advances.
 * Characters without a glyph are skipped in measuring and drawing alike, which keeps the text
 * centred.
 */
#include "editor/GlyphText.h"

#include <charconv>
#include <cmath>

namespace tovin {

namespace {

// An entry's position is also its index in paths_, and the length 21 is repeated in the header, so
// a new glyph means changing both. One string that does not parse makes create() fail for the
// whole set.
constexpr std::array<GlyphText::Glyph, 21> table{{
    {'A', 9.6, "M.9 11.6 4.45 1.1H5.25L8.8 11.6 M2.3 8H7.45"},
    {'u', 7.7, "M1 4.4V9.3Q1 11.6 3.1 11.6Q5 11.6 6.05 10.15 M6.2 4.4V11.4"},
    {'t', 5.7, "M2.35 1.7V9.85Q2.35 11.65 4.8 11.25 M.4 4.5H4.75"},
    {'o', 7.7,
     "M3.35 4.35H4.4Q6.5 4.35 6.5 6.8V8.95Q6.5 11.5 4.3 11.5H3.25Q1.05 11.5 1.05 9.05V6.9Q1.05 4.35 3.35 4.35Z"},
    {'+', 8.1, "M1 7H6.9 M3.95 4.1V9.9"},
    {'-', 8.1, "M1 7H6.9"},
    {'0', 8.1, "M3 1H5.1Q7 1.75 7 3.5V9.1Q7 11.2 5.05 11.6H3Q1 11.2 1 9.2V3.6Q1 1.7 3 1Z"},
    {'1', 6.0, "M1.1 3.2 3.35 1.05H3.85V11.5 M1.2 11.5H5.5"},
    {'2', 8.1, "M1 3.2Q1.05 1 3.25 1H4.85Q7 1.2 7 3.35Q7 4.65 5.7 5.85L1 10.85V11.5H7.1"},
    {'3', 8.1, "M1.1 1.1H6.9V1.6L3.5 5.7H4.5Q7 5.7 7 8.35V9Q7 11.5 4.6 11.5H3Q1.1 11.5 1 9.8"},
    {'4', 8.5, "M6 11.6V.9H5.45L.9 8.25H7.75"},
    {'5', 8.1, "M6.9 1.1H1.3V5.65H4.6Q7 5.65 7 8.1V9.05Q7 11.5 4.7 11.5H3Q1.2 11.5 1 9.85"},
    {'6', 8.1,
     "M6.7 1.2H4.7Q1.1 1.2 1.1 5.4V9Q1.1 11.5 3.4 11.5H4.6Q7 11.5 7 8.9V8Q7 5.65 4.65 5.65H3.5Q1.1 5.65 1.1 8"},
    {'7', 8.1, "M1 1.1H7.1V1.7L2.9 11.6 M2.5 6.1H6"},
    {'8', 8.1,
     "M3.25 1H4.8Q6.9 1 6.9 3.2V3.7Q6.9 5.8 4.7 5.8H3.4Q1.15 5.8 1.15 3.7V3.2Q1.15 1 3.25 1Z M3.35 5.8H4.7Q7 5.8 7 "
     "8.15V9.1Q7 11.5 4.7 11.5H3.3Q1 11.5 1 9.1V8.15Q1 5.8 3.35 5.8Z"},
    {'9', 8.1,
     "M1.3 11.4H3.3Q6.9 11.4 6.9 7.2V3.5Q6.9 1 4.6 1H3.4Q1 1 1 3.6V4.5Q1 6.85 3.35 6.85H4.5Q6.9 6.85 6.9 4.5"},
    {'.', 3.2, "M1.35 11.3H1.45"},
    {'O', 9.0, "M3.15 1H5.75L7.8 2.8V9.85L5.75 11.6H3.05L1 9.8V2.85Z"},
    {'N', 9.1, "M1.05 11.55V1.1H1.6L7.85 11.5H8.15V1.05"},
    {'F', 7.7, "M1.2 11.6V1.05H6.9 M1.2 6.05H5.85"},
    {'%', 10.0, "M1.3 11.5 8.7 1 M2.3 1H3.2V3.5H1.3V1Z M7.7 9H8.6V11.5H6.7V9Z"},
}};

bool isSeparator(char c) noexcept { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; }
// A leading plus is not a number here, so "+5" ends up in the command switch and is refused.
bool startsNumber(char c) noexcept { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// Reads the path left to right; a command letter is followed by one or more groups of numbers.
class PathReader {
public:
    explicit PathReader(std::string_view text) : text_(text) {}

    // For "M1 7H6.9" the passes are: letter M, pair 1 7 (a move), letter H, number 6.9 (a line to
    // 6.9, 7), end of text. That makes five steps. The path is moved out at the end, so a reader
    // serves one call only.
    std::optional<Path> read() {
        char command = 0; // 0: a command letter is needed next
        int groupsOfCommand = 0;
        for (;;) {
            skipSeparators();
            if (++steps_ > GlyphText::maxParseSteps) return std::nullopt;
            if (atEnd()) break;
            const char c = text_[position_];
            if (startsNumber(c)) {
                if (command == 0) return std::nullopt;
                if (!group(command)) return std::nullopt;
                ++groupsOfCommand;
                if (command == 'M') command = 'L'; // further pairs after a move are lines
                // Skips the reset below, which would lose the count of groups just read.
                continue;
            }
            // A letter ends the previous command, which must have had its numbers.
            if (command != 0 && command != 'Z' && groupsOfCommand == 0) return std::nullopt;
            ++position_;
            switch (c) {
            case 'M':
            case 'L':
            case 'H':
            case 'V':
            case 'Q': command = c; break;
            case 'Z':
                if (!path_.hasCurrentPoint()) return std::nullopt;
                path_.close();
                // Numbers straight after a close are refused; a new letter has to come first.
                command = 0;
                break;
            default: return std::nullopt;
            }
            groupsOfCommand = 0;
        }
        // The check inside the loop runs only when another letter follows, so a last command
        // without numbers, as in "M1 2L", has to be caught here.
        if (command != 0 && groupsOfCommand == 0) return std::nullopt;
        // Blank text is malformed too, not an empty drawing.
        if (path_.empty()) return std::nullopt;
        return std::move(path_);
    }

private:
    bool atEnd() const noexcept { return position_ >= text_.size(); }

    void skipSeparators() noexcept {
        while (!atEnd() && isSeparator(text_[position_])) ++position_;
    }

    // Takes the longest number at the position, so compact text needs no separators: "1-2" gives 1
    // and then -2.
    bool number(double& value) {
        skipSeparators();
        if (atEnd() || !startsNumber(text_[position_])) return false;
        const char* first = text_.data() + position_;
        const char* last = text_.data() + text_.size();
        // from_chars ignores the locale, so the decimal sign is a point on every system.
        const auto [stop, error] = std::from_chars(first, last, value, std::chars_format::general);
        // "-inf" gets past the first-character test and from_chars accepts it, hence the check for
        // a finite value.
        if (error != std::errc{} || stop == first || !std::isfinite(value)) return false;
        position_ += static_cast<std::size_t>(stop - first);
        return true;
    }

    // Lines and curves continue from the current point; after a close that is the figure's start.
    bool ensureFigure() {
        if (path_.hasCurrentPoint()) return true;
        if (path_.empty()) return false; // nothing to draw from before the first move
        const PointF start = path_.currentPoint();
        path_.moveTo(start.x, start.y);
        return true;
    }

    // Reads exactly one group of absolute coordinates. The numbers are read before ensureFigure(),
    // and that runs before currentPoint() is used, because H, V and Q build on a valid start. A
    // failure may leave path_ half built, which is harmless because read() then returns nothing.
    bool group(char command) {
        double a = 0, b = 0, c = 0, d = 0;
        switch (command) {
        case 'M':
            if (!number(a) || !number(b)) return false;
            path_.moveTo(a, b);
            return true;
        case 'L':
            if (!number(a) || !number(b) || !ensureFigure()) return false;
            path_.lineTo(a, b);
            return true;
        case 'H':
            if (!number(a) || !ensureFigure()) return false;
            path_.lineTo(a, path_.currentPoint().y);
            return true;
        case 'V':
            if (!number(a) || !ensureFigure()) return false;
            path_.lineTo(path_.currentPoint().x, a);
            return true;
        case 'Q': {
            if (!number(a) || !number(b) || !number(c) || !number(d) || !ensureFigure()) return false;
            // Each inner control point lies two thirds of the way from an end point to the
            // quadratic's control point. From (0, 0) with control (3, 3) and end (6, 0), they are
            // (2, 2) and (4, 2).
            const PointF p0 = path_.currentPoint();
            // The quadratic as the cubic that traces the same curve.
            path_.cubicTo(p0.x + 2.0 / 3.0 * (a - p0.x), p0.y + 2.0 / 3.0 * (b - p0.y), c + 2.0 / 3.0 * (a - c),
                          d + 2.0 / 3.0 * (b - d), c, d);
            return true;
        }
        // Not reached from read(), which passes on only the five letters above.
        default: return false;
        }
    }

    // A view, not a copy: the characters must outlive the reader.
    std::string_view text_;
    std::size_t position_ = 0;
    int steps_ = 0;
    Path path_;
};

} // namespace

const std::array<GlyphText::Glyph, 21>& GlyphText::glyphs() noexcept { return table; }

std::optional<Path> GlyphText::parse(std::string_view path) { return PathReader(path).read(); }

std::optional<GlyphText> GlyphText::create() {
    GlyphText text;
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::optional<Path> parsed = parse(table[i].path);
        if (!parsed) return std::nullopt;
        text.paths_[i] = std::move(*parsed);
    }
    return text;
}

// The first match wins and case counts. The result is -1 for a character without a glyph, so
// callers test the sign before they cast it to an index.
int GlyphText::indexOf(char character) noexcept {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].character == character) return static_cast<int>(i);
    return -1;
}

// For "10" in valueStyle this is 6.0 + 8.1 + 0.55 = 14.65. Neither the scale nor the lean of the
// slant is included.
double GlyphText::layoutWidth(std::string_view text, const Style& style) noexcept {
    int count = 0;
    double width = 0.0;
    for (char c : text) {
        const int index = indexOf(c);
        if (index < 0) continue;
        width += table[static_cast<std::size_t>(index)].advance;
        ++count;
    }
    // Spacing goes between glyphs only. Without the test, text with no known glyph would get a
    // negative width.
    if (count > 1) width += (count - 1) * style.letterSpacing;
    return width;
}

// Maps a glyph point to x' = s * x - slant * s * y + originX and y' = s * y + originY. For "10" in
// valueStyle, originX is centreX - 14.65 * 1.1 / 2 + 1.1 = centreX - 6.9575 and originY is centreY
// - 6.6, so glyph y 6 lands on centreY.
Matrix GlyphText::layoutTransform(std::string_view text, double centreX, double centreY, const Style& style) noexcept {
    const double s = style.scale;
    const double originX = centreX - layoutWidth(text, style) * s / 2.0 + style.extraOffsetX;
    const double originY = centreY - centreLine * s;
    return {s, 0.0, -style.slant * s, s, originX, originY};
}

void GlyphText::draw(Canvas& canvas, std::string_view text, double centreX, double centreY, const Style& style,
                     Argb color) const {
    const Pen pen{color, style.penWidth, LineCap::round, LineCap::round, LineJoin::round, DashStyle::solid};
    // The transform and the steps between glyphs add up on the canvas; save and restore keep them
    // from the caller's later drawing.
    canvas.save();
    canvas.transform(layoutTransform(text, centreX, centreY, style));
    for (char c : text) {
        const int index = indexOf(c);
        if (index < 0) continue;
        canvas.stroke(paths_[static_cast<std::size_t>(index)], pen);
        // The step is in glyph units because the transform already scales it. The spacing added
        // after the last glyph has no effect, since restore() drops it.
        canvas.translate(table[static_cast<std::size_t>(index)].advance + style.letterSpacing, 0.0);
    }
    canvas.restore();
}

} // namespace tovin
