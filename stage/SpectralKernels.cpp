#include "stage/SpectralKernels.h"

#include "dsp/spectral/VectorKernels.h"

namespace tovin {

// The engine calls these once per frame and channel over every bin; the vectorised forms give
// exactly the values of hypot and fma, at a fraction of the cost of one library call per bin.

bool magnitudeKernel(std::span<const std::complex<float>> in, std::span<float> out, void* context) noexcept {
    return vectorMagnitudeKernel(in, out, context);
}

bool multiplyAddKernel(std::span<const float> a, std::span<const float> b, std::span<float> c, void* context) noexcept {
    return vectorMultiplyAddKernel(a, b, c, context);
}

} // namespace tovin
