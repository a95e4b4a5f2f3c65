/*
 * Paints a panel frame from back to front, switching from image space to panel space after the
 * knob and the automatic arc. The knob takes the longest path: its albedo, normal and material
 * layers are turned into scratch bitmaps of one size, locked together and lit in place. The result
 * is kept with its angle, and a paint at the same angle only draws it again. A renderer is handed
 * out only once the images, scratch bitmaps and environment map are all ready, so the drawing code
 * uses them without null checks.
 */
#include "editor/KnobRenderer.h"

#include "editor/KnobAngles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string_view>

namespace tovin {

namespace {

constexpr RectF imageRect{0.0, 0.0, imageSpaceWidth, imageSpaceHeight};
constexpr RectF scratchRect{KnobRenderer::scratchLeft, KnobRenderer::scratchTop, KnobRenderer::scratchSize,
                            KnobRenderer::scratchSize};
// A circle around the pivot far larger than the ring, so the sector's straight edges clip it cleanly.
constexpr double sectorRadius = 1200.0;
constexpr double twelveOClock = 270.0; // in canvas angles, clockwise from +x

// Lamp geometry in panel space.
constexpr RectF glowRect{196.5, 147.0, 41.0, 41.0};
// Glow, bezel and resting lamp share the centre (217, 167.5): 196.5 + 20.5, 204.5 + 12.5 and 205 +
// 12 all give 217. Moving one means moving the others, and the pressed lamp with them.
constexpr RectF bezelRect{204.5, 155.0, 25.0, 25.0};
constexpr RectF lampRect{205.0, 155.5, 24.0, 24.0};
constexpr RectF lampPressedRect{205.36, 156.46, 23.28, 23.28}; // 3 % smaller, centred on x 217, 0.6 lower
// The automatic amount's arc, in image space: in the dark band between the ring (radius 167 to 177)
// and the knurled edge (150), spreading both ways from the "Auto" mark, the whole scale at 1.
constexpr double autoArcRadius = 158.5;
constexpr double autoArcWidth = 5.0; // 1.6 pixels at the design size
constexpr double autoArcHalfSweep = 135.0;
constexpr Argb autoArcColor = 0xd8ead9b0; // the legends' cream, a little translucent over the dark band

constexpr double valueCentreX = 133.0, valueCentreY = 192.0;
constexpr double labelCentreX = 217.0, labelCentreY = 187.5;

// The transparent stops keep amber colour channels with alpha 0, so the glow loses opacity towards
// them without darkening.
constexpr GradientStop glowBlend[] = {{0.0, 0x00eaa130},  {0.27, 0x00eaa130}, {0.44, 0x15eaa130},
                                      {0.62, 0x47f4a21f}, {0.88, 0xa6ffbd51}, {1.0, 0xa6ffbd51}};
constexpr GradientStop bezelBlend[] = {{0.0, 0xffa28b52}, {0.35, 0xff493b25}, {0.62, 0xff1b221d}, {1.0, 0xffa5905a}};
constexpr double bezelAngle = 55.0;
constexpr Argb bezelOutline = 0xff443d2b;

} // namespace

// NaN compares unequal to every angle, itself included, so the first paint cannot mistake the
// empty scratch bitmap for a lit knob.
KnobRenderer::KnobRenderer(CanvasFactory& factory, GlyphText glyphs) noexcept
    : factory_(factory), glyphs_(std::move(glyphs)), cachedAngle_(std::numeric_limits<double>::quiet_NaN()) {}

// The renderer is moved into the result as the last step, so each early return leaves it null. If
// an image was at fault, result.images says so; a null renderer after a clean load means that a
// later step failed.
KnobRenderer::Creation KnobRenderer::create(CanvasFactory& factory, ResourceSource& source) noexcept {
    Creation result;
    try {
        std::optional<GlyphText> glyphs = GlyphText::create();
        if (!glyphs) return result;
        std::unique_ptr<KnobRenderer> renderer(new KnobRenderer(factory, std::move(*glyphs)));
        result.images = ImageResources::load(factory, source, renderer->images_);
        if (result.images.failure != ImageResources::Failure::none) return result;

        renderer->litAlbedo_ = factory.createBitmap(scratchSize, scratchSize);
        renderer->turnedNormal_ = factory.createBitmap(scratchSize, scratchSize);
        renderer->turnedMaterial_ = factory.createBitmap(scratchSize, scratchSize);
        if (!renderer->litAlbedo_ || !renderer->turnedNormal_ || !renderer->turnedMaterial_) return result;

        renderer->lighting_ = std::make_unique<KnobLighting>();
        LockedPixels env;
        Bitmap& environment = *renderer->images_.environment;
        // Read as straight colour, which setEnvironment expects: alpha holds the diffuse level
        // there, and premultiplying would mix it into the colours.
        if (!environment.lock(LockAccess::read, PixelLayout::straight, env)) return result;
        // The answer is kept until after unlock, so a rejected map does not leave the bitmap
        // locked.
        const bool taken = renderer->lighting_->setEnvironment(env);
        environment.unlock(env);
        if (!taken) return result;
        result.renderer = std::move(renderer);
    } catch (const std::bad_alloc&) {
        result.renderer.reset();
    }
    return result;
}

bool KnobRenderer::renderLayer(Bitmap& target, const Bitmap& layer, double rotationDegrees) noexcept {
    std::unique_ptr<Canvas> canvas = factory_.createCanvas(target);
    if (!canvas) return false;
    // Copying instead of blending lets the clear and the layer replace what the previous angle
    // left, alpha included.
    canvas->setCompositing(Compositing::sourceCopy);
    canvas->clear(0x00000000);
    canvas->setInterpolation(Interpolation::highQualityBicubic);
    // Image space into the crop, turned about the pivot.
    canvas->translate(-scratchLeft, -scratchTop);
    // The call nearest the drawing acts first on a point. The pivot (491.5, 478) goes to the
    // origin, turns there and comes back; the crop's offset then puts it at (176.5, 176), about
    // the middle of the 352-pixel bitmap.
    canvas->translate(pivotX, pivotY);
    canvas->rotate(rotationDegrees);
    canvas->translate(-pivotX, -pivotY);
    canvas->drawImage(layer, imageRect);
    return true;
}

bool KnobRenderer::relight(double knobDegrees) noexcept {
    // The artwork already points at 44.7673 degrees, so only the difference is turned: a knob at 0
    // needs -44.7673, one at 135 needs 90.2327.
    const double rotation = knobDegrees - KnobAngles::paintedPointerDegrees;
    // NaN stays in place until the pass has succeeded. Any failure below therefore makes the next
    // paint relight, instead of drawing layers that are only partly redone.
    cachedAngle_ = std::numeric_limits<double>::quiet_NaN(); // the scratch layers are about to change
    if (!renderLayer(*litAlbedo_, *images_.knobAlbedo, rotation) ||
        !renderLayer(*turnedNormal_, *images_.knobNormal, rotation) ||
        !renderLayer(*turnedMaterial_, *images_.knobMaterial, rotation))
        return false;
    LockedPixels albedo, normal, material;
    if (!litAlbedo_->lock(LockAccess::readWrite, PixelLayout::premultiplied, albedo)) return false;
    // From here each failure first unlocks what is already locked, in reverse order, so the next
    // attempt can lock the bitmaps again.
    if (!turnedNormal_->lock(LockAccess::read, PixelLayout::premultiplied, normal)) {
        litAlbedo_->unlock(albedo);
        return false;
    }
    if (!turnedMaterial_->lock(LockAccess::read, PixelLayout::premultiplied, material)) {
        turnedNormal_->unlock(normal);
        litAlbedo_->unlock(albedo);
        return false;
    }
    // The result is tested only after all three unlocks, so a refused pass leaves nothing locked.
    const bool lit = lighting_->light(albedo, normal, material, rotation);
    turnedMaterial_->unlock(material);
    turnedNormal_->unlock(normal);
    litAlbedo_->unlock(albedo);
    if (!lit) return false;
    ++lightingPasses_;
    cachedAngle_ = knobDegrees;
    return true;
}

void KnobRenderer::formatReadout(double amount, char (&text)[AmountTextRules::capacity]) noexcept {
    AmountTextRules::format(std::isnan(amount) ? AmountTextRules::autoNormalized : amount, text);
}

void KnobRenderer::drawPanel(Canvas& canvas, const PanelInputs& inputs) noexcept {
    // Ring, knob and readout all start from this one value, so a NaN amount cannot make them
    // disagree.
    const double t = std::isnan(inputs.amount) ? AmountTextRules::autoNormalized : inputs.amount;
    const KnobAngles angles = KnobAngles::forAmount(t);

    canvas.save();
    canvas.setAntialias(true);
    canvas.setCompositing(Compositing::sourceOver);
    canvas.setInterpolation(Interpolation::highQualityBicubic);
    // Up to the matching restore, coordinates are in image space. The readout and the lamp come
    // after it because their positions are in panel space.
    canvas.scale(panelWidth / imageSpaceWidth, panelHeight / imageSpaceHeight);
    canvas.drawImage(*images_.background, imageRect);

    // The sweep is signed, hence the magnitude: an amount of 0.25 lights 67.5 degrees
    // anticlockwise from the top, and 0.5 lights nothing.
    if (std::abs(angles.ringSweep) >= minRingSweep) {
        try {
            // The path is complete before save is called, so running out of memory while building
            // it cannot leave a save without its restore.
            Path sector;
            sector.addPie({pivotX - sectorRadius, pivotY - sectorRadius, 2 * sectorRadius, 2 * sectorRadius},
                          twelveOClock, angles.ringSweep);
            canvas.save();
            canvas.clip(sector);
            canvas.drawImage(*images_.ring, imageRect);
            canvas.restore();
        } catch (const std::bad_alloc&) {
            // The ring is left out of this frame.
        }
    }

    // A knob whose layers cannot be rendered or locked is left out of this frame; the cache keeps its
    // old angle, so the next paint tries again.
    if (angles.knob == cachedAngle_ || relight(angles.knob)) canvas.drawImage(*litAlbedo_, scratchRect);
    drawAutomaticArc(canvas, inputs.automaticAmount);
    canvas.restore();

    try {
        if (inputs.showValueText) {
            char text[AmountTextRules::capacity];
            formatReadout(t, text);
            glyphs_.draw(canvas, text, valueCentreX, valueCentreY, GlyphText::valueStyle, textColor);
        }
        drawLamp(canvas, inputs);
    } catch (const std::bad_alloc&) {
        // Paths could not be built: the rest of this frame is skipped.
    }
}

void KnobRenderer::drawAutomaticArc(Canvas& canvas, double amount) noexcept {
    // Written as a negated comparison so that NaN returns here as well as zero and negative
    // amounts.
    if (!(amount > 0.0)) return;
    // An amount of 0.5 gives 67.5, so the arc starts at 202.5 and sweeps 135 degrees. Amounts
    // above 1 stop at the full 270.
    const double half = autoArcHalfSweep * std::min(amount, 1.0);
    try {
        Path arc;
        arc.arcTo({pivotX - autoArcRadius, pivotY - autoArcRadius, 2 * autoArcRadius, 2 * autoArcRadius},
                  twelveOClock - half, 2 * half);
        canvas.stroke(arc, Pen{autoArcColor, autoArcWidth, LineCap::round, LineCap::round});
    } catch (const std::bad_alloc&) {
        // The arc is left out of this frame.
    }
}

void KnobRenderer::drawLamp(Canvas& canvas, const PanelInputs& inputs) noexcept {
    // Painted first, so the bezel (radius 12.5) covers the middle and the light shows around it
    // out to radius 20.5.
    if (inputs.lampOn) {
        Path glow;
        glow.addEllipse(glowRect);
        canvas.fill(glow, PathGradient{{glowRect.x + glowRect.width / 2, glowRect.y + glowRect.height / 2},
                                       0xa6ffbd51,
                                       0x00eaa130,
                                       glowBlend});
    }
    Path bezel;
    bezel.addEllipse(bezelRect);
    canvas.fill(bezel, LinearGradient{bezelRect, bezelAngle, bezelBlend});
    canvas.stroke(bezel, Pen{bezelOutline, 1.0});
    // Pressing changes only the rectangle; the image still follows lampOn.
    canvas.drawImage(inputs.lampOn ? *images_.lampOn : *images_.lampOff,
                     inputs.lampPressed ? lampPressedRect : lampRect);
    glyphs_.draw(canvas, inputs.lampOn ? "ON" : "OFF", labelCentreX, labelCentreY, GlyphText::labelStyle, textColor);
}

} // namespace tovin
