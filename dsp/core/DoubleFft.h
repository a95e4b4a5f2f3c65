#pragma once
// Radix-2 complex FFT in double precision for the automatic amount analysis, where accuracy matters
// more than speed: the butterflies of dsp/spectral's split-array transforms (SplitFft.h), two
// doubles per instruction on any x86-64 processor or four with AVX2, the same bits either way.
// The constructor builds the tables and work arrays; the transforms never allocate. forward() is
// unscaled, inverse() scales by 1/size, so inverse(forward(x)) == x.

#include "dsp/spectral/AlignedAllocator.h"
#include "dsp/spectral/SplitFft.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tovin {

class DoubleFft {
public:
    // size must be a power of two, at least 2; otherwise throws std::invalid_argument. allowAvx2
    // false keeps the transforms at two doubles per instruction (for tests).
    explicit DoubleFft(std::size_t size, bool allowAvx2 = true);

    bool usesAvx2() const noexcept { return width == fft::Width::wide; }
    std::size_t size() const noexcept { return bitReverse.size(); }

    // Transforms re + i im (natural order; im empty for a real input) into real() and imag().
    // False, leaving the results untouched, unless re has size() values and im none or size().
    bool forward(std::span<const double> re, std::span<const double> im) noexcept;
    bool inverse(std::span<const double> re, std::span<const double> im) noexcept;

    // The last transform's results.
    std::span<const double> real() const noexcept { return workRe; }
    std::span<const double> imag() const noexcept { return workIm; }

private:
    bool run(std::span<const double> re, std::span<const double> im, bool invert) noexcept;

    AlignedVector<double> twiddleCos, twiddleSin;
    AlignedVector<std::uint32_t> bitReverse;
    AlignedVector<double> workRe, workIm;
    fft::Width width = fft::Width::narrow;
};

} // namespace tovin
