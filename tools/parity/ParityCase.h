#pragma once
// The fixed renderings compared between the module builds of different platforms: which signal,
// at which rate and sample size, under which control of the knob and the bypass. Every build of
// the parity tool has the same table, so a case name means the same rendering everywhere.

#include <span>
#include <string_view>

namespace tovin::parity {

enum class SignalKind {
    whiteNoise, // flat spectrum: the automatic amount stays at zero
    music,      // harmonic notes over steady narrow resonances: the automatic amount rises
};

enum class ControlKind {
    fixedAmount,            // the amount stays at ParityCase::amount throughout
    amountSweepWithBypass,  // the amount sweeps the whole range; bypass is on for a stretch
};

struct ParityCase {
    std::string_view name;
    SignalKind signal;
    double sampleRate;
    bool doubleSamples; // 64-bit host buffers instead of 32-bit
    ControlKind control;
    double amount; // normalised; 0 is fully dry, 0.5 is "Auto"
    double seconds;
};

std::span<const ParityCase> parityCases() noexcept;
// The case with that name, or null.
const ParityCase* findParityCase(std::string_view name) noexcept;

} // namespace tovin::parity
