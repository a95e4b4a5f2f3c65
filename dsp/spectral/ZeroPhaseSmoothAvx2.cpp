// Two spans side by side in eight lanes (compiled for AVX2, as every *Avx2.cpp); the sweeps are
// inlined into the one entry (flatten).

#include "dsp/spectral/ZeroPhaseSweeps.h"

namespace tovin {

__attribute__((flatten)) void ZeroPhaseSmoother::runPairAvx2(float* const* y) const noexcept {
    run<zeroPhaseSweeps::Float8, 1>(y);
}

} // namespace tovin
