#pragma once

#include <cairo.h>

#include <string>

#include "editor/Geometry.h"
#include "editor/ValueText.h"
#include "editor/ViewHost.h"
#include "editor/platform/x11/TextField.h"

namespace tovin::x11 {

// The value-entry box as the X11 shell draws it over the readout: a one-line field with a border,
// light bold text centred on black, the selection in the system's highlight colours and a blinking
// caret, scrolled sideways to keep the caret in view when the text is wider than the box. The shell
// routes keys and clicks here; the editor's logic decides when the box opens and closes.
class ValueEntryBox {
public:
    static constexpr unsigned blinkMs = 530; // the usual caret blink period

    explicit ValueEntryBox(std::string fontFamily) : family(std::move(fontFamily)), field(valueEntryMaxLength) {}

    TextField& text() noexcept { return field; }
    const TextField& text() const noexcept { return field; }

    void place(const ValueEntryLayout& newLayout) noexcept { layout = newLayout; }
    const ValueEntryLayout& placement() const noexcept { return layout; }
    bool contains(double x, double y) const noexcept {
        return x >= layout.bounds.left && x < layout.bounds.right && y >= layout.bounds.top && y < layout.bounds.bottom;
    }

    bool visible = false;
    bool focused = false;
    bool selectingWithPointer = false;

    // Restarts the blink with the caret shown (after every key and click).
    void showCaret(double nowSeconds) noexcept { blinkStart = nowSeconds; }
    // Whether the caret is drawn at this moment.
    bool caretOn(double nowSeconds) const noexcept;

    // The character boundary nearest to a pixel x; the field's caret positions run 0..size.
    std::size_t positionAt(cairo_surface_t* target, double x);

    // Draws the box into a surface of the view's size.
    void draw(cairo_surface_t* target, double nowSeconds);

private:
    struct Metrics {
        double textLeft = 0.0; // pixel x of the text's first character
        double innerLeft = 0.0;
        double innerRight = 0.0;
    };
    void setFont(cairo_t* cr) const;
    double advance(cairo_t* cr, std::size_t characters) const;
    Metrics measure(cairo_t* cr);

    std::string family;
    TextField field;
    ValueEntryLayout layout{};
    double blinkStart = 0.0;
    double scrollPx = 0.0; // how far a text wider than the box is shifted left
};

} // namespace tovin::x11
