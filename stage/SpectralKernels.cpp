#include "stage/SpectralKernels.h"

#include <cmath>

namespace tovin {

bool magnitudeKernel(std::span<const std::complex<float>> in, std::span<float> out, void*) noexcept {
    if (in.size() != out.size()) return false;
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = std::hypot(in[i].real(), in[i].imag());
    return true;
}

bool multiplyAddKernel(std::span<const float> a, std::span<const float> b, std::span<float> c, void*) noexcept {
    if (a.size() != b.size() || a.size() != c.size()) return false;
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = std::fma(a[i], b[i], c[i]);
    return true;
}

} // namespace tovin
