#pragma once
// A cascade of up to nine second-order sections with group marks. A mark closes a group: the
// evaluator multiplies the magnitudes inside a group and adds the groups, which lets a curve be
// the sum of two filter branches (band stop) as well as a plain cascade.

#include "stage/curves/BiquadSection.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tovin {

struct Curve {
    static constexpr std::size_t maxSections = 9;

    std::array<BiquadSection, maxSections> sections{};
    std::array<bool, maxSections> groupMarks{};
    std::uint64_t count = 0;

    // Appends one section; false (and nothing changed) when the curve is full.
    bool append(const BiquadSection& section, bool closesGroup = false) noexcept {
        if (count >= maxSections) return false;
        sections[count] = section;
        groupMarks[count] = closesGroup;
        ++count;
        return true;
    }
};

} // namespace tovin
