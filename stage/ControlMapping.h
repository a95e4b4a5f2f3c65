#pragma once
// How one control turns a normalized value into a plain one: the range and step of its
// descriptor plus, for logarithmic rows, the curve that shapes it. Built during preparation and
// kept by the stage for the mix, which is mapped again at run time.

#include "stage/ControlDescriptor.h"
#include "stage/ControlTable.h"
#include "stage/LogCurve.h"

#include <cstdint>
#include <optional>
#include <span>

namespace tovin {

using CurveFunction = bool (*)(const LogCurve& curve, float t, float& plain) noexcept;
using SnapFunction = bool (*)(const void* context, float value, float& snapped) noexcept;

struct ControlMapping {
    float min = 0.0f;
    float max = 0.0f;
    float step = 0.0f;
    float skew = 1.0f;
    bool symmetric = false;
    bool hasCurve = false;
    CurveFunction curve = nullptr;
    LogCurve curveEntry{};
    bool snap = false;
    SnapFunction snapFunction = nullptr;
    const void* snapContext = nullptr;
};

// Looks the control up by id and builds its mapping. Empty when the id is unknown, the row is not
// mappable, its kind is neither linear nor logarithmic, a logarithmic row has no curve entry, or
// the row asks for snapping (there is no snapping function to give it).
std::optional<ControlMapping> lookupControlMapping(std::uint32_t id,
                                                   std::span<const ControlDescriptor> table = controlTable,
                                                   std::span<const LogCurve> curves = logCurves) noexcept;

} // namespace tovin
