#include "tools/parity/ParityCase.h"

#include <array>

namespace tovin::parity {

namespace {

constexpr double dry = 0.0;
constexpr double automatic = 0.5;

// Long enough for the automatic amount to settle on the music (its analysis follows the signal
// over seconds), short enough to render quickly under an emulator.
constexpr std::array<ParityCase, 6> cases{{
    {"noise-auto", SignalKind::whiteNoise, 48000.0, false, ControlKind::fixedAmount, automatic, 3.0},
    {"noise-dry", SignalKind::whiteNoise, 48000.0, false, ControlKind::fixedAmount, dry, 2.0},
    {"music-dry", SignalKind::music, 44100.0, false, ControlKind::fixedAmount, dry, 3.0},
    {"noise-sweep-bypass", SignalKind::whiteNoise, 48000.0, true, ControlKind::amountSweepWithBypass, automatic, 4.0},
    {"music-auto-48k", SignalKind::music, 48000.0, false, ControlKind::fixedAmount, automatic, 8.0},
    {"music-auto-44k", SignalKind::music, 44100.0, false, ControlKind::fixedAmount, automatic, 8.0},
}};

} // namespace

std::span<const ParityCase> parityCases() noexcept { return cases; }

const ParityCase* findParityCase(std::string_view name) noexcept {
    for (const ParityCase& c : cases) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

} // namespace tovin::parity
