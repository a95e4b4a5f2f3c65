#pragma once
// Result codes of the spectral engine, and the one table that turns framer results into them.

#include <cstdint>

namespace tovin {

enum class EngineStatus : std::uint32_t {
    ok = 0,
    noFramer = 1,
    invalidGeometry = 2,
    invalidControls = 3,
    invalidTables = 4,
    invalidWindow = 5,
    missingFunction = 6,   // a kernel or the frame callback is missing
    invalidBlock = 7,      // block too long, wrong span count or length, null or overlapping spans
    nonFiniteInput = 8,
    frameFailed = 9,
    alreadyFailed = 10,
    reserved11 = 11,
    reserved12 = 12,
    counterOverflow = 13,
};

struct EngineStatusMapping {
    EngineStatus status = EngineStatus::ok;
    bool setsFailed = false; // the stream is corrupt until reset
};

// Framer result -> engine status. Unknown results count as a frame failure that the stream
// survives (they do not set `failed`).
constexpr EngineStatusMapping engineStatusFor(std::uint32_t framerResult) noexcept {
    switch (framerResult) {
    case 0: return {EngineStatus::ok, false};
    case 1: return {EngineStatus::noFramer, false};
    case 2: return {EngineStatus::invalidGeometry, false};
    case 3: return {EngineStatus::invalidBlock, false};
    case 4: return {EngineStatus::invalidWindow, false};
    case 5: return {EngineStatus::missingFunction, false};
    case 6: return {EngineStatus::nonFiniteInput, false};
    case 7: return {EngineStatus::frameFailed, true};
    case 8: return {EngineStatus::alreadyFailed, true};
    case 9: return {EngineStatus::reserved11, false};
    case 10: return {EngineStatus::reserved12, false};
    case 11: return {EngineStatus::counterOverflow, false};
    default: return {EngineStatus::frameFailed, false};
    }
}

// What the owner can read after a failure: which layer failed and with what.
struct EngineStatusRecord {
    std::uint32_t status = 0;       // EngineStatus of the last failure, 0 if none
    std::uint32_t statusDetail = 0; // the framer result behind `status`
    std::uint32_t analyzerCode = 0; // the analyzer's result when a frame failed in the analysis
    std::uint32_t designerCode = 0; // the designer's result when a frame failed in the filter design
    bool failed = false;            // sticky until reset
};

} // namespace tovin
