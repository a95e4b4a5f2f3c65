#pragma once

#include <cstdint>

namespace tovin {

// Host-visible parameter IDs; hosts store them in projects and automation, so they never change.
// 32 bits wide, as the host's parameter IDs are.
enum ParameterId : std::uint32_t {
    bypassParameterId = 0,
    amountParameterId = 1,
};

// The bypass is a two-entry list ("Off", "On"), so the upper half of its normalised range is On.
constexpr bool bypassFromNormalized(double normalized) noexcept { return normalized >= 0.5; }

// The two kinds the editor names values by (KnobClient::revision and restore).
enum class ValueKind : std::uint8_t {
    amount = 0,
    bypass = 1,
};

} // namespace tovin
