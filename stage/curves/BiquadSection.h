#pragma once
// One second-order section, (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2), in double
// precision because the band shapes are designed far below the design rate's Nyquist.

namespace tovin {

struct BiquadSection {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a0 = 1.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

} // namespace tovin
