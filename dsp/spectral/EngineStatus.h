#pragma once
// Result codes of the spectral engine, and the one table that turns framer results into them.

#include "dsp/spectral/FramerStatus.h"

#include <cstdint>

namespace tovin {

enum class EngineStatus : std::uint32_t {
    ok = 0,
    noFramer = 1,
    invalidGeometry = 2,
    invalidControls = 3,
    invalidTables = 4,
    invalidWindow = 5,
    missingFunction = 6, // a kernel or the frame callback is missing
    invalidBlock = 7,    // block too long, wrong span count or length, null or overlapping spans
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

// Framer result -> engine status, by the framer's names, so renumbering either side cannot
// silently change the mapping. Unknown results count as a frame failure that the stream survives (they do not set
// `failed`).
constexpr EngineStatusMapping engineStatusFor(FramerStatus framerResult) noexcept {
    switch (framerResult) {
    case FramerStatus::ok: return {EngineStatus::ok, false};
    case FramerStatus::noFramer: return {EngineStatus::noFramer, false};
    case FramerStatus::invalidGeometry: return {EngineStatus::invalidGeometry, false};
    case FramerStatus::blockMismatch: return {EngineStatus::invalidBlock, false};
    case FramerStatus::invalidWindow: return {EngineStatus::invalidWindow, false};
    case FramerStatus::noCallback: return {EngineStatus::missingFunction, false};
    case FramerStatus::nonFiniteInput: return {EngineStatus::nonFiniteInput, false};
    case FramerStatus::frameFailed: return {EngineStatus::frameFailed, true};
    case FramerStatus::alreadyFailed: return {EngineStatus::alreadyFailed, true};
    case FramerStatus::reserved9: return {EngineStatus::reserved11, false};
    case FramerStatus::reserved10: return {EngineStatus::reserved12, false};
    case FramerStatus::counterOverflow: return {EngineStatus::counterOverflow, false};
    }
    return {EngineStatus::frameFailed, false};
}

// What the owner can read after a failure: which layer failed and with what. The audio path's one
// sticky status: the framer's, the analyzer's and the designer's results end up here, and the
// stage stays silent while `failed` is set, until reset.
struct EngineStatusRecord {
    std::uint32_t status = 0;       // EngineStatus of the last failure, 0 if none
    std::uint32_t statusDetail = 0; // the framer result behind `status`
    std::uint32_t analyzerCode = 0; // the analyzer's result when a frame failed in the analysis
    std::uint32_t designerCode = 0; // the designer's result when a frame failed in the filter design
    bool failed = false;            // sticky until reset
};

} // namespace tovin
