#pragma once
// The frame geometry the stage uses at each supported rate: 2048-sample frames up to 48 kHz and
// 4096 from 88.2 kHz, so a frame spans 43-46 ms at every rate; hop a quarter frame, transforms
// zero-padded to twice the frame.

#include "stage/FrameGeometry.h"

#include <cstdint>

namespace tovin {

FrameGeometry frameGeometryFor(double sampleRate, std::uint32_t maxBlock) noexcept;

// One-pole coefficient per hop for the knob's 35 ms smoothing: exp(-hop / (rate * 0.035)).
float hopSmoothingCoefficient(double sampleRate, std::uint64_t hop) noexcept;

} // namespace tovin
