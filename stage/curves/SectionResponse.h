#pragma once
// Complex response of one section at an angle in radians per sample (of the section's design
// rate). Computed in double precision, returned as floats; the magnitude is taken in float.

#include "stage/curves/BiquadSection.h"

namespace tovin {

struct SectionValue {
    float re = 0.0f;
    float im = 0.0f;
};

SectionValue sectionResponse(const BiquadSection& section, double omega) noexcept;

float sectionMagnitude(float re, float im) noexcept;

inline float sectionMagnitude(SectionValue value) noexcept { return sectionMagnitude(value.re, value.im); }

} // namespace tovin
