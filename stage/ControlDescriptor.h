#pragma once
// One row of the stage's constant control table: identity, range and how a normalized value
// becomes a plain one. The rows are fixed at build time; the stage never edits them.

#include <cstdint>

namespace tovin {

enum class MappingKind : std::uint32_t { linear = 0, logarithmic = 1 };

struct ControlDescriptor {
    std::uint32_t id = 0;
    std::uint32_t attributes = 0; // carried for completeness, never read
    std::uint8_t mappable = 0;
    float min = 0.0f;
    float max = 0.0f;
    float step = 0.0f;
    float skew = 1.0f;
    std::uint8_t symmetric = 0;
    std::uint32_t mappingKind = 0; // a MappingKind; kept raw so foreign values can be refused
    std::uint32_t curveWord = 0;   // 2 on logarithmic rows, never read
    std::uint32_t snap = 0;        // must stay 0: the stage has no snapping function
};

} // namespace tovin
