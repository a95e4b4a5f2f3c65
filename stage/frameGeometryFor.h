#pragma once
// The frame geometry the stage uses at each supported rate: the frame of spectralFrameFor (1024
// samples at 22.05 and 32 kHz, 2048 at 44.1/48 kHz, doubling with the rate up to 16384 at
// 352.8/384 kHz), so a frame spans 32-46 ms at every rate; hop a quarter frame, transforms
// zero-padded to twice the frame.

#include "stage/AssetGeometry.h"

#include <cstdint>

namespace tovin {

AssetGeometry frameGeometryFor(double sampleRate, std::uint32_t maxBlock) noexcept;

// One-pole coefficient per hop for the knob's 35 ms smoothing: exp(-hop / (rate * 0.035)).
float hopSmoothingCoefficient(double sampleRate, std::uint64_t hop) noexcept;

} // namespace tovin
