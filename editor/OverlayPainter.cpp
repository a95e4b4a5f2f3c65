/*
 * Paints the header band and the help card from a ViewPaintState, using small shape and text
 * helpers that keep nothing between calls. paintHeader draws the band, the mark, an optional
 * warning and three buttons; paintMenu draws the card only while the menu is open and leaves its
 * lower part to updateSection. The update status decides both the card's height and what
 * updateSection puts in it, so menuHeight and updateSection have to change together. Within each
 * part the order of calls is the stacking order, with backgrounds before text.
 */
#include "editor/OverlayPainter.h"

#include <string>

namespace tovin {

namespace {

using updates::UpdateStatus;

constexpr Argb background = 0xff24292a;
constexpr Argb headerBorder = 0xff434c4d;
constexpr Argb buttonBorder = 0xff4d5a5a;
constexpr Argb faceIdle = 0xff252d2e;
constexpr Argb faceHovered = 0xff394546;
constexpr Argb facePressed = 0xff455253;
constexpr Argb glyphEnabled = 0xffd5dfdd;
constexpr Argb glyphDisabled = 0xff64706f;
constexpr Argb focusAndIcons = 0xffbac5c3;
// Not opaque, unlike the other colours in this list: alpha 0xcc is 204 of 255, so a fifth of what
// lies beneath shows through.
constexpr Argb menuShadow = 0xcc101616;
constexpr Argb menuBorder = 0xff596160;
constexpr Argb separator = 0xff525b5c;
constexpr Argb rowHovered = 0xff344041;
constexpr Argb primaryText = 0xffefece3;
constexpr Argb secondaryText = 0xffb5bfbd;
constexpr Argb downloadIdle = 0xff245260;
constexpr Argb downloadHovered = 0xff376773;
constexpr Argb downloadText = 0xfff5ffff;
constexpr Argb warningColour = 0xfff2b45a; // the lamp's amber, dimmed to sit in the header

constexpr double borderWidth = 0.8;
constexpr double glyphPenWidth = 1.25;
// From the card's top at 55 this reaches 187, about where the update row begins; menuHeight adds
// the rest.
constexpr double menuBaseHeight = 132.0;

// Hit codes as the logic reports them.
constexpr int codeHelp = 1, codeUserGuide = 2, codeReport = 3, codeUndo = 4, codeRedo = 5, codeCheck = 6,
              codeDownload = 7;

// Each corner is a quarter of a circle with diameter d, taken clockwise from the top left. For a
// 28 by 26 button with radius 4, d is 8 and the right-hand arcs start 20 units in from the left
// edge. The radius must not exceed half the shorter side, or the corners overlap. A null border
// gives a fill without an outline.
void roundedBox(Canvas& canvas, const RectF& r, Argb fill, const Argb* border, double radius) {
    Path path;
    if (radius > 0) {
        const double d = 2 * radius;
        path.arcTo({r.x, r.y, d, d}, 180, 90);
        path.arcTo({r.x + r.width - d, r.y, d, d}, 270, 90);
        path.arcTo({r.x + r.width - d, r.y + r.height - d, d, d}, 0, 90);
        path.arcTo({r.x, r.y + r.height - d, d, d}, 90, 90);
        path.close();
    } else {
        path.addRectangle(r);
    }
    canvas.fill(path, fill);
    if (border) canvas.stroke(path, Pen{*border, borderWidth});
}

void roundedBox(Canvas& canvas, const RectF& r, Argb fill, Argb border, double radius) {
    roundedBox(canvas, r, fill, &border, radius);
}

void filledBox(Canvas& canvas, const RectF& r, Argb fill, double radius) {
    roundedBox(canvas, r, fill, nullptr, radius);
}

void line(Canvas& canvas, double x1, double y1, double x2, double y2, Argb color, double width) {
    canvas.strokeLine({x1, y1}, {x2, y2}, Pen{color, width, LineCap::round, LineCap::round});
}

void text(Canvas& canvas, std::string_view s, const RectF& box, double size, Argb color, bool bold,
          bool ellipsis = false) {
    TextStyle style;
    style.sizePx = size;
    style.bold = bold;
    style.ellipsis = ellipsis;
    style.color = color;
    canvas.drawText(s, box, style);
}

// Three damped waves: a resonance settling, in the maker's colours.
void makersMark(Canvas& canvas) {
    constexpr Argb colours[] = {0xff5fd3de, 0xfff2cc5a, 0xffee7aa6};
    for (int i = 0; i < 3; ++i) {
        // The three waves lie at 21.8, 26 and 30.2, centred on the middle of the 52-unit header.
        const double y = 26.0 + (i - 1) * 4.2;
        Path wave;
        wave.moveTo(15.0, y);
        double x = 15.0, amplitude = 6.0 - i * 0.9;
        // Six half periods of 6.5 span the 39 units from 15 to 54 exactly, so the waves end
        // together at x = 54.
        const double halfPeriod = 6.5;
        for (int k = 0; k < 6 && x < 54.0; ++k) {
            const double sign = (k % 2 == 0) ? -1.0 : 1.0;
            const double x1 = std::min(x + halfPeriod, 54.0);
            const double span = x1 - x;
            // Both control points sit at the full amplitude, and such a cubic reaches three
            // quarters of it: the first swing of the top wave rises 4.5 units, not 6. Each later
            // swing has its control points at 0.62 of the height before.
            wave.cubicTo(x + span * 0.36, y + sign * amplitude, x1 - span * 0.36, y + sign * amplitude, x1, y);
            x = x1;
            amplitude *= 0.62;
        }
        canvas.stroke(wave, Pen{colours[i], 1.8, LineCap::round, LineCap::round, LineJoin::round});
    }
}

void helpGlyph(Canvas& canvas, double cx, Argb color) {
    const Pen pen{color, glyphPenWidth, LineCap::round, LineCap::round, LineJoin::round};
    canvas.strokeEllipse({cx - 6.4, 26.0 - 6.4, 12.8, 12.8}, pen);
    Path mark;
    mark.moveTo(cx - 2.3, 24.1);
    mark.cubicTo(cx - 2.3, 21.0, cx + 3.7, 21.5, cx + 2.1, 25.1);
    mark.cubicTo(cx + 1.6, 26.0, cx + 0.1, 26.1, cx + 0.1, 27.1);
    canvas.stroke(mark, pen);
    // The dot is centred on cx + 0.1, straight below the end of the hook.
    canvas.fillEllipse({cx - 0.6, 28.3, 1.4, 1.4}, color);
}

// d = +1 for Undo (the arrow points left), -1 for Redo.
void historyGlyph(Canvas& canvas, double cx, double d, Argb color) {
    const Pen pen{color, glyphPenWidth, LineCap::round, LineCap::round, LineJoin::round};
    Path arrow;
    // Shaft and both barbs start from the same tip. Every x offset is multiplied by d, so Redo is
    // the mirror image of Undo about cx, with its tip at cx + 6 and not cx - 6.
    arrow.moveTo(cx - 6 * d, 24.0);
    arrow.cubicTo(cx + 5 * d, 21.0, cx + 9 * d, 30.0, cx + 2 * d, 32.0);
    arrow.moveTo(cx - 6 * d, 24.0);
    arrow.lineTo(cx - 1.5 * d, 20.0);
    arrow.moveTo(cx - 6 * d, 24.0);
    arrow.lineTo(cx - 1.2 * d, 27.1);
    canvas.stroke(arrow, pen);
}

// The first matching look wins: pressed before hovered. Help looks pressed for as long as the menu
// is open and ignores pressedLookCode; the other two follow pressedLookCode even when disabled,
// while hovering shows only on an enabled button.
void button(Canvas& canvas, const ViewPaintState& state, int code, double left, bool enabled) {
    Argb face = faceIdle;
    if (code == codeHelp && state.menuOpen)
        face = facePressed;
    else if (state.pressedLookCode == code && code != codeHelp)
        face = facePressed;
    else if (enabled && state.hoverCode == code)
        face = faceHovered;
    roundedBox(canvas, {left, 13.0, 28.0, 26.0}, face, buttonBorder, 4.0);
    if (code != codeHelp && state.focusRingCode == code)
        canvas.strokeRect({left + 1.0, 14.0, 26.0, 24.0}, Pen{focusAndIcons, 1.0});
    const double cx = left + 14.0;
    const Argb glyph = enabled ? glyphEnabled : glyphDisabled;
    if (code == codeHelp)
        helpGlyph(canvas, cx, glyph);
    else
        historyGlyph(canvas, cx, code == codeUndo ? 1.0 : -1.0, glyph);
}

// Between the maker's mark and the buttons: the engine fell back to the dry signal lately.
void processingWarning(Canvas& canvas) {
    Path sign;
    sign.moveTo(80.0, 18.5);
    sign.lineTo(87.5, 32.0);
    sign.lineTo(72.5, 32.0);
    sign.close();
    canvas.stroke(sign, Pen{warningColour, 1.3, LineCap::round, LineCap::round, LineJoin::round});
    line(canvas, 80.0, 23.2, 80.0, 27.4, warningColour, 1.4);
    canvas.fillEllipse({79.3, 29.0, 1.4, 1.4}, warningColour);
    // The text box ends at 207, short of the Undo button at 214; longer text is cut with an
    // ellipsis.
    text(canvas, "Late: fell back to dry", {93.0, 13.0, 114.0, 26.0}, 10.5, warningColour, false, true);
}

void linkIcon(Canvas& canvas, double dy) {
    line(canvas, 282, 136 + dy, 291, 128 + dy, focusAndIcons, 1.0);
    line(canvas, 286, 128 + dy, 291, 128 + dy, focusAndIcons, 1.0);
    line(canvas, 291, 128 + dy, 291, 133 + dy, focusAndIcons, 1.0);
}

void updateSection(Canvas& canvas, const ViewPaintState& state) {
    const UpdateStatus status = state.updateStatus;
    const bool checking = status == UpdateStatus::checking;
    if (state.hoverCode == codeCheck && !checking) filledBox(canvas, {89, 186, 211, 29}, rowHovered, 4.0);
    if (checking)
        text(canvas, "Checking...", {97, 185, 195, 32}, 12.5, secondaryText, false, true);
    else
        text(canvas, "Check for updates", {97, 185, 195, 32}, 12.5, primaryText, false, true);

    // These are filled in only for a status that has a result to show; any other status returns
    // from the switch, leaving just the check row.
    Argb box = 0, colour = 0;
    std::string_view message;
    switch (status) {
    case UpdateStatus::available: box = 0xff133f49, colour = 0xff8de8f4, message = "A new version is available."; break;
    case UpdateStatus::upToDate: box = 0xff194b36, colour = 0xff8df1b6, message = "You're up to date."; break;
    case UpdateStatus::failed: box = 0xff453c29, colour = 0xffffdfad, message = "Could not check for updates."; break;
    default: return;
    }
    filledBox(canvas, {89, 219, 211, 25}, box, 4.0);
    text(canvas, message, {97, 217, 195, 29}, 11.7, colour, true, true);
    if (status == UpdateStatus::available) {
        filledBox(canvas, {89, 247, 211, 29}, state.hoverCode == codeDownload ? downloadHovered : downloadIdle, 4.0);
        text(canvas, "Download", {97, 246, 195, 32}, 12.5, downloadText, true, true);
    }
}

} // namespace

// Each height leaves 4 units below the last item. With the card's top at 55, an available update
// gives 132 + 93 = 225 and a bottom edge at 280, while the Download button ends at 276. The
// message box ends at 244 for a card ending at 248, and the check row at 215 for one ending at
// 219.
double OverlayPainter::menuHeight(UpdateStatus status) noexcept {
    switch (status) {
    case UpdateStatus::available: return menuBaseHeight + 93.0;
    case UpdateStatus::upToDate:
    case UpdateStatus::failed: return menuBaseHeight + 61.0;
    default: return menuBaseHeight + 32.0;
    }
}

void OverlayPainter::paintHeader(Canvas& canvas, const ViewPaintState& state) {
    canvas.setAntialias(true);
    // The half-unit inset keeps the 0.8-wide outline inside the 314 by 52 band: it runs from 0.1
    // to 313.9 across.
    roundedBox(canvas, {0.5, 0.5, 313.0, 51.0}, background, headerBorder, 0.0);
    makersMark(canvas);
    line(canvas, 63, 18, 63, 34, menuBorder, 1.0);
    if (state.processingWarning) processingWarning(canvas);
    button(canvas, state, codeUndo, 214.0, state.undoAvailable);
    button(canvas, state, codeRedo, 246.0, state.redoAvailable);
    button(canvas, state, codeHelp, 278.0, true);
}

void OverlayPainter::paintMenu(Canvas& canvas, const ViewPaintState& state) {
    if (!state.menuOpen) return;
    const double height = menuHeight(state.updateStatus);
    canvas.setAntialias(true);
    // Painted before the card, which covers all but a strip of 2 units on the right and 4 below.
    filledBox(canvas, {86, 58, 222, height + 1}, menuShadow, 8.0);
    roundedBox(canvas, {84, 55, 222, height}, background, menuBorder, 8.0);
    text(canvas, productLabel, {97, 65, 195, 24}, 14.0, primaryText, true);
    std::string versionLine = "Version ";
    versionLine += version;
    versionLine += "  \u00b7  VST3";
    text(canvas, versionLine, {97, 90, 195, 19}, 11.7, secondaryText, false);
    line(canvas, 94, 115, 295, 115, separator, 1.0);
    // The highlights go down before the row labels so that the text stays on top.
    if (state.hoverCode == codeUserGuide) filledBox(canvas, {89, 119, 211, 29}, rowHovered, 4.0);
    if (state.hoverCode == codeReport) filledBox(canvas, {89, 152, 211, 29}, rowHovered, 4.0);
    text(canvas, "User guide", {97, 119, 192, 29}, 12.5, primaryText, false);
    text(canvas, "Report an issue...", {97, 152, 192, 29}, 12.5, primaryText, false);
    linkIcon(canvas, 0.0);
    // The second row sits 33 units below the first, at 152 against 119, and its icon moves by the
    // same amount.
    linkIcon(canvas, 33.0);
    updateSection(canvas, state);
}

} // namespace tovin
