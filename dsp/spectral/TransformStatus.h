#pragma once
// Result of every FFT and filter-design operation. The numeric values are part of the interface:
// the spectral engine stores them as its designer detail code.

#include <cstdint>

namespace tovin {

enum class TransformStatus : std::uint32_t {
    ok = 0,
    notPrepared = 1,      // size 0: prepare() never succeeded
    badSpan = 2,          // wrong span length, null pointer, or a preparation size that is not allowed
    sizeMismatch = 3,     // designer prepared with two different sizes
    emptyWindow = 4,      // the designer's truncation window is empty
    nonFiniteInput = 5,
    nonZeroImaginary = 6, // DC or Nyquist bin handed to the inverse transform has an imaginary part
    nonFiniteResult = 7,  // a transform overflowed, or a magnitude plus its offset is not positive
};

} // namespace tovin
