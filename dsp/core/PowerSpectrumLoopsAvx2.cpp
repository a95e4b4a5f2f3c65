// The automatic amount's power-spectrum loops four doubles per vector (compiled for AVX2, as
// every *Avx2.cpp).

#include "dsp/core/PowerSpectrumLoops.h"

namespace tovin::powerSpectrumLoops {

double windowFrameWide(const Frame& f) noexcept { return windowFrame<Double4>(f); }

void powerFromTransformWide(const double* re, const double* im, std::size_t n, std::size_t bins,
                            double* power) noexcept {
    powerFromTransform<Double4>(re, im, n, bins, power);
}

} // namespace tovin::powerSpectrumLoops
