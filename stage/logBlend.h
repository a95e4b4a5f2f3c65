#pragma once
// Exponential sweep between two positive end points as t runs 0..1: from * (to / from)^t,
// computed as exp of a linear blend of the logarithms in single precision.

#include <cmath>

namespace tovin {

inline float logBlend(float t, float from, float to) noexcept {
    return std::exp(t * (std::log(to) - std::log(from)) + std::log(from));
}

} // namespace tovin
