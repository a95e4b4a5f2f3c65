/*
 * Computes section coefficients in closed form from a corner frequency, a width and, for bells and
 * shelves, a linear gain. Those shapes share the clamped angle and the amplitude A, while the pass
 * filters prewarp the unclamped frequency with a tangent. Coefficients of the shelves and the bell
 * are not normalised to a0 = 1, so users must divide by the full denominator.
 */
#include "stage/curves/SectionDesigners.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovin {

namespace {

// Below 2 Hz a bell or shelf collapses onto DC and its coefficients stop meaning anything.
constexpr double minimumShapeHz = 2.0;

// Radians per sample, computed after the clamp, so 0 Hz is designed as 2 Hz.
double shapeOmega(double rate, double frequency) noexcept {
    return std::max(minimumShapeHz, frequency) * 2.0 * std::numbers::pi / rate;
}

} // namespace

// A negative gain makes the root NaN, which fails the comparison and so also yields 0.
float sectionAmplitude(float gain) noexcept {
    const float a = std::sqrt(gain);
    return a > 0.0f ? a : 0.0f;
}

// At the centre the response reduces to (alpha * A) / (alpha / A) = A * A, which is the requested
// gain.
BiquadSection designPeak(double rate, double frequency, double q, float gain) noexcept {
    const double a = sectionAmplitude(gain);
    const double w0 = shapeOmega(rate, frequency);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double cosW0 = std::cos(w0);
    return {1.0 + alpha * a, -2.0 * cosW0, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cosW0, 1.0 - alpha / a};
}

// Gain is 1 at DC and A * A at Nyquist.
BiquadSection designHighShelf(double rate, double frequency, double q, float gain) noexcept {
    const double a = sectionAmplitude(gain);
    const double w0 = shapeOmega(rate, frequency);
    const double c = std::cos(w0);
    const double s = std::sin(w0) * std::sqrt(a) / q;
    return {a * ((a + 1.0) + (a - 1.0) * c + s),
            -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
            a * ((a + 1.0) + (a - 1.0) * c - s),
            (a + 1.0) - (a - 1.0) * c + s,
            2.0 * ((a - 1.0) - (a + 1.0) * c),
            (a + 1.0) - (a - 1.0) * c - s};
}

// Mirror of the high shelf: A * A at DC, 1 at Nyquist.
BiquadSection designLowShelf(double rate, double frequency, double q, float gain) noexcept {
    const double a = sectionAmplitude(gain);
    const double w0 = shapeOmega(rate, frequency);
    const double c = std::cos(w0);
    const double s = std::sin(w0) * std::sqrt(a) / q;
    return {a * ((a + 1.0) - (a - 1.0) * c + s),
            2.0 * a * ((a - 1.0) - (a + 1.0) * c),
            a * ((a + 1.0) - (a - 1.0) * c - s),
            (a + 1.0) + (a - 1.0) * c + s,
            -2.0 * ((a - 1.0) + (a + 1.0) * c),
            (a + 1.0) + (a - 1.0) * c - s};
}

// Gain is 1 at DC and 1 / r at the corner.
BiquadSection designLowPassDamped(double rate, double frequency, double r) noexcept {
    const double c = 1.0 / std::tan(std::numbers::pi * frequency / rate);
    const double n = 1.0 / (c * c + r * c + 1.0);
    return {n, 2.0 * n, n, 1.0, 2.0 * (1.0 - c * c) * n, (c * c - r * c + 1.0) * n};
}

// Gain is 1 at Nyquist. At 0 Hz k is 0 and numerator equals denominator, so the section passes
// everything but is 0 / 0 at DC.
BiquadSection designHighPassDamped(double rate, double frequency, double r) noexcept {
    const double k = std::tan(std::numbers::pi * frequency / rate);
    const double n = 1.0 / (k * k + r * k + 1.0);
    return {n, -2.0 * n, n, 1.0, 2.0 * (k * k - 1.0) * n, (k * k - r * k + 1.0) * n};
}

BiquadSection designHighPass(double rate, double frequency, double q) noexcept {
    return designHighPassDamped(rate, frequency, 1.0 / q);
}

BiquadSection designLowPass(double rate, double frequency, double q) noexcept {
    return designLowPassDamped(rate, frequency, 1.0 / q);
}

} // namespace tovin
