#pragma once
// How many values one instruction works on. Every kernel has a form at each width and all give
// the same bits, so the width changes only the speed. Objects choose it once while preparing
// (widest()) and keep it, so the audio path never asks the processor.

#include <cstdint>

namespace tovin::simd {

enum class Width : std::uint32_t {
    one,    // a plain loop, the reference
    narrow, // 16-byte vectors: four floats or two doubles, any x86-64 processor
    wide,   // 32-byte vectors: eight floats or four doubles, only where cpu::hasAvx2()
};

// The widest width this processor runs: wide with AVX2 and FMA (cpu::hasAvx2()), else narrow.
Width widest() noexcept;

} // namespace tovin::simd
