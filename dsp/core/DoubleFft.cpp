/*
 * Sets up the tables and the vector width once in the constructor, then sends both directions
 * through run(), which overwrites the same two work arrays, so a result must be read before the
 * next transform.
 */
#include "dsp/core/DoubleFft.h"

#include "dsp/spectral/SetupError.h"

namespace tovin {

DoubleFft::DoubleFft(std::size_t size, bool allowAvx2) : width(allowAvx2 ? simd::widest() : fft::Width::narrow) {
    // The lower bound also rejects 0, which the bit test alone would accept.
    requireArgument(size >= 2 && (size & (size - 1)) == 0 && size <= (std::size_t{1} << 31),
                    "DoubleFft size must be a power of two");
    // One twiddle per butterfly position of each stage: for size 8, 1 + 2 + 4 = 7.
    twiddleCos.resize(size - 1);
    twiddleSin.resize(size - 1);
    bitReverse.resize(size);
    workRe.resize(size);
    workIm.resize(size);
    fft::fillTables(size, twiddleCos.data(), twiddleSin.data(), bitReverse.data());
}

bool DoubleFft::forward(std::span<const double> re, std::span<const double> im) noexcept { return run(re, im, false); }

bool DoubleFft::inverse(std::span<const double> re, std::span<const double> im) noexcept { return run(re, im, true); }

bool DoubleFft::run(std::span<const double> re, std::span<const double> im, bool invert) noexcept {
    const std::size_t n = size();
    // An empty im passes at any size and reaches the transform as a null pointer.
    if (re.size() != n || (!im.empty() && im.size() != n)) return false;
    const fft::TransformTables<double> tables{n, twiddleCos.data(), twiddleSin.data(), bitReverse.data()};
    // The inverse scales in its last stage, by a power of two, so exactly as a pass afterwards.
    const fft::TransformOutput<double> output =
        invert ? fft::TransformOutput<double>{workRe.data(), workIm.data(), 1.0 / static_cast<double>(n)}
               : fft::TransformOutput<double>{};
    fft::transform(width, tables, re.data(), im.empty() ? nullptr : im.data(), workRe.data(), workIm.data(), invert,
                   output);
    return true;
}

} // namespace tovin
