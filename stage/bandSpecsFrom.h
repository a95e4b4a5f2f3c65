#pragma once
// The six bands of the asset builder, read from the prepared control values: a high-pass, four
// shaped bands and a low-pass.

#include "stage/BandSpec.h"
#include "stage/ControlTable.h"

#include <array>

namespace tovin {

std::array<BandSpec, 6> bandSpecsFrom(const ControlValues& controlValues) noexcept;

} // namespace tovin
