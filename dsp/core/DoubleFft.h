#pragma once
// Radix-2 complex FFT in double precision for the automatic amount analysis, where accuracy matters
// more than speed. The constructor builds the twiddles and the bit-reversal table; the transforms
// run in place on preallocated data and never allocate. forward() is unscaled, inverse() scales
// by 1/size, so inverse(forward(x)) == x.

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace tovin {

class DoubleFft {
public:
    // size must be a power of two, at least 2; otherwise throws std::invalid_argument.
    explicit DoubleFft(std::size_t size);

    std::size_t size() const noexcept { return twiddles.size() * 2; }

    // Both return false, leaving data untouched, when data.size() != size().
    bool forward(std::span<std::complex<double>> data) const noexcept;
    bool inverse(std::span<std::complex<double>> data) const noexcept;

private:
    void transform(std::span<std::complex<double>> data, bool invert) const noexcept;

    std::vector<std::complex<double>> twiddles; // e^(-2 pi i k / size), k < size / 2
    std::vector<std::size_t> reversed;          // bit-reversed index of each position
};

} // namespace tovin
