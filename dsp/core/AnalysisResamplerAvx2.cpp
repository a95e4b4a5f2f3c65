// The resampler's sums two output frames per vector (compiled for AVX2, as every *Avx2.cpp), the
// shared bodies inlined into the one entry (flatten).

#include "dsp/core/ResamplerSums.h"

namespace tovin::resamplerSums {

__attribute__((flatten)) void sumWide(const SumJob* jobs, std::size_t count, std::size_t taps, double* out) noexcept {
    sumRest(jobs, sumAll<Pairs2>(jobs, count, taps, out), count, taps, out);
}

} // namespace tovin::resamplerSums
