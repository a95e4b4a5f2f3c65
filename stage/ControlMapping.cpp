/*
 * Turns one table row into a self-contained mapping, or refuses it. The curve entry is copied by
 * value, so the result keeps no reference to either table.
 */
#include "stage/ControlMapping.h"

namespace tovin {

std::optional<ControlMapping> lookupControlMapping(std::uint32_t id, std::span<const ControlDescriptor> table,
                                                   std::span<const LogCurve> curves) noexcept {
    const ControlDescriptor* row = findControl(id, table);
    // Snapping rows are refused here, so a returned mapping has snap false and a null
    // snapFunction.
    if (row == nullptr || row->mappable != 1 || row->snap != 0) return std::nullopt;

    ControlMapping mapping;
    mapping.min = row->min;
    mapping.max = row->max;
    mapping.step = row->step;
    mapping.skew = row->skew;
    mapping.symmetric = row->symmetric != 0;

    switch (row->mappingKind) {
    case static_cast<std::uint32_t>(MappingKind::linear):
        break;
    case static_cast<std::uint32_t>(MappingKind::logarithmic): {
        const LogCurve* entry = findLogCurve(id, curves);
        // A logarithmic row without its curve must not fall back to a linear mapping.
        if (entry == nullptr) return std::nullopt;
        mapping.hasCurve = true;
        mapping.curve = &evaluateLogCurve;
        mapping.curveEntry = *entry;
        break;
    }
    default:
        return std::nullopt;
    }
    return mapping;
}

} // namespace tovin
