#pragma once
// Radix-2 complex FFT in double precision for the automatic amount analysis, where accuracy matters
// more than speed. The constructor builds the twiddles and the bit-reversal table; the transforms
// run in place on preallocated data and never allocate. forward() is unscaled, inverse() scales
// by 1/size, so inverse(forward(x)) == x.

#include <array>
#include <complex>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace tovin {

class DoubleFft {
public:
    // size must be a power of two, at least 2; otherwise throws std::invalid_argument. Where the
    // processor has AVX2 (and allowAvx2) the transforms run two butterflies per instruction, with
    // results bit for bit those of the SSE2 form.
    explicit DoubleFft(std::size_t size, bool allowAvx2 = true);

    bool usesAvx2() const noexcept { return useAvx2; }

    // Where input value i goes before the butterflies: writing it there in the first place
    // saves the permutation pass (see the *Permuted transforms).
    std::span<const std::size_t> bitReversed() const noexcept { return reversed; }

    std::size_t size() const noexcept { return reversed.size(); }

    // Both return false, leaving data untouched, when data.size() != size().
    bool forward(std::span<std::complex<double>> data) const noexcept;
    bool inverse(std::span<std::complex<double>> data) const noexcept;
    // Two forward transforms at once, each exactly as forward() alone; false, leaving both
    // untouched, unless both have size() values.
    bool forward(std::span<std::complex<double>> first, std::span<std::complex<double>> second) const noexcept;
    // As forward(first, second) and inverse(), for inputs already stored with value i at
    // bitReversed()[i]; the results are in natural order and exactly those of the plain forms.
    bool forwardPermuted(std::span<std::complex<double>> first, std::span<std::complex<double>> second) const noexcept;
    bool inversePermuted(std::span<std::complex<double>> data) const noexcept;

private:
    template <bool invert, std::size_t count>
    void transform(std::array<std::complex<double>*, count> data, bool permuted) const noexcept;

    // Per stage of half-width h, its h twiddles e^(-2 pi i k / 2h) contiguously from offset h - 1,
    // so every butterfly loop reads them in order.
    std::vector<double> twiddleRe, twiddleIm;
    std::vector<std::size_t> reversed; // bit-reversed index of each position
    // The pairs the bit reversal exchanges, listed so the permutation runs without a branch per
    // position (which the predictor cannot learn).
    std::vector<std::pair<std::size_t, std::size_t>> swaps;
    bool useAvx2 = false;
};

} // namespace tovin
