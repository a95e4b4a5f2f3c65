/*
 * Evaluates a section on the unit circle by forming numerator and denominator as complex numbers
 * and dividing them; the magnitude is a separate step, so callers can test both parts for NaN
 * first.
 */
#include "stage/curves/SectionResponse.h"

#include <cmath>

namespace tovin {

SectionValue sectionResponse(const BiquadSection& section, double omega) noexcept {
    const double c = std::cos(omega);
    const double s = std::sin(omega);
    // Double-angle identities supply the z^-2 terms without a second sine and cosine.
    const double cos2 = c * c - s * s;
    const double sin2 = 2.0 * s * c;
    const double nRe = section.b0 + section.b1 * c + section.b2 * cos2;
    // Negative signs because z^-1 is cos(omega) - j sin(omega).
    const double nIm = -section.b1 * s - section.b2 * sin2;
    const double dRe = section.a0 + section.a1 * c + section.a2 * cos2;
    const double dIm = -section.a1 * s - section.a2 * sin2;
    // Plain division, no rescaling: a zero denominator must give NaN so the caller can see it.
    const double denominator = dRe * dRe + dIm * dIm;
    const double re = (nRe * dRe + nIm * dIm) / denominator;
    const double im = (nIm * dRe - nRe * dIm) / denominator;
    return {static_cast<float>(re), static_cast<float>(im)};
}

float sectionMagnitude(float re, float im) noexcept { return std::sqrt(re * re + im * im); }

} // namespace tovin
