#pragma once
// Windows and per-bin tables the stage computes for the spectral engine. Only views: the caller's
// storage needs to live through preparation, the engine and the framer copy what they keep.

#include <array>
#include <cstdint>
#include <span>

namespace tovin {

// Coefficients of one bin of a zero-phase one-pole smoother: a in 0..1, b in -1..0.
struct SmoothingPair {
    float a = 1.0f;
    float b = 0.0f;
};

struct SpectralTables {
    std::span<const float> analysisWindow;               // n
    std::span<const float> truncationWindow;             // N/2, the designer's window on the impulse response
    std::span<const float> synthesisWindow;              // n in window mode 2, empty in mode 1
    std::span<const SmoothingPair> detailSmoothing;      // bins
    std::span<const SmoothingPair> envelopeSmoothing;    // bins
    std::span<const float> attack;                       // bins, 0..1
    std::span<const float> release;                      // bins, 0..1
    std::span<const float> binExponent;                  // bins, >= 0
    std::span<const float> binWeight;                    // bins, >= 0
    std::array<std::span<const float>, 2> channelWeight; // bins per used channel, >= 0
};

// The six per-bin tables, as the analyzer reads them every frame.
struct ResonanceTables {
    std::span<const SmoothingPair> detailSmoothing;
    std::span<const SmoothingPair> envelopeSmoothing;
    std::span<const float> attack;
    std::span<const float> release;
    std::span<const float> binExponent;
    std::span<const float> binWeight;
};

// True when all six tables have `bins` entries, no null storage, and values in range.
bool resonanceTablesValid(const ResonanceTables& tables, std::size_t bins) noexcept;

// True when the span has `bins` entries, storage and only finite values >= 0.
bool weightsValid(std::span<const float> weights, std::size_t bins) noexcept;

} // namespace tovin
