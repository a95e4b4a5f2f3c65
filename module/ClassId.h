#pragma once
// The effect's class ID. Hosts store it in their projects and presets to find the plug-in again,
// so it was chosen once and must never change.

#include "pluginterfaces/base/funknown.h"

namespace tovin {

inline constexpr Steinberg::uint32 effectClassIdWords[4] = {0xC9D570FF, 0x31E048BF, 0xA2B61B81, 0x297E82F6};

// The same value in the SDK's byte order for this platform (what factories and hosts compare).
inline constexpr Steinberg::TUID effectClassId =
    INLINE_UID(effectClassIdWords[0], effectClassIdWords[1], effectClassIdWords[2], effectClassIdWords[3]);

} // namespace tovin
