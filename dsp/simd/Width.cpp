/*
 * Turns the processor check into a vector width, never Width::one.
 */
#include "dsp/simd/Width.h"

#include "dsp/simd/CpuFeatures.h"

namespace tovin::simd {

Width widest() noexcept { return cpu::hasAvx2() ? Width::wide : Width::narrow; }

} // namespace tovin::simd
