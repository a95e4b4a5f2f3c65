#pragma once

#include <cstdint>

#include "effect/ParameterBlock.h"
#include "pluginterfaces/base/ibstream.h"

namespace tovin {

// The saved component state: magic "TVB1", version, bypass and (from version 2) the amount, all
// little-endian whatever the machine, 20 bytes as written today. Reading validates the whole record,
// including that nothing follows it, before reporting any value, so a rejected record changes nothing.
//
// Host's main thread (state calls); a handful of stream calls, no allocation.
class StateRecord {
public:
    static constexpr std::uint32_t magic = 0x31425654; // "TVB1" read as a little-endian word
    static constexpr std::int32_t currentVersion = 2;
    static constexpr std::int32_t firstVersion = 1; // 12 bytes, no amount: loads as "Auto"
    static constexpr int currentSize = 20;

    // kResultOk when every byte was written, kResultFalse otherwise (the stream may hold part of it).
    static Steinberg::tresult write(Steinberg::IBStream& stream, ParameterBlock::Values values) noexcept;

    // kResultOk and `values` filled for a valid record; kResultFalse, `values` untouched, otherwise.
    static Steinberg::tresult read(Steinberg::IBStream& stream, ParameterBlock::Values& values) noexcept;
};

} // namespace tovin
