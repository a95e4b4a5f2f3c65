#pragma once
// What the processor offers beyond the x86-64 baseline (SSE2), for the code that picks a vector
// width once at preparation. The targets are x86-64 Windows and Linux; every kernel has a form
// for the baseline, so a processor without AVX2 runs the same arithmetic four lanes (or two
// doubles) at a time and gets the same bits.

namespace tovin::cpu {

// AVX2 and FMA present and enabled by the operating system. The first call makes the check;
// preparations make it, so real-time callers only read the answer.
bool hasAvx2() noexcept;

} // namespace tovin::cpu
