#pragma once
// What the processor offers beyond the x86-64 baseline (SSE2), for the code that picks a vector
// width. The targets are x86-64 Windows and Linux; every kernel has a form for the baseline, and
// the wider forms give the same bits, so a processor without AVX2 renders exactly what one with
// it renders, only slower.

namespace tovin::cpu {

// AVX2 and FMA present and enabled by the operating system, and not turned off below. The first
// call makes the check; preparations make it, so real-time callers only read the answer.
bool hasAvx2() noexcept;

// For tests and benchmarks: with true, hasAvx2() answers false, so objects prepared afterwards
// run only the baseline forms (what a processor without AVX2 runs). Not for use while another
// thread prepares or processes.
void useBaselineOnly(bool baselineOnly) noexcept;

} // namespace tovin::cpu
