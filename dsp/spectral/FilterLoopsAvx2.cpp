// The engine's per-bin filter passes eight floats per vector (compiled for AVX2, as every
// *Avx2.cpp).

#include "dsp/spectral/FilterLoops.h"

namespace tovin::filterLoops {

bool filterCurveWide(const float* gain, float unity, float g, float* t, std::size_t bins) noexcept {
    return filterCurve<Float8>(gain, unity, g, t, bins);
}

bool filterSpectrumWide(const std::complex<float>* x, const std::complex<float>* h, std::complex<float>* y,
                        std::size_t bins) noexcept {
    return filterSpectrum<Float8>(x, h, y, bins);
}

} // namespace tovin::filterLoops
