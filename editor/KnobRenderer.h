#pragma once

#include "editor/Canvas.h"
#include "editor/GlyphText.h"
#include "editor/ImageResources.h"
#include "editor/KnobLighting.h"
#include "params/AmountTextRules.h"

#include <cstdint>
#include <memory>

namespace tovin {

// Draws the editor's panel: the painted background, the ring lit inside the amount's sector, the knob
// lit per pixel as it turns, a thin arc inside the ring showing what Auto applies, the value readout
// and the power lamp with its label. Owns all artwork and
// a one-frame cache of the lit knob, so a repaint at an unchanged value costs image draws only and a
// drag relights one 352 x 352 crop per new angle.
//
// User-interface thread only. Created once per editor; the factory must outlive the renderer.
class KnobRenderer {
public:
    static constexpr int scratchSize = 352;      // the crop around the knob that is lit
    static constexpr double scratchLeft = 315.0; // its top-left corner in image space
    static constexpr double scratchTop = 302.0;
    static constexpr double pivotX = 491.5; // the knob's pivot in image space
    static constexpr double pivotY = 478.0;
    static constexpr double panelWidth = 262.0; // panel space, in which the frame is drawn
    static constexpr double panelHeight = 221.0;
    static constexpr double minRingSweep = 1e-8; // below this the ring is not drawn at all
    static constexpr Argb textColor = 0xffead9b0;

    struct PanelInputs {
        double amount = 0.5; // normalised; NaN is drawn as the centre
        bool lampOn = true;
        bool showValueText = true;
        bool lampPressed = false;
        double automaticAmount = 0.0; // 0..1; NaN or 0 draws no arc
    };

    struct Creation {
        std::unique_ptr<KnobRenderer> renderer; // null on failure
        ImageResources::Result images;          // which image failed, if one did
    };

    // Loads and checks all artwork and prepares the lighting. Any failure gives no renderer: the
    // editor then refuses to open.
    static Creation create(CanvasFactory& factory, ResourceSource& source) noexcept;

    // The readout for an amount: the host parameter's own display rule, NaN read as the centre.
    static void formatReadout(double amount, char (&text)[AmountTextRules::capacity]) noexcept;

    // One complete panel frame; the canvas is already in panel space (262 x 221 units).
    void drawPanel(Canvas& canvas, const PanelInputs& inputs) noexcept;

    // How often the lighting pass has run: one per new knob angle.
    std::uint64_t lightingPasses() const noexcept { return lightingPasses_; }
    const GlyphText& glyphText() const noexcept { return glyphs_; }
    const KnobLighting& lighting() const noexcept { return *lighting_; }

private:
    KnobRenderer(CanvasFactory& factory, GlyphText glyphs) noexcept;
    bool relight(double knobDegrees) noexcept;
    bool renderLayer(Bitmap& target, const Bitmap& layer, double rotationDegrees) noexcept;
    void drawAutomaticArc(Canvas& canvas, double amount) noexcept;
    void drawLamp(Canvas& canvas, const PanelInputs& inputs) noexcept;

    CanvasFactory& factory_;
    GlyphText glyphs_;
    ImageResources images_;
    std::unique_ptr<KnobLighting> lighting_;
    std::unique_ptr<Bitmap> litAlbedo_;
    std::unique_ptr<Bitmap> turnedNormal_;
    std::unique_ptr<Bitmap> turnedMaterial_;
    double cachedAngle_;
    std::uint64_t lightingPasses_ = 0;
};

} // namespace tovin
