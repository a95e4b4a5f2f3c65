#pragma once
// The parity renderings' stereo test signals. They are built from additions, multiplications and
// square roots only (no sin, exp or pow from the C library), so every platform's build produces
// the same bits and any difference in the rendered output is the module's own.

#include "tools/parity/ParityCase.h"

#include <span>

namespace tovin::parity {

// Fills both channels (of equal length) with the signal for the given rate. False if the
// channel lengths differ or the rate is not positive.
bool generateSignal(SignalKind kind, double sampleRate, std::span<float> left, std::span<float> right) noexcept;

} // namespace tovin::parity
