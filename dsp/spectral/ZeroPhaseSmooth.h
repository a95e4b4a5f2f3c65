#pragma once
// A one-pole low-pass across bins run forwards, then backwards (zero phase), with per-bin
// coefficients: forward p = a[m] y[m] - b[m] p, backward y[m] = a[m] y[m] - b[m] y[m + 1].
// In place; does nothing unless the span and the table have the same length.

#include "dsp/spectral/SpectralTables.h"

#include <cstddef>
#include <span>
#include <vector>

namespace tovin {

// The recurrence step by step: one serial chain of two products and a difference per bin.
void zeroPhaseSmooth(std::span<float> values, std::span<const SmoothingPair> pairs) noexcept;

// The same smoothing on two spans at once (the serial sweeps overlap); each span is smoothed
// exactly as by zeroPhaseSmooth.
void zeroPhaseSmooth2(std::span<float> first, std::span<float> second, std::span<const SmoothingPair> pairs) noexcept;

// zeroPhaseSmooth2's backward sweep alone, for a caller that ran the forward sweep itself inside
// the loop that produced the values.
void zeroPhaseSmoothBackward2(std::span<float> first, std::span<float> second,
                              std::span<const SmoothingPair> pairs) noexcept;

// The same smoothing for a table that stays fixed, two to three times faster: each sweep runs in
// blocks of four bins, each block's own response solved side by side in the lanes and the value
// carried in from the block before added on with the block's precomputed coefficient products.
// That leaves one product and one sum per four bins on the serial chain. The sums are grouped
// differently from the step-by-step form, so results differ from zeroPhaseSmooth by a few units
// in the last place; they are the same on every processor (no fused multiply-add; two spans go
// side by side in eight-lane vectors where the processor has AVX2, with the same arithmetic per
// lane).
//
// prepare allocates and picks the vector width; setPairs and smooth never allocate.
// Thread-compatible.
class ZeroPhaseSmoother {
public:
    // Room for tables of `bins` entries; the smoother passes values through until setPairs.
    // allowAvx2 false keeps the four-lane form even where the processor has AVX2.
    void prepare(std::size_t bins, bool allowAvx2 = true);

    bool usesAvx2() const noexcept { return pairsSideBySide; }

    // Precomputes both sweeps for this table (values as validated for SpectralTables: a in 0..1,
    // b in -1..0). False, and no change, unless the table has the prepared length.
    bool setPairs(std::span<const SmoothingPair> pairs) noexcept;

    // In place; does nothing unless each span has the prepared length. The two-span form runs
    // both chains at once and gives each span the one-span result.
    void smooth(std::span<float> values) const noexcept;
    void smooth(std::span<float> first, std::span<float> second) const noexcept;

private:
    // One block of four bins in memory order: the first products, the one- and two-step scan
    // coefficients and the product of the -b from the block's first bin in sweep order to each bin.
    struct Block {
        float a[4];
        float step1[4];
        float step2[4];
        float carry[4];
    };

    template <class F, std::size_t Groups>
    void run(float* const* values) const noexcept;
    void runPairAvx2(float* const* values) const noexcept;

    std::size_t length = 0;
    bool ready = false;
    bool pairsSideBySide = false;      // two spans in one eight-lane vector, where the processor has AVX2
    std::vector<Block> forwardBlocks;  // bins 0, 1, ...: block j covers 4j .. 4j + 3
    std::vector<Block> backwardBlocks; // bins length - 2 downwards: block j ends at length - 2 - 4j
    std::vector<SmoothingPair> pairs;  // for the bins outside whole blocks
};

} // namespace tovin
