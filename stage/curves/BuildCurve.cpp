/*
 * Turns a curve kind and its parameters into a cascade of sections whose group marks tell the
 * evaluator what to multiply and what to add. Recipes append sections from the shared designers or
 * from local formulas. Every shape but the band stop is one product, so its last section carries
 * the mark. The result of append is ignored, so a recipe must fit in nine sections.
 */
#include "stage/curves/BuildCurve.h"

#include "stage/curves/BandEdges.h"
#include "stage/curves/SectionDesigners.h"

#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>

namespace tovin {

namespace {

// Damping (1/Q) of the bilinear sections of Butterworth-like cascades of order 2, 4 and 8.
constexpr std::array<double, 1> order2Damping{1.4144271570014144};                 // Q 0.707
// The values must differ: the band stop recognises its last section by comparing with back(), and
// a repeated value would close a group early.
constexpr std::array<double, 2> order4Damping{1.8518518518518516, 0.7633587786259541}; // Q 0.54, 1.31
constexpr std::array<double, 4> order8Damping{1.9607843137254901, 1.6666666666666667, 1.1111111111111112,
                                              0.390625}; // Q 0.51, 0.6, 0.9, 2.56

// The resonance bell is flat at the cascade's own Q and rises by half a unit of gain per unit of q.
constexpr float flatResonanceQ = 0.707f;
// Fixed shelf slope of the band shelf: steep enough for a plateau, without overshoot at the edges.
constexpr double bandShelfSlopeQ = 0.841;
// The band stop's centre notch: narrow enough to leave the edges to the two branches.
constexpr double notchQ = 6.0;

float linearGain(double gainDb) noexcept { return static_cast<float>(std::pow(10.0, gainDb / 20.0)); }

// A one-pole filter in second-order form. The pole p is about 0.968 for 1 kHz at 192 kHz; the
// numerator scales the low-pass to gain 1 at DC and the high-pass to gain 1 at Nyquist.
BiquadSection firstOrder(bool highPass, double frequency, double rate) noexcept {
    const double p = std::exp(-2.0 * std::numbers::pi * frequency / rate);
    BiquadSection section;
    if (highPass) {
        section.b0 = (1.0 + p) / 2.0;
        section.b1 = -(1.0 + p) / 2.0;
    } else {
        section.b0 = 1.0 - p;
        section.b1 = 0.0;
    }
    section.b2 = 0.0;
    section.a0 = 1.0;
    section.a1 = -p;
    section.a2 = 0.0;
    return section;
}

// Low- and high-pass of order 1, 2, 4 or 8 followed by a bell that adds resonance at the corner.
Curve passWithResonance(bool highPass, unsigned order, const CurveParams& p) {
    Curve curve;
    // The bell narrows as the slope steepens: Q 0.5, 1, 2 and 4 for orders 1, 2, 4 and 8.
    double resonanceQ = 0.5;
    const auto appendCascade = [&](std::span<const double> damping) {
        for (const double r : damping)
            curve.append(highPass ? designHighPassDamped(p.designRate, p.frequency, r)
                                  : designLowPassDamped(p.designRate, p.frequency, r));
    };
    switch (order) {
    case 1:
        curve.append(firstOrder(highPass, p.frequency, p.designRate));
        break;
    case 2:
        appendCascade(order2Damping);
        resonanceQ = 1.0;
        break;
    case 4:
        appendCascade(order4Damping);
        resonanceQ = 2.0;
        break;
    default:
        appendCascade(order8Damping);
        resonanceQ = 4.0;
        break;
    }
    // A linear gain, not decibels: q 0.707 gives 1 and a neutral bell, q 2.707 gives 2, about +6
    // dB at the corner, and a lower q makes a dip.
    const float resonanceGain = (p.q - flatResonanceQ) * 0.5f + 1.0f;
    // The only mark, so all sections multiply; without it the evaluator's sum would stay 0.
    curve.append(designPeak(p.designRate, p.frequency, resonanceQ, resonanceGain), true);
    return curve;
}

// Has zeros at DC and Nyquist. At the centre numerator and denominator are equal, so the gain is 1
// for any nonzero q.
BiquadSection bandPass(const CurveParams& p) noexcept {
    const double c = 1.0 / std::tan(std::numbers::pi * p.frequency / p.designRate);
    const double cq = c / p.q;
    const double n = 1.0 / (cq + 1.0 + c * c);
    return {cq * n, 0.0, -cq * n, 1.0, 2.0 * (1.0 - c * c) * n, (1.0 - cq + c * c) * n};
}

// The zeros lie on the unit circle at the centre frequency, and the gain is 1 at DC and Nyquist.
// Neither the band's q nor its gain is used.
BiquadSection notch(const CurveParams& p) noexcept {
    const double c = 1.0 / std::tan(std::numbers::pi * p.frequency / p.designRate);
    const double n = 1.0 / (c * c + c / notchQ + 1.0);
    return {(1.0 + c * c) * n, 2.0 * (1.0 - c * c) * n, (1.0 + c * c) * n,
            1.0, 2.0 * (1.0 - c * c) * n, (1.0 - c / notchQ + c * c) * n};
}

// Each edge gets two identical shelves of half the decibel gain. With +6 dB the two rises add +3
// dB each from the lower edge up, and the two falls take it back to 0 dB above the upper edge.
Curve bandShelf(const CurveParams& p) {
    const BandEdges edges = bandEdges(p.frequency, p.q, p.designRate);
    const double halfGainDb = p.gainDb / 2.0f;
    const BiquadSection rise = designHighShelf(p.designRate, edges.lowerHz, bandShelfSlopeQ, linearGain(halfGainDb));
    const BiquadSection fall = designHighShelf(p.designRate, edges.upperHz, bandShelfSlopeQ, linearGain(-halfGainDb));
    Curve curve;
    curve.append(rise);
    curve.append(rise);
    curve.append(fall);
    curve.append(fall, true);
    return curve;
}

// Sum of an 8th-order high-pass above the band and an 8th-order low-pass below it, times a notch.
Curve bandStop(const CurveParams& p) {
    const BandEdges edges = bandEdges(p.frequency, p.q, p.designRate);
    Curve curve;
    // Each fourth-order section goes in twice, giving order 8 and a gain of (0.54 * 1.31)^2, about
    // 0.5, at the edge. Only the very last copy closes the group.
    for (const double r : order4Damping) {
        const BiquadSection section = designHighPassDamped(p.designRate, edges.upperHz, r);
        curve.append(section);
        curve.append(section, r == order4Damping.back());
    }
    // The second group: its magnitude is added to the first, so phase between the branches plays
    // no part.
    for (const double r : order4Damping) {
        const BiquadSection section = designLowPassDamped(p.designRate, edges.lowerHz, r);
        curve.append(section);
        curve.append(section, r == order4Damping.back());
    }
    // Unmarked so that it scales the sum of both branches; a mark would add it as a third one. It
    // fills the ninth and last slot.
    curve.append(notch(p));
    return curve;
}

// The cookbook pass filters, kept in single precision as they have always been computed.
BiquadSection cookbookPass(bool highPass, const CurveParams& p) noexcept {
    const float w0 = 2.0f * std::numbers::pi_v<float> * p.frequency / p.designRate;
    const float alpha = std::sin(w0) / (2.0f * std::sqrt(p.q));
    const float c = std::cos(w0);
    BiquadSection section;
    if (highPass) {
        section.b0 = (1.0f + c) / 2.0f;
        section.b1 = -(1.0f + c);
        section.b2 = (1.0f + c) / 2.0f;
    } else {
        section.b0 = (1.0f - c) / 2.0f;
        section.b1 = 1.0f - c;
        section.b2 = (1.0f - c) / 2.0f;
    }
    section.a0 = 1.0f + alpha;
    section.a1 = -2.0f * c;
    section.a2 = 1.0f - alpha;
    return section;
}

Curve single(const BiquadSection& section) {
    Curve curve;
    curve.append(section, true);
    return curve;
}

} // namespace

Curve buildCurve(CurveKind kind, const CurveParams& params) {
    const auto& p = params;
    switch (kind) {
    case CurveKind::lowPass1: return passWithResonance(false, 1, p);
    case CurveKind::lowPass2: return passWithResonance(false, 2, p);
    case CurveKind::lowPass4: return passWithResonance(false, 4, p);
    case CurveKind::lowPass8: return passWithResonance(false, 8, p);
    case CurveKind::highPass1: return passWithResonance(true, 1, p);
    case CurveKind::highPass2: return passWithResonance(true, 2, p);
    case CurveKind::highPass4: return passWithResonance(true, 4, p);
    case CurveKind::highPass8: return passWithResonance(true, 8, p);
    case CurveKind::bell: return single(designPeak(p.designRate, p.frequency, p.q, linearGain(p.gainDb)));
    case CurveKind::highShelf: return single(designHighShelf(p.designRate, p.frequency, p.q, linearGain(p.gainDb)));
    case CurveKind::lowShelf: return single(designLowShelf(p.designRate, p.frequency, p.q, linearGain(p.gainDb)));
    case CurveKind::tilt: {
        Curve curve;
        // Both shelves share one group. At +6 dB the lows fall to about 0.5, the highs rise to
        // about 2, and the shelves cancel at the frequency itself.
        curve.append(designLowShelf(p.designRate, p.frequency, p.q, linearGain(-p.gainDb)));
        curve.append(designHighShelf(p.designRate, p.frequency, p.q, linearGain(p.gainDb)), true);
        return curve;
    }
    case CurveKind::bandPass: return single(bandPass(p));
    case CurveKind::bandShelf: return bandShelf(p);
    case CurveKind::bandStop: return bandStop(p);
    case CurveKind::cookbookHighPass: return single(cookbookPass(true, p));
    case CurveKind::cookbookLowPass: return single(cookbookPass(false, p));
    }
    // Each named kind returns above, so only a value outside the enumeration gets here.
    throw std::invalid_argument("Unknown internal curve constructor");
}

} // namespace tovin
