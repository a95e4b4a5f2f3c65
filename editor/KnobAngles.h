#pragma once

namespace tovin {

// Where the ring and the knob point for a normalised amount. The ring sweeps linearly, 135 degrees each
// way from 12 o'clock; the knob follows a two-piece cubic Hermite curve that turns slower near the centre,
// meets the ring's ends at +-135 and passes the painted pointer's pose (44.7673 degrees) at |s| = 0.4.
// Degrees, positive clockwise, 0 = 12 o'clock.
struct KnobAngles {
    static constexpr double paintedPointerDegrees = 44.7673; // the pose the knob artwork is drawn in
    static constexpr double endDegrees = 135.0;

    double ringSweep = 0.0;
    double knob = 0.0;

    // t in [0, 1] (clamped); NaN is the centre.
    static KnobAngles forAmount(double t) noexcept;
    // The knob curve H(a) for a = |2t - 1| in [0, 1].
    static double knobCurve(double a) noexcept;
};

} // namespace tovin
