#pragma once
// What a band curve is designed from. designRate is the rate the sections are designed at,
// a multiple of the real rate so the shapes stay close to their analogue forms up to Nyquist.

namespace tovin {

struct CurveParams {
    float frequency = 1000.0f; // Hz
    float gainDb = 0.0f;
    float q = 0.707f;
    float designRate = 192000.0f; // Hz
};

} // namespace tovin
